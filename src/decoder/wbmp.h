#pragma once

// WBMP (wireless bitmap, type 0): neither libvips nor ImageMagick can tell it
// from its content, and it is simple enough to hand to libvips's PBM loader
// instead: the same rows of packed bits, with the meaning of 1 reversed.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "decoder/decoding.h"

namespace qm::decoding {

struct WbmpHeader {
    Size size;
    std::size_t pixelOffset = 0;  // where the rows start
    std::size_t fileSize = 0;     // header and rows
};

// nullopt when the bytes do not start with a type 0 WBMP header.
std::optional<WbmpHeader> ReadWbmpHeader(std::span<const std::uint8_t> bytes);

// The picture as a binary PBM ("P4"); nullopt when it is not a WBMP or its
// rows are cut short.
std::optional<std::vector<std::uint8_t>> WbmpToPbm(std::span<const std::uint8_t> wbmp);

}  // namespace qm::decoding
