#include "decoder/wbmp.h"

#include <string>

namespace qm::decoding {
namespace {

// A multi-byte integer: seven bits a byte, the high bit set on all but the last.
std::optional<std::uint32_t> ReadInteger(std::span<const std::uint8_t> bytes, std::size_t& at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4 && at < bytes.size(); ++i) {
        const std::uint8_t byte = bytes[at++];
        value = (value << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<WbmpHeader> ReadWbmpHeader(std::span<const std::uint8_t> bytes) {
    std::size_t at = 0;
    const auto type = ReadInteger(bytes, at);
    // Type 0 only, with a plain fixed header byte (no extension headers).
    if (!type || *type != 0 || at >= bytes.size() || bytes[at] != 0) return std::nullopt;
    ++at;
    const auto width = ReadInteger(bytes, at);
    const auto height = ReadInteger(bytes, at);
    if (!width || !height || *width == 0 || *height == 0) return std::nullopt;
    const std::size_t rowBytes = (std::size_t{*width} + 7) / 8;
    return WbmpHeader{Size{*width, *height}, at, at + rowBytes * *height};
}

std::optional<std::vector<std::uint8_t>> WbmpToPbm(std::span<const std::uint8_t> wbmp) {
    const auto header = ReadWbmpHeader(wbmp);
    if (!header || wbmp.size() < header->fileSize) return std::nullopt;
    const std::string pbmHeader =
        "P4\n" + std::to_string(header->size.width) + " " + std::to_string(header->size.height) + "\n";
    std::vector<std::uint8_t> pbm(pbmHeader.begin(), pbmHeader.end());
    pbm.reserve(pbm.size() + header->fileSize - header->pixelOffset);
    // WBMP's 1 is white, PBM's is black. Padding bits flip too; both ignore them.
    for (std::size_t i = header->pixelOffset; i < header->fileSize; ++i)
        pbm.push_back(static_cast<std::uint8_t>(~wbmp[i]));
    return pbm;
}

}  // namespace qm::decoding
