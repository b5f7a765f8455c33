#pragma once

// The bytes of one picture, from a file the helper was handed open or from
// memory, handed to whichever decoder reads them. Nothing here opens a file
// by name.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/vips_handle.h"

namespace qm::decoding {

class PictureInput {
public:
    // A regular file open for reading (borrowed: it must outlive the input);
    // extension is the lower-case one of its name. nullopt when it is no
    // regular file (a pipe or a device would never end) or cannot be read.
    static std::optional<PictureInput> FromDescriptor(int descriptor, std::string_view extension);
    // The bytes are borrowed and must outlive the input.
    static PictureInput FromMemory(const std::uint8_t* data, std::size_t size, std::string_view extension);

    PictureInput(PictureInput&& other) noexcept;
    PictureInput& operator=(PictureInput&&) = delete;
    ~PictureInput();

    std::span<const std::uint8_t> Head() const { return head_; }
    const std::string& Extension() const { return extension_; }
    bool InMemory() const { return data_ != nullptr; }
    // The bytes in memory; for a file, empty.
    std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
    // The file's descriptor (-1 for bytes in memory) and its size.
    int Descriptor() const { return fd_; }
    std::size_t FileSize() const { return fileSize_; }

    // A libvips source over the picture: a new one each call, with a reading
    // position of its own, so that every loader starts from the first byte.
    // Null when it cannot be made.
    VipsSourcePtr NewVipsSource() const;

    // The first byte count bytes (fewer at the end of the picture); nullopt
    // when the file cannot be read.
    std::optional<std::vector<std::uint8_t>> ReadPrefix(std::size_t count) const;

private:
    PictureInput() = default;

    std::string extension_;
    const std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::vector<std::uint8_t> head_;
    int fd_ = -1;  // the open file (not ours)
    std::size_t fileSize_ = 0;
};

}  // namespace qm::decoding
