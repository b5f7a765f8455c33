#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Pictures are decoded only in confined helper processes (quillmoor-decoder,
// see decoder_pool.h): the functions below hand a picture's bytes to one of
// them and check what comes back. A helper that crashes, hangs or answers
// nonsense costs that one picture, which then counts as one that does not
// decode; the next picture gets a fresh helper. This process never parses
// picture bytes itself.

namespace qm::imaging {

// Starts the decoder helpers that an import would use (one per processor)
// without waiting for them, so that the first pictures wait less or not at
// all; a program calls it when it starts. Idempotent and thread-safe; the
// functions below work without it.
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

// What an import needs of a picture file: its dimensions as stored (the
// first frame, before any resampling and before its orientation is applied)
// and a JPEG (JFIF, quality 80) thumbnail made with Mitchell resampling,
// transparency drawn over white. The thumbnail shows the picture upright, as
// its orientation asks (EXIF in JPEG, PNG and WebP, the TIFF tag, a camera
// raw file's own), and its size is ThumbnailSize of the upright picture: a
// 4000 x 3000 photo with orientation 6 gives 4000 x 3000 and a 75 x 100
// thumbnail. HEIF (HEIC, AVIF) and JPEG XL decoders turn their pictures
// upright themselves; their dimensions are those they report. A file that
// does not decode, or is too large, or costs its helper its life, gives
// 0 x 0 and an empty JPEG; this never throws for a bad picture. The helper
// reads the file through a descriptor opened here, for reading, and never
// sees its name. Safe to call from several threads at once.
// Formats that decode in order (JPEG, PNG, TIFF, GIF) stream through the
// reduction, so memory stays small however large the picture; the others
// hold one decoded frame, reduced on load where the format can.
//
// With largeSide, the same decode also gives a large thumbnail: a JPEG of
// the upright picture fitted within largeSide x largeSide (never enlarged),
// and the date the picture was taken (EXIF DateTimeOriginal, else DateTime)
// as "YYYY:MM:DD HH:MM:SS", empty when it has none. The thumbnail itself is
// the same as without.
struct Thumbnail {
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
    std::vector<std::uint8_t> jpeg;
    std::vector<std::uint8_t> large;  // empty unless asked for and made
    std::string dateTaken;
};
Thumbnail MakeThumbnail(const std::string& path, std::uint32_t largeSide = 0);

// The large thumbnail's size for an upright picture of width x height:
// fitted within side x side, never enlarged.
Size LargeThumbnailSize(std::uint32_t width, std::uint32_t height, std::uint32_t side);

// The same from a whole picture file held in memory (a record's picture,
// decrypted): it reaches the helper in a sealed memfd, as DecodePicture's
// bytes do.
Thumbnail MakeThumbnail(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                        std::uint32_t largeSide);

// A picture decoded from memory for the viewer, as 8-bit RGBA rows
// (pixelWidth * 4 bytes a row), turned upright as its orientation asks.
// width and height are the picture's dimensions as shown, upright (a
// 4000 x 3000 photo with orientation 6 gives 3000 x 4000): the size to give
// the viewer's window. The pixels are that picture fitted within maxWidth x
// maxHeight (decoded at a reduced size where the format allows).
struct DecodedPicture {
    std::uint32_t width = 0;  // the upright picture's own dimensions
    std::uint32_t height = 0;
    std::uint32_t pixelWidth = 0;  // the dimensions of pixels below, upright
    std::uint32_t pixelHeight = 0;
    std::vector<std::uint8_t> pixels;
    // Only part of the picture decoded (a truncated or damaged file): the
    // rest is the decoder's filling.
    bool partial = false;
    bool ok() const { return pixelWidth > 0 && pixelHeight > 0; }
};
// Decodes bytes (a whole picture file held in memory; the format comes from
// the content, nameHint's extension is only the fall-back for formats without
// a signature). Nothing touches the disk: the bytes reach the helper in a
// memfd, its pixels come back in another. A maxWidth or maxHeight of 0 means
// no bound; bounds apply to the upright picture. The alpha of a transparent
// picture is kept; pixels are straight (not premultiplied). A truncated or
// damaged file gives what decodes of it, marked partial. Returns an empty
// picture when the bytes do not decode or declare more than kMaxPixels.
DecodedPicture DecodePicture(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                             std::uint32_t maxWidth, std::uint32_t maxHeight);

}  // namespace qm::imaging
