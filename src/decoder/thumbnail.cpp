#include <algorithm>
#include <new>

#include "decoder/decoding.h"
#include "decoder/library_setup.h"
#include "decoder/picture_input.h"
#include "decoder/picture_loader.h"
#include "decoder/pixel_pipeline.h"

namespace qm::decoding {
namespace {

constexpr int kThumbnailQuality = 80;

Size TargetThumbnail(Size upright) {
    return ThumbnailSize(upright.width, upright.height);
}

}  // namespace

Thumbnail MakeThumbnail(const PictureInput& input) {
    try {
        if (!LibrariesReady()) return {};
        // A decoder's own reduction is coarse (a JPEG's eighth is one value
        // per 8 x 8 block): it stops at twice the thumbnail, so that Mitchell
        // has the last word. A phone's embedded thumbnail of that size serves.
        const LoadTarget target{TargetThumbnail, 2.0, true};
        std::optional<LoadedPicture> loaded = LoadPicture(input, target);
        if (!loaded) return {};

        // Reduced first, in the picture's own samples, and only then made
        // 8-bit sRGB over white: a giant picture streams through the
        // reduction and no conversion ever sees more than the thumbnail.
        const Orientation orientation = loaded->orientation;
        const Size stored = Oriented(TargetThumbnail(loaded->Upright()), orientation);
        VipsImagePtr opaque = FlattenOnWhiteFirst(loaded->image.get());
        if (!opaque) return {};
        VipsImagePtr small = ResizeExactly(opaque.get(), stored, VIPS_KERNEL_MITCHELL);
        if (!small) return {};
        VipsImagePtr rgb = ToRgb8(small.get(), AlphaHandling::FlattenOnWhite);
        if (!rgb) return {};
        VipsImagePtr upright = TurnUpright(rgb.get(), orientation);
        if (!upright) return {};
        // Decoding happens here at the latest; a picture that fails now still
        // imports as 0 x 0.
        std::vector<std::uint8_t> jpeg = EncodeJpeg(upright.get(), kThumbnailQuality);
        if (jpeg.empty()) return {};
        return Thumbnail{loaded->size.width, loaded->size.height, std::move(jpeg)};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qm::decoding
