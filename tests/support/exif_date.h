#pragma once

// A JPEG with an EXIF date, built here byte by byte so that the tests do not
// depend on the code that reads it: an APP1 segment holding a small TIFF
// structure, put right after the start-of-image marker.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

enum class ExifDateTag {
    DateTimeOriginal,  // in the Exif sub-IFD (0x9003)
    DateTime,          // in IFD0 (0x0132)
};

inline std::vector<std::uint8_t> WithExifDate(const std::vector<std::uint8_t>& jpeg, ExifDateTag tag,
                                              const std::string& date) {
    std::vector<std::uint8_t> tiff = {'I', 'I', 0x2A, 0, 8, 0, 0, 0};
    const auto u16 = [&](unsigned v) {
        tiff.push_back(static_cast<std::uint8_t>(v));
        tiff.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const auto entry = [&](unsigned id, unsigned type, unsigned count, unsigned value) {
        u16(id);
        u16(type);
        u32(count);
        u32(value);
    };
    constexpr unsigned kIfdSize = 2 + 12 + 4;  // one entry
    if (tag == ExifDateTag::DateTime) {
        u16(1);
        entry(0x0132, 2, 20, 8 + kIfdSize);
        u32(0);
    } else {
        u16(1);
        entry(0x8769, 4, 1, 8 + kIfdSize);  // where the Exif IFD is
        u32(0);
        u16(1);
        entry(0x9003, 2, 20, 8 + 2 * kIfdSize);
        u32(0);
    }
    std::string text = date;
    text.resize(19, ' ');
    tiff.insert(tiff.end(), text.begin(), text.end());
    tiff.push_back(0);

    const std::size_t length = 2 + 6 + tiff.size();
    const std::uint8_t segment[] = {0xFF,
                                    0xE1,
                                    static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length),
                                    'E',
                                    'x',
                                    'i',
                                    'f',
                                    0,
                                    0};
    std::vector<std::uint8_t> out;
    out.reserve(jpeg.size() + sizeof segment + tiff.size());
    out.push_back(jpeg.at(0));  // the start of image
    out.push_back(jpeg.at(1));
    for (std::uint8_t byte : segment) out.push_back(byte);
    for (std::uint8_t byte : tiff) out.push_back(byte);
    for (std::size_t i = 2; i < jpeg.size(); ++i) out.push_back(jpeg[i]);
    return out;
}

}  // namespace qm::test
