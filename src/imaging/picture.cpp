// The picture functions of the programs: each hands its picture to a decoder
// helper (decoder_pool.h) and checks the answer before anything of it is
// used, as a helper that decoded a hostile picture may say anything.

#include "imaging/picture.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <span>

#include "imaging/decoder_process.h"
#include "imaging/picture_requests.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"

namespace qm::imaging {
namespace {

namespace p = protocol;

// Far more than a JPEG of at most 10000 x 100 pixels at quality 80 takes.
constexpr std::uint64_t kMaxThumbnailBytes = std::uint64_t{16} << 20;

// A shared mapping of a memfd, wiped and undone when it goes.
class WipedMapping {
public:
    WipedMapping(int fd, std::size_t size) : size_(size) {
        if (size == 0) return;
        // Populated at once: a picture's worth of page faults, one at a
        // time, costs the viewer more than the copy itself.
        void* at = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, fd, 0);
        if (at != MAP_FAILED) data_ = static_cast<std::uint8_t*>(at);
    }
    ~WipedMapping() {
        if (!data_) return;
        ::explicit_bzero(data_, size_);
        ::munmap(data_, size_);
    }
    WipedMapping(const WipedMapping&) = delete;
    WipedMapping& operator=(const WipedMapping&) = delete;
    std::uint8_t* Data() const { return data_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

// The answer's payload, copied out; its memfd is wiped.
std::vector<std::uint8_t> TakePayload(const DecoderProcess::Answer& answer) {
    const auto size = static_cast<std::size_t>(answer.reply.payloadSize);
    const WipedMapping mapping(answer.payload.Get(), size);
    if (!mapping.Data()) return {};
    return std::vector<std::uint8_t>(mapping.Data(), mapping.Data() + size);
}

void SetExtension(p::Request& request, std::string_view name) {
    const std::string extension = platform::LowerExtension(name);
    // Longer than any the program knows: no fall-back is needed for it.
    if (extension.size() < sizeof request.extension) extension.copy(request.extension, extension.size());
}

bool WithinPixelLimit(std::uint32_t width, std::uint32_t height) {
    return width > 0 && height > 0 && std::uint64_t{width} * height <= kMaxPixels;
}

// The thumbnail request for the picture behind descriptor.
Thumbnail AskThumbnail(int descriptor, std::string_view nameHint, std::uint32_t largeSide) {
    p::Request request;
    request.kind = p::RequestKind::Thumbnail;
    request.largeSide = largeSide;
    SetExtension(request, nameHint);
    const std::optional<DecoderProcess::Answer> answer =
        AskDecoder(request, descriptor, [largeSide](const DecoderProcess::Answer& a) {
            const p::Reply& r = a.reply;
            if (r.status != p::ReplyStatus::Decoded) return true;
            return WithinPixelLimit(r.width, r.height) && r.payloadSize > r.largeBytes &&
                   r.payloadSize <= kMaxThumbnailBytes && r.pixelWidth == 0 && r.pixelHeight == 0 &&
                   (largeSide > 0 || r.largeBytes == 0) &&
                   std::memchr(r.dateTaken, 0, sizeof r.dateTaken) != nullptr;
        });
    if (!answer || answer->reply.status != p::ReplyStatus::Decoded) return {};
    // Both JPEGs, one after the other; copied out, then wiped whatever of
    // them is kept (a decrypted picture's thumbnails are as private as it).
    std::vector<std::uint8_t> payload = TakePayload(*answer);
    const platform::WipedOnExit wipe(payload);
    const std::span<const std::uint8_t> bytes(payload);
    const auto isJpeg = [](std::span<const std::uint8_t> b) {
        return b.size() >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF;
    };
    const auto thumbnailBytes =
        static_cast<std::size_t>(answer->reply.payloadSize - answer->reply.largeBytes);
    if (bytes.size() < thumbnailBytes || !isJpeg(bytes.first(thumbnailBytes))) return {};
    Thumbnail thumbnail{answer->reply.width, answer->reply.height, {}, {}, {}};
    thumbnail.jpeg.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(thumbnailBytes));
    if (const auto large = bytes.subspan(thumbnailBytes); isJpeg(large))
        thumbnail.large.assign(large.begin(), large.end());
    thumbnail.dateTaken = answer->reply.dateTaken;
    return thumbnail;
}

// A memfd holding a copy of size bytes, sealed against shrinking and
// growing; the copy is wiped when the returned mapping goes.
struct SealedCopy {
    OwnedDescriptor memfd;
    std::unique_ptr<WipedMapping> bytes;
};
std::optional<SealedCopy> SealedCopyOf(const std::uint8_t* data, std::size_t size) {
    SealedCopy copy{OwnedDescriptor(::memfd_create("quillmoor-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING)),
                    {}};
    if (copy.memfd.Get() < 0 || ::ftruncate(copy.memfd.Get(), static_cast<off_t>(size)) != 0)
        return std::nullopt;
    copy.bytes = std::make_unique<WipedMapping>(copy.memfd.Get(), size);
    if (!copy.bytes->Data()) return std::nullopt;
    std::memcpy(copy.bytes->Data(), data, size);
    if (::fcntl(copy.memfd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return std::nullopt;
    return copy;
}

}  // namespace

Thumbnail MakeThumbnail(const std::string& path, std::uint32_t largeSide) {
    try {
        // Opened here, for reading only, and never by name in the helper; a
        // FIFO or a device is not opened at all.
        const OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat info {};
        if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
        return AskThumbnail(file.Get(), path, largeSide);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

Thumbnail MakeThumbnail(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                        std::uint32_t largeSide) {
    try {
        if (data == nullptr || size == 0) return {};
        const std::optional<SealedCopy> copy = SealedCopyOf(data, size);
        if (!copy) return {};
        return AskThumbnail(copy->memfd.Get(), nameHint, largeSide);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

DecodedPicture DecodePicture(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                             std::uint32_t maxWidth, std::uint32_t maxHeight) {
    try {
        if (data == nullptr || size == 0) return {};
        // The bytes go to the helper in a memfd that can neither shrink nor
        // grow while it reads them, and are wiped from it afterwards.
        const std::optional<SealedCopy> copy = SealedCopyOf(data, size);
        if (!copy) return {};

        p::Request request;
        request.kind = p::RequestKind::Pixels;
        request.maxWidth = maxWidth;
        request.maxHeight = maxHeight;
        SetExtension(request, nameHint);
        const std::optional<DecoderProcess::Answer> answer =
            AskDecoder(request, copy->memfd.Get(), [&](const DecoderProcess::Answer& a) {
                const p::Reply& r = a.reply;
                if (r.status != p::ReplyStatus::Decoded) return true;
                return WithinPixelLimit(r.width, r.height) && WithinPixelLimit(r.pixelWidth, r.pixelHeight) &&
                       r.pixelWidth <= r.width && r.pixelHeight <= r.height &&
                       (maxWidth == 0 || maxHeight == 0 ||
                        (r.pixelWidth <= maxWidth && r.pixelHeight <= maxHeight)) &&
                       r.payloadSize == std::uint64_t{r.pixelWidth} * r.pixelHeight * 4;
            });
        if (!answer || answer->reply.status != p::ReplyStatus::Decoded) return {};
        std::vector<std::uint8_t> pixels = TakePayload(*answer);
        if (pixels.empty()) return {};
        const p::Reply& r = answer->reply;
        return DecodedPicture{r.width,       r.height,          r.pixelWidth,
                              r.pixelHeight, std::move(pixels), r.partial != 0};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qm::imaging
