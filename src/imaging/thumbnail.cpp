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

Size TargetThumbnail(Size picture) {
    return ThumbnailSize(picture.width, picture.height);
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
        std::optional<LoadedPicture> loaded = LoadPicture(*input, TargetThumbnail);
        if (!loaded) return {};

        VipsImagePtr rgb = ToRgb8(loaded->image.get(), AlphaHandling::FlattenOnWhite);
        if (!rgb) return {};
        VipsImagePtr small = ResizeExactly(rgb.get(), TargetThumbnail(loaded->size), VIPS_KERNEL_MITCHELL);
        if (!small) return {};
        // Decoding happens here; a picture that fails now still imports as 0 x 0.
        std::vector<std::uint8_t> jpeg = EncodeJpeg(small.get(), kThumbnailQuality);
        if (jpeg.empty()) return {};
        return Thumbnail{loaded->size.width, loaded->size.height, std::move(jpeg)};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qm::imaging
