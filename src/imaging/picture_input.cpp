/*
 * Wraps one picture's bytes, either a regular file kept open by descriptor or a borrowed memory
 * buffer, and copies a head of up to kHeadSize bytes from its start when made, for format
 * detection. InMemory() picks the path of each later read: memory inputs give libvips the buffer,
 * file inputs give libvips the path and ImageMagick a /proc/self/fd name for the same open file.
 * The descriptor is owned: a move hands it over and the destructor closes it.
 */
#include "imaging/picture_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "imaging/format_detection.h"
#include "platform/paths.h"

namespace qm::imaging {

std::optional<PictureInput> PictureInput::OpenFile(const std::string& path) {
    // O_NONBLOCK keeps the open from hanging on a FIFO before fstat below rejects it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    PictureInput input;
    input.fd_ = fd;
    struct stat info {};
    // Returning here destroys input, whose destructor closes fd.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    input.path_ = path;
    input.extension_ = platform::LowerExtension(path);
    std::optional<std::vector<std::uint8_t>> head = input.ReadPrefix(kHeadSize);
    if (!head) return std::nullopt;
    input.head_ = std::move(*head);
    return input;
}

PictureInput PictureInput::FromMemory(const std::uint8_t* data, std::size_t size, std::string_view nameHint) {
    PictureInput input;
    static const std::uint8_t kNothing = 0;
    // Null data points at a static byte with size 0, so InMemory() stays true and the head comes
    // out empty.
    input.data_ = data != nullptr ? data : &kNothing;
    input.size_ = data != nullptr ? size : 0;
    input.extension_ = platform::LowerExtension(nameHint);
    input.head_.assign(input.data_, input.data_ + std::min(input.size_, kHeadSize));
    return input;
}

PictureInput::PictureInput(PictureInput&& other) noexcept
    : path_(std::move(other.path_)),
      extension_(std::move(other.extension_)),
      data_(other.data_),
      size_(other.size_),
      head_(std::move(other.head_)),
      fd_(other.fd_) {
    other.fd_ = -1;
}

PictureInput::~PictureInput() {
    if (fd_ >= 0) ::close(fd_);
}

VipsSourcePtr PictureInput::NewVipsSource() const {
    VipsSource* source =
        InMemory() ? vips_source_new_from_memory(data_, size_) : vips_source_new_from_file(path_.c_str());
    if (!source) vips_error_clear();
    return VipsSourcePtr(source);
}

std::optional<std::string> PictureInput::DescriptorPath() const {
    if (fd_ < 0) return std::nullopt;
    return "/proc/self/fd/" + std::to_string(fd_);
}

std::optional<std::vector<std::uint8_t>> PictureInput::ReadPrefix(std::size_t count) const {
    if (InMemory()) return std::vector<std::uint8_t>(data_, data_ + std::min(count, size_));
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // pread at offset filled leaves the file position alone, so every call reads from the
        // start.
        const ssize_t got = ::pread(fd_, bytes.data() + filled, count - filled, static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace qm::imaging
