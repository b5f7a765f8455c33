#include <algorithm>
#include <cmath>
#include <new>

#include "decoder/decoding.h"
#include "decoder/library_setup.h"
#include "decoder/picture_input.h"
#include "decoder/picture_loader.h"
#include "decoder/pixel_pipeline.h"

namespace qm::decoding {
namespace {

// The largest size of the picture's shape within maxWidth x maxHeight; the
// picture's own size when it fits, or when no bound is given.
Size FitWithin(Size picture, std::uint32_t maxWidth, std::uint32_t maxHeight) {
    if (maxWidth == 0 || maxHeight == 0 || (picture.width <= maxWidth && picture.height <= maxHeight))
        return picture;
    const double scale = std::min(static_cast<double>(maxWidth) / picture.width,
                                  static_cast<double>(maxHeight) / picture.height);
    const auto scaled = [scale](std::uint32_t length, std::uint32_t bound) {
        const auto value = static_cast<std::uint32_t>(std::lround(length * scale));
        return std::clamp<std::uint32_t>(value, 1, bound);
    };
    return Size{scaled(picture.width, maxWidth), scaled(picture.height, maxHeight)};
}

}  // namespace

std::optional<ViewerPixels> DecodeForViewer(const PictureInput& input, std::uint32_t maxWidth,
                                            std::uint32_t maxHeight, bool tolerateDamage) {
    try {
        if (!LibrariesReady() || input.Bytes().empty()) return std::nullopt;
        const auto target = [&](Size upright) { return FitWithin(upright, maxWidth, maxHeight); };
        // The viewer shows at most what the screen holds, so a decoder may
        // reduce the picture on load as long as it stays at least the size
        // shown; Lanczos takes it the rest of the way. The picture itself is
        // shown, never a preview stored beside it.
        std::optional<LoadedPicture> loaded =
            LoadPicture(input, LoadTarget{target, 1.0, false, tolerateDamage});
        if (!loaded) return std::nullopt;

        // Fitted first, in the picture's own samples, then converted: the
        // conversion only sees the pixels shown.
        const Orientation orientation = loaded->orientation;
        const Size upright = loaded->Upright();
        const Size shown = target(upright);
        VipsImagePtr fitted =
            ResizeExactly(loaded->image.get(), Oriented(shown, orientation), VIPS_KERNEL_LANCZOS3);
        if (!fitted) return std::nullopt;
        VipsImagePtr rgba = ToRgb8(fitted.get(), AlphaHandling::KeepAsRgba);
        if (!rgba) return std::nullopt;
        VipsImagePtr turned = TurnUpright(rgba.get(), orientation);
        if (!turned) return std::nullopt;
        if (static_cast<std::uint32_t>(turned->Xsize) != shown.width ||
            static_cast<std::uint32_t>(turned->Ysize) != shown.height || turned->Bands != 4 ||
            turned->BandFmt != VIPS_FORMAT_UCHAR)
            return std::nullopt;
        return ViewerPixels{upright, std::move(turned)};
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

}  // namespace qm::decoding
