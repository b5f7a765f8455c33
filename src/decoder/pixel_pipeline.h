#pragma once

// The steps between a loaded picture and what the program keeps of it:
// 8-bit sRGB, an exact size, a JPEG.

#include <cstdint>
#include <vector>

#include "decoder/decoding.h"
#include "decoder/vips_handle.h"

namespace qm::decoding {

enum class AlphaHandling {
    FlattenOnWhite,  // three bands: transparency drawn over white
    KeepAsRgba,      // four bands: the picture's alpha, or opaque
};

// Greyscale, palette, CMYK, 16-bit and float pictures all become 8-bit sRGB.
// Null when the picture's bands make no sense as colour.
VipsImagePtr ToRgb8(VipsImage* image, AlphaHandling alpha);

// Transparency drawn over white in the picture's own samples, before any
// resampling: the same as resampling first (both are linear), but no
// premultiplied copy of the picture is made and one band fewer is reduced.
// Only for colour spaces whose white is every band at its maximum (RGB and
// grey, 8 or 16 bits); any other picture comes back as it is, for ToRgb8 to
// flatten later.
VipsImagePtr FlattenOnWhiteFirst(VipsImage* image);

// Resampled to exactly size (each axis on its own) with kernel, in the
// image's own bands and sample format, so that a large picture is reduced
// before any conversion touches it. Transparent edges do not bleed, as
// colour is resampled premultiplied by alpha.
VipsImagePtr ResizeExactly(VipsImage* image, Size size, VipsKernel kernel);

// Turned and mirrored as the EXIF orientation (1 to 8) asks, so that it
// shows upright. Any other orientation leaves the image as it is; else it is
// computed into memory first, so give it the picture at its final size.
// Null on a decoding failure.
VipsImagePtr TurnUpright(VipsImage* image, int orientation);

// A JPEG (JFIF) of the image without metadata; empty when the pixels cannot
// be produced (a damaged picture shows up here, when it is finally decoded).
std::vector<std::uint8_t> EncodeJpeg(VipsImage* image, int quality);

}  // namespace qm::decoding
