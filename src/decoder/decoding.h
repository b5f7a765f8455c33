#pragma once

// The decoding itself, as the decoder helper runs it: libvips (with its
// openjpeg and ImageMagick loaders) and LibRaw. Only quillmoor-decoder links
// this library; the programs reach it through imaging/picture.h.

#include <cstdint>
#include <optional>

#include "decoder/vips_handle.h"
#include "imaging/picture.h"

namespace qm::decoding {

using imaging::kMaxPixels;
using imaging::LargeThumbnailSize;
using imaging::Size;
using imaging::Thumbnail;
using imaging::ThumbnailSize;

class PictureInput;

// Starts the picture libraries once (thread-safe, idempotent): only the
// loaders the program needs may run, and nothing decoded is spilled into
// temporary files. Call it from main before other threads exist, as it sets
// environment variables that the libraries read when they start. After it,
// every library and coder a picture may need is loaded, so that decoding
// opens no file.
void Initialize();

// What an import needs of a picture file: its dimensions as stored (the
// first frame, before any resampling and before its orientation is applied)
// and a JPEG (JFIF, quality 80) thumbnail made with Mitchell resampling,
// transparency drawn over white. The thumbnail shows the picture upright, as
// its orientation asks (EXIF in JPEG, PNG and WebP, the TIFF tag, a camera
// raw file's own), and its size is ThumbnailSize of the upright picture: a
// 4000 x 3000 photo with orientation 6 gives 4000 x 3000 and a 75 x 100
// thumbnail. HEIF (HEIC, AVIF) and JPEG XL decoders turn their pictures
// upright themselves; their dimensions are those they report. A file that
// does not decode, or is too large, gives 0 x 0 and an empty JPEG. Formats
// that decode in order (JPEG, PNG, TIFF, GIF) stream through the reduction,
// so memory stays small however large the picture; the others hold one
// decoded frame, reduced on load where the format can.
// With largeSide, the large thumbnail and the date taken too (picture.h);
// the thumbnail is the same as without.
Thumbnail MakeThumbnail(const PictureInput& input, std::uint32_t largeSide = 0);

// A picture for the viewer: the upright picture's own dimensions, and its
// pixels fitted within maxWidth x maxHeight (0: no bound), turned upright,
// as 8-bit RGBA with straight alpha (decoded at a reduced size where the
// format allows). Nothing is decoded until the pixels are read. With
// tolerateDamage, a truncated or damaged file gives what decodes of it (the
// rest is the decoder's filling) instead of failing.
struct ViewerPixels {
    Size upright;
    VipsImagePtr rgba;
};
std::optional<ViewerPixels> DecodeForViewer(const PictureInput& input, std::uint32_t maxWidth,
                                            std::uint32_t maxHeight, bool tolerateDamage = false);

// Writes image's pixels into memory of exactly its size; false on a
// decoding failure.
bool WritePixels(VipsImage* image, std::uint8_t* memory, std::size_t size);

}  // namespace qm::decoding
