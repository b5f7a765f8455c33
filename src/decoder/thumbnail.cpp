#include <algorithm>
#include <cctype>
#include <new>
#include <string_view>

#include "decoder/decoding.h"
#include "decoder/library_setup.h"
#include "decoder/picture_input.h"
#include "decoder/picture_loader.h"
#include "decoder/pixel_pipeline.h"

namespace qm::decoding {
namespace {

constexpr int kThumbnailQuality = 80;
constexpr int kLargeThumbnailQuality = 85;
// A loaded picture of up to this many bytes (a 16-megapixel PNG, a JPEG
// reduced on load) is decoded once into memory and gives both thumbnails; a
// larger one streams through a second decode rather than be held.
constexpr std::uint64_t kMaxHeldBytes = std::uint64_t{64} << 20;

Size TargetThumbnail(Size upright) {
    return ThumbnailSize(upright.width, upright.height);
}

// "YYYY:MM:DD HH:MM:SS" at the start of an EXIF field as libvips gives it
// ("2019:05:01 12:00:00 (2019:05:01 12:00:00, ASCII, 20 components, ...)");
// empty when it is not a date (cameras write "    :  :     :  :  " unset).
std::string ExifDate(VipsImage* image, const char* field) {
    const char* text = nullptr;
    if (vips_image_get_typeof(image, field) == 0 || vips_image_get_string(image, field, &text) != 0 ||
        text == nullptr)
        return {};
    const std::string_view value(text);
    constexpr std::string_view shape = "dddd:dd:dd dd:dd:dd";
    if (value.size() < shape.size()) return {};
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(value[i])) != 0;
        if (shape[i] == 'd' ? !digit : value[i] != shape[i]) return {};
    }
    if (value.substr(0, 4) == "0000") return {};
    return std::string(value.substr(0, shape.size()));
}

std::string DateTaken(VipsImage* image) {
    std::string date = ExifDate(image, "exif-ifd2-DateTimeOriginal");
    return date.empty() ? ExifDate(image, "exif-ifd0-DateTime") : date;
}

// opaque (the loaded picture over white) resampled to the upright size
// wanted, as an 8-bit sRGB JPEG.
std::vector<std::uint8_t> Encoded(VipsImage* opaque, Size upright, Orientation orientation, int quality) {
    VipsImagePtr small = ResizeExactly(opaque, Oriented(upright, orientation), VIPS_KERNEL_MITCHELL);
    if (!small) return {};
    VipsImagePtr rgb = ToRgb8(small.get(), AlphaHandling::FlattenOnWhite);
    if (!rgb) return {};
    VipsImagePtr turned = TurnUpright(rgb.get(), orientation);
    if (!turned) return {};
    return EncodeJpeg(turned.get(), quality);
}

// The large thumbnail from a load of its own, reduced on load no further
// than its size.
std::vector<std::uint8_t> LargeFromOwnLoad(const PictureInput& input, std::uint32_t side) {
    const auto sizeFor = [side](Size upright) {
        return LargeThumbnailSize(upright.width, upright.height, side);
    };
    std::optional<LoadedPicture> loaded = LoadPicture(input, LoadTarget{sizeFor, 1.0, true});
    if (!loaded) return {};
    VipsImagePtr opaque = FlattenOnWhiteFirst(loaded->image.get());
    if (!opaque) return {};
    return Encoded(opaque.get(), sizeFor(loaded->Upright()), loaded->orientation, kLargeThumbnailQuality);
}

}  // namespace

Thumbnail MakeThumbnail(const PictureInput& input, std::uint32_t largeSide) {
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
        VipsImagePtr opaque = FlattenOnWhiteFirst(loaded->image.get());
        if (!opaque) return {};

        // The large thumbnail comes from the same decode when that decode is
        // large enough for it and small enough to hold; else from a load of
        // its own, after the thumbnail.
        const Size large = LargeThumbnailSize(loaded->Upright().width, loaded->Upright().height, largeSide);
        const Size decoded = Oriented(
            Size{static_cast<std::uint32_t>(opaque->Xsize), static_cast<std::uint32_t>(opaque->Ysize)},
            orientation);
        const std::uint64_t bytes =
            std::uint64_t{VIPS_IMAGE_SIZEOF_PEL(opaque.get())} * decoded.width * decoded.height;
        const bool shared = largeSide > 0 && decoded.width >= large.width && decoded.height >= large.height &&
                            bytes <= kMaxHeldBytes;
        if (shared) {
            VipsImage* held = vips_image_copy_memory(opaque.get());
            if (!held) return {};
            opaque = VipsImagePtr(held);
        }

        // Decoding happens here at the latest; a picture that fails now still
        // imports as 0 x 0.
        std::vector<std::uint8_t> jpeg =
            Encoded(opaque.get(), TargetThumbnail(loaded->Upright()), orientation, kThumbnailQuality);
        if (jpeg.empty()) return {};
        Thumbnail thumbnail{loaded->size.width, loaded->size.height, std::move(jpeg), {}, {}};
        if (largeSide > 0) {
            thumbnail.dateTaken = DateTaken(loaded->image.get());
            thumbnail.large = shared ? Encoded(opaque.get(), large, orientation, kLargeThumbnailQuality)
                                     : LargeFromOwnLoad(input, largeSide);
        }
        return thumbnail;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace qm::decoding
