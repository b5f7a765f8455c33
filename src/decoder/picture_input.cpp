/*
 * Gives decoders the bytes of one picture, either from a borrowed descriptor of a regular file or
 * from a borrowed memory buffer. FromDescriptor checks the descriptor, records the file size and
 * reads the first kHeadSize bytes into head_; FromMemory copies the same prefix from the buffer.
 * NewVipsSource makes a separate libvips source on each call. For a file, that source is a custom
 * one whose read and seek signals work on a heap DescriptorReader. File reads here use pread with
 * explicit offsets, so they never move the descriptor's own offset.
 */
#include "decoder/picture_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "decoder/format_detection.h"

namespace qm::decoding {
namespace {

// A libvips source that reads a file through its descriptor with pread: each
// source keeps its own position, where sources made from duplicates of one
// descriptor would share one and move each other's.
struct DescriptorReader {
    int fd;
    gint64 position = 0;
    // The file size taken at construction; SEEK_END counts from it.
    gint64 size;
};

// Reads at this reader's own position and retries on EINTR. It returns the byte count read (0 at
// end of file) or -1, and advances the position by that count.
gint64 ReadAt(VipsSourceCustom*, void* buffer, gint64 length, DescriptorReader* reader) {
    for (;;) {
        const ssize_t got = ::pread(reader->fd, buffer, static_cast<std::size_t>(length), reader->position);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        reader->position += got;
        return got;
    }
}

// SEEK_SET takes offset as is; with size 1000, SEEK_END and -10 give 990. Negative results are
// refused; a position past the end is kept, and reads there return 0.
gint64 SeekTo(VipsSourceCustom*, gint64 offset, int whence, DescriptorReader* reader) {
    gint64 position = offset;
    if (whence == SEEK_CUR) position = reader->position + offset;
    if (whence == SEEK_END) position = reader->size + offset;
    if (position < 0) return -1;
    reader->position = position;
    return position;
}

// Only the read handler frees the reader; the seek handler has no destroy notify, so the reader is
// deleted once.
void FreeReader(gpointer reader, GClosure*) {
    delete static_cast<DescriptorReader*>(reader);
}

}  // namespace

std::optional<PictureInput> PictureInput::FromDescriptor(int descriptor, std::string_view extension) {
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    PictureInput input;
    input.fd_ = descriptor;
    input.fileSize_ = static_cast<std::size_t>(info.st_size);
    input.extension_ = std::string(extension);
    // A failed read rejects the whole input; a file shorter than kHeadSize gives a shorter head.
    std::optional<std::vector<std::uint8_t>> head = input.ReadPrefix(kHeadSize);
    if (!head) return std::nullopt;
    input.head_ = std::move(*head);
    return input;
}

PictureInput PictureInput::FromMemory(const std::uint8_t* data, std::size_t size,
                                      std::string_view extension) {
    PictureInput input;
    // A null buffer becomes a static byte with size 0, so InMemory() stays true and Bytes() is
    // empty.
    static const std::uint8_t kNothing = 0;
    input.data_ = data != nullptr ? data : &kNothing;
    input.size_ = data != nullptr ? size : 0;
    input.extension_ = std::string(extension);
    input.head_.assign(input.data_, input.data_ + std::min(input.size_, kHeadSize));
    return input;
}

PictureInput::PictureInput(PictureInput&& other) noexcept
    : extension_(std::move(other.extension_)),
      data_(other.data_),
      size_(other.size_),
      head_(std::move(other.head_)),
      fd_(other.fd_),
      fileSize_(other.fileSize_) {}

PictureInput::~PictureInput() = default;

VipsSourcePtr PictureInput::NewVipsSource() const {
    if (InMemory()) {
        VipsSource* source = vips_source_new_from_memory(data_, size_);
        if (!source) vips_error_clear();
        return VipsSourcePtr(source);
    }
    VipsSourceCustom* custom = vips_source_custom_new();
    if (!custom) {
        vips_error_clear();
        return nullptr;
    }
    auto* reader = new DescriptorReader{fd_, 0, static_cast<gint64>(fileSize_)};
    g_signal_connect_data(custom, "read", G_CALLBACK(ReadAt), reader, FreeReader, GConnectFlags{});
    g_signal_connect_data(custom, "seek", G_CALLBACK(SeekTo), reader, nullptr, GConnectFlags{});
    return VipsSourcePtr(VIPS_SOURCE(custom));
}

std::optional<std::vector<std::uint8_t>> PictureInput::ReadPrefix(std::size_t count) const {
    if (InMemory()) return std::vector<std::uint8_t>(data_, data_ + std::min(count, size_));
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        const ssize_t got = ::pread(fd_, bytes.data() + filled, count - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // A read of 0 means end of file; asking for 64 bytes of a 20-byte file returns 20.
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace qm::decoding
