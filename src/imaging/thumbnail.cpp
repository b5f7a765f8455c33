#include <algorithm>
#include <new>

#include "imaging/library_setup.h"
#include "imaging/picture.h"
#include "imaging/picture_input.h"
#include "imaging/picture_loader.h"
#include "imaging/pixel_pipeline.h"

namespace qm::imaging {
namespace {

constexpr int kThumbnailQuality = 80;

Size TargetThumbnail(Size upright) {
    return ThumbnailSize(upright.width, upright.height);
}

}  // namespace

Size ThumbnailSize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    // First pass: 100 wide, height in proportion. Second: 100 high, width in
    // proportion to the first pass's result. 64-bit products, as 100 times a
    // height need not fit 32 bits (it does for every picture that decodes).
    const std::int64_t firstHeight = std::max<std::int64_t>(1, std::int64_t{100} * height / width);
    const std::int64_t secondWidth = std::max<std::int64_t>(1, std::int64_t{100} * 100 / firstHeight);
    return Size{static_cast<std::uint32_t>(secondWidth), 100};
}

Thumbnail MakeThumbnail(const std::string& path) {
    try {
        if (!LibrariesReady()) return {};
        std::optional<PictureInput> input = PictureInput::OpenFile(path);
        if (!input) return {};
        // A decoder's own reduction is coarse (a JPEG's eighth is one value
        // per 8 x 8 block): it stops at twice the thumbnail, so that Mitchell
        // has the last word. A phone's embedded thumbnail of that size serves.
        const LoadTarget target{TargetThumbnail, 2.0, true};
        std::optional<LoadedPicture> loaded = LoadPicture(*input, target);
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

}  // namespace qm::imaging
