#pragma once

// Opening a picture with the decoder its format needs, measuring it from its
// header, and reducing it while it loads where the format allows.

#include <functional>
#include <optional>

#include "imaging/picture.h"
#include "imaging/picture_input.h"
#include "imaging/vips_handle.h"

namespace qm::imaging {

// How the stored pixels are turned to show the picture upright: the EXIF
// orientation values 1 to 8 (1: as stored).
using Orientation = int;

// True for the orientations that turn the picture a quarter, so that it
// shows with width and height swapped (5 to 8).
bool SwapsAxes(Orientation orientation);

// size turned by orientation: how a picture of that stored size shows.
Size Oriented(Size size, Orientation orientation);

struct LoadedPicture {
    Size size;                    // the picture's own dimensions: its first frame, as stored
    Orientation orientation = 1;  // still to be applied to image
    VipsImagePtr image;           // its pixels as stored, perhaps reduced on load; decoded only when read

    Size Upright() const { return Oriented(size, orientation); }
};

// The size a caller will resample a picture to, given the size it shows at
// (upright); the result is upright too.
using TargetSizeFor = std::function<Size(Size upright)>;

// True for a picture of at least one pixel and at most kMaxPixels.
bool WithinPixelLimit(Size size);

// How far a decoder may reduce a picture on load on its way to target: a
// power of two up to maxReduction that still leaves the picture at least
// minResampling times the target on both axes (2 keeps a thumbnail sharp,
// as the decoders' own reduction is coarse; 1 never enlarges).
int ReductionFor(Size picture, Size target, int maxReduction, double minResampling);

// Loads the picture's first frame; nullopt when no decoder reads it, or when
// its header declares more than kMaxPixels. Pixels are produced in order
// (sequential access) where the format allows, and never kept in a temporary
// file. minResampling as for ReductionFor.
std::optional<LoadedPicture> LoadPicture(const PictureInput& input, const TargetSizeFor& targetFor,
                                         double minResampling);

}  // namespace qm::imaging
