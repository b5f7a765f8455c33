#pragma once

// What the imaging tests share: the fixture folder, the scratch folder, and a
// reader for the JPEG thumbnails that does not go through the code under test.

#include "temp_dir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::imaging::testing {

std::filesystem::path FixturePath(const std::string& name);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A JPEG read back with libvips's own loader.
struct DecodedJpeg {
    bool ok = false;
    bool jfif = false;  // an APP0 "JFIF" segment right after the start marker
    int width = 0;
    int height = 0;
    int bands = 0;
    std::vector<std::uint8_t> rgb;  // 8-bit, three bands a pixel
};
DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& jpeg);

// Pictures made at test time, too large to keep as fixtures.
// A JPEG of a smooth pattern, red on the left half and blue on the right.
std::vector<std::uint8_t> MakeJpeg(int width, int height);
// How MakePicture colours a picture: red on the left half and blue on the
// right; or red, green, blue and white in the top-left, top-right,
// bottom-left and bottom-right quarters.
enum class Pattern {
    Halves,
    Quarters
};
// A picture of the pattern written by libvips in the format that suffix
// names, with its options (".webp[lossless]", ".heic", ".heif[compression=av1]",
// ".jxl", ".tif"), its metadata asking for an EXIF orientation when
// orientation is not 0 (where the format stores one).
std::vector<std::uint8_t> MakePicture(int width, int height, Pattern pattern, const std::string& suffix,
                                      int orientation = 0);
// A copy of a JPEG with an EXIF block right after the start marker whose only
// entry is the orientation, written byte by byte.
std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg, int orientation);
// A PNG whose every sample is zero (black), compressed to almost nothing:
// colour type 0 (grey) or 2 (RGB), at the given bit depth.
std::vector<std::uint8_t> MakeBlackPng(std::uint32_t width, std::uint32_t height, int colourType,
                                       int bitDepth);

// Colour classes, so that lossy formats can be checked without exact values.
enum class Tone {
    Red,
    Blue,
    Green,
    White,
    Black,
    Light,
    Dark,
    Other
};
Tone ToneOf(std::uint8_t r, std::uint8_t g, std::uint8_t b);
const char* ToneName(Tone tone);

}  // namespace qm::imaging::testing
