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
#include <new>

#include "imaging/decoder_process.h"
#include "imaging/picture_requests.h"
#include "platform/paths.h"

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

}  // namespace

Thumbnail MakeThumbnail(const std::string& path) {
    try {
        // Opened here, for reading only, and never by name in the helper; a
        // FIFO or a device is not opened at all.
        const OwnedDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
        struct stat info {};
        if (file.Get() < 0 || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
        p::Request request;
        request.kind = p::RequestKind::Thumbnail;
        SetExtension(request, path);
        const std::optional<DecoderProcess::Answer> answer =
            AskDecoder(request, file.Get(), [](const DecoderProcess::Answer& a) {
                const p::Reply& r = a.reply;
                if (r.status != p::ReplyStatus::Decoded) return true;
                return WithinPixelLimit(r.width, r.height) && r.payloadSize > 0 &&
                       r.payloadSize <= kMaxThumbnailBytes && r.pixelWidth == 0 && r.pixelHeight == 0;
            });
        if (!answer || answer->reply.status != p::ReplyStatus::Decoded) return {};
        std::vector<std::uint8_t> jpeg = TakePayload(*answer);
        if (jpeg.size() < 3 || jpeg[0] != 0xFF || jpeg[1] != 0xD8 || jpeg[2] != 0xFF) return {};
        return Thumbnail{answer->reply.width, answer->reply.height, std::move(jpeg)};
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
        const OwnedDescriptor memfd(::memfd_create("quillmoor-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING));
        if (memfd.Get() < 0 || ::ftruncate(memfd.Get(), static_cast<off_t>(size)) != 0) return {};
        const WipedMapping bytes(memfd.Get(), size);
        if (!bytes.Data()) return {};
        std::memcpy(bytes.Data(), data, size);
        if (::fcntl(memfd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) return {};

        p::Request request;
        request.kind = p::RequestKind::Pixels;
        request.maxWidth = maxWidth;
        request.maxHeight = maxHeight;
        SetExtension(request, nameHint);
        const std::optional<DecoderProcess::Answer> answer =
            AskDecoder(request, memfd.Get(), [&](const DecoderProcess::Answer& a) {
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
