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

}  // namespace

DecodedPicture DecodePicture(const std::uint8_t* data, std::size_t size, std::string_view nameHint,
                             std::uint32_t maxWidth, std::uint32_t maxHeight) {
    try {
        if (!LibrariesReady() || data == nullptr || size == 0) return {};
        PictureInput input = PictureInput::FromMemory(data, size, nameHint);
        const auto target = [&](Size picture) { return FitWithin(picture, maxWidth, maxHeight); };
        std::optional<LoadedPicture> loaded = LoadPicture(input, target);
        if (!loaded) return {};

        VipsImagePtr rgba = ToRgb8(loaded->image.get(), AlphaHandling::KeepAsRgba);
        if (!rgba) return {};
        const Size shown = target(loaded->size);
        VipsImagePtr fitted = ResizeExactly(rgba.get(), shown, VIPS_KERNEL_LANCZOS3);
        if (!fitted) return {};
        std::vector<std::uint8_t> pixels = ReadPixels(fitted.get());
        if (pixels.empty()) return {};
        return DecodedPicture{loaded->size.width, loaded->size.height, shown.width, shown.height,
                              std::move(pixels)};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qm::imaging
