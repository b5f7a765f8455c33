#pragma once

// Opening a picture with the decoder its format needs, measuring it from its
// header, and reducing it while it loads where the format allows.

#include <functional>
#include <optional>

#include "imaging/picture.h"
#include "imaging/picture_input.h"
#include "imaging/vips_handle.h"

namespace qm::imaging {

struct LoadedPicture {
    Size size;           // the picture's own dimensions: its first frame, as stored
    VipsImagePtr image;  // its pixels, perhaps reduced on load; decoded only when read
};

// The size a caller will resample a picture of the given size to.
using TargetSizeFor = std::function<Size(Size picture)>;

// True for a picture of at least one pixel and at most kMaxPixels.
bool WithinPixelLimit(Size size);

// How far a decoder may reduce a picture on load on its way to target: a
// power of two up to maxReduction that leaves at least a factor of two for
// the final resampling, so that the result stays sharp.
int ReductionFor(Size picture, Size target, int maxReduction);

// Loads the picture's first frame; nullopt when no decoder reads it, or when
// its header declares more than kMaxPixels. Pixels are produced in order
// (sequential access), so nothing is kept in a temporary file.
std::optional<LoadedPicture> LoadPicture(const PictureInput& input, const TargetSizeFor& targetFor);

}  // namespace qm::imaging
