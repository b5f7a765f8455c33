#include <algorithm>
#include <cmath>
#include <new>

#include "imaging/library_setup.h"
#include "imaging/picture.h"
#include "imaging/picture_input.h"
#include "imaging/picture_loader.h"
#include "imaging/pixel_pipeline.h"

namespace qm::imaging {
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

DecodedPicture Decode(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                      std::uint32_t maxWidth, std::uint32_t maxHeight, bool tolerateDamage) {
    try {
        if (!LibrariesReady() || data == nullptr || size == 0) return {};
        PictureInput input = PictureInput::FromMemory(data, size, nameHint);
        const auto target = [&](Size upright) { return FitWithin(upright, maxWidth, maxHeight); };
        // The viewer shows at most what the screen holds, so a decoder may
        // reduce the picture on load as long as it stays at least the size
        // shown; Lanczos takes it the rest of the way. The picture itself is
        // shown, never a preview stored beside it.
        std::optional<LoadedPicture> loaded =
            LoadPicture(input, LoadTarget{target, 1.0, false, tolerateDamage});
        if (!loaded) return {};

        // Fitted first, in the picture's own samples, then converted: the
        // conversion only sees the pixels shown.
        const Orientation orientation = loaded->orientation;
        const Size upright = loaded->Upright();
        const Size shown = target(upright);
        VipsImagePtr fitted =
            ResizeExactly(loaded->image.get(), Oriented(shown, orientation), VIPS_KERNEL_LANCZOS3);
        if (!fitted) return {};
        VipsImagePtr rgba = ToRgb8(fitted.get(), AlphaHandling::KeepAsRgba);
        if (!rgba) return {};
        VipsImagePtr turned = TurnUpright(rgba.get(), orientation);
        if (!turned) return {};
        std::vector<std::uint8_t> pixels = ReadPixels(turned.get());
        if (pixels.empty()) return {};
        return DecodedPicture{upright.width, upright.height,    shown.width,
                              shown.height,  std::move(pixels), tolerateDamage};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace

DecodedPicture DecodePicture(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                             std::uint32_t maxWidth, std::uint32_t maxHeight) {
    DecodedPicture whole = Decode(data, size, nameHint, maxWidth, maxHeight, false);
    if (whole.ok()) return whole;
    // A truncated or damaged file: what decodes of it, as other viewers show.
    return Decode(data, size, nameHint, maxWidth, maxHeight, true);
}

}  // namespace qm::imaging
