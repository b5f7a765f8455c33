#pragma once

// The bytes of one picture, from a file or from memory, handed to whichever
// decoder reads them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "imaging/vips_handle.h"

namespace qm::imaging {

class PictureInput {
public:
    // nullopt when the file cannot be opened or is not a regular file (a
    // pipe or a device would never end).
    static std::optional<PictureInput> OpenFile(const std::string& path);
    // The bytes are borrowed and must outlive the input.
    static PictureInput FromMemory(const std::uint8_t* data, std::size_t size, std::string_view nameHint);

    PictureInput(PictureInput&& other) noexcept;
    PictureInput& operator=(PictureInput&&) = delete;
    ~PictureInput();

    std::span<const std::uint8_t> Head() const { return head_; }
    const std::string& Extension() const { return extension_; }
    bool InMemory() const { return data_ != nullptr; }
    const std::string& Path() const { return path_; }
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

    // A libvips source over the picture: a new one each call, so that every
    // loader starts from the first byte. Null when it cannot be made.
    VipsSourcePtr NewVipsSource() const;

    // For a file: a name for ImageMagick that names nothing but this file,
    // through its open descriptor (ImageMagick would read a prefix or a
    // bracket in a real path as instructions). nullopt for bytes in memory.
    std::optional<std::string> DescriptorPath() const;

    // The first byte count bytes (fewer at the end of the picture); nullopt
    // when the file cannot be read.
    std::optional<std::vector<std::uint8_t>> ReadPrefix(std::size_t count) const;

private:
    PictureInput() = default;

    std::string path_;
    std::string extension_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> head_;
    int fd_ = -1;  // the open file
};

}  // namespace qm::imaging
