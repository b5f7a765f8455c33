#pragma once

// Opening a picture with the decoder its format needs, measuring it from its
// header, and reducing it while it loads where the format allows.

#include <functional>
#include <optional>

#include "decoder/decoding.h"
#include "decoder/picture_input.h"
#include "decoder/vips_handle.h"

namespace qm::decoding {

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
    // Its pixels as stored, perhaps reduced on load (or a preview that the
    // file holds); decoded only when read.
    VipsImagePtr image;

    Size Upright() const { return Oriented(size, orientation); }
};

// What a caller will make of a picture, so that the loader can save work.
struct LoadTarget {
    // The size the picture will be resampled to, given the size it shows at
    // (upright); the result is upright too.
    std::function<Size(Size upright)> sizeFor;
    // A decoder may reduce the picture on load only as far as it stays this
    // many times the target on both axes (see ReductionFor).
    double minResampling = 2.0;
    // A smaller copy stored in the file (a HEIF thumbnail) may stand in for
    // the picture when it is large enough.
    bool embeddedPreview = false;
    // A truncated or damaged file gives what decodes of it (the rest filled
    // in by the decoder) instead of failing.
    bool tolerateDamage = false;
};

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
// file.
std::optional<LoadedPicture> LoadPicture(const PictureInput& input, const LoadTarget& target);

}  // namespace qm::decoding
