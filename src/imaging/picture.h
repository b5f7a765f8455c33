#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::imaging {

// Starts the picture libraries once (thread-safe, idempotent): only the
// loaders the program needs may run, and nothing decoded is spilled into
// temporary files. The functions below call it themselves; call it early
// from main all the same, before other threads exist, as it sets environment
// variables that the libraries read when they start.
void Initialize();

// Pictures above this many pixels are not decoded: they import like a file
// that does not decode.
inline constexpr std::uint64_t kMaxPixels = 300'000'000;

// The thumbnail's size for a picture of width x height: 100 pixels high and
// max(1, 10000 div max(1, 100 * height div width)) wide (the two resampling
// passes, each in proportion, in 32-bit integer arithmetic).
struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
Size ThumbnailSize(std::uint32_t width, std::uint32_t height);

// What an import needs of a picture file: its dimensions as decoded (the
// first frame, before any resampling, as stored: an EXIF orientation is not
// applied) and a JPEG (JFIF, quality 80) thumbnail made with Mitchell
// resampling, transparency drawn over white. A file that does not decode, or
// is too large, gives 0 x 0 and an empty JPEG; this never throws for a bad
// picture. Safe to call from several threads at once.
struct Thumbnail {
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
    std::vector<std::uint8_t> jpeg;
};
Thumbnail MakeThumbnail(const std::string& path);

// A picture decoded from memory for the viewer, as 8-bit RGBA rows
// (width * 4 bytes a row). width and height are the picture's own; the pixels
// may be reduced (shrink-on-load) to fit within maxWidth x maxHeight.
struct DecodedPicture {
    std::uint32_t width = 0;  // the picture's own dimensions
    std::uint32_t height = 0;
    std::uint32_t pixelWidth = 0;  // the dimensions of pixels below
    std::uint32_t pixelHeight = 0;
    std::vector<std::uint8_t> pixels;
    bool ok() const { return pixelWidth > 0 && pixelHeight > 0; }
};
// Decodes bytes (a whole picture file held in memory; the format comes from
// the content, nameHint's extension is only the fall-back for formats without
// a signature). Nothing touches the disk. A maxWidth or maxHeight of 0 means
// no bound. The alpha of a transparent picture is kept; pixels are straight
// (not premultiplied). Returns an empty picture when the bytes do not decode
// or declare more than kMaxPixels.
DecodedPicture DecodePicture(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                             std::uint32_t maxWidth, std::uint32_t maxHeight);

}  // namespace qm::imaging
