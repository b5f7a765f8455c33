#include "decoder/pixel_pipeline.h"

#include <iterator>

namespace qm::decoding {
namespace {

VipsImagePtr CastToUchar(VipsImage* image) {
    if (image->BandFmt == VIPS_FORMAT_UCHAR) return ShareImage(image);
    return RunOperation([&](VipsImage** out) { return vips_cast(image, out, VIPS_FORMAT_UCHAR, nullptr); });
}

VipsImagePtr ExtractBands(VipsImage* image, int first, int count) {
    return RunOperation(
        [&](VipsImage** out) { return vips_extract_band(image, out, first, "n", count, nullptr); });
}

// Grey becomes three equal bands.
VipsImagePtr ToThreeBands(VipsImage* colour) {
    if (colour->Bands == 3) return ShareImage(colour);
    if (colour->Bands > 3) return ExtractBands(colour, 0, 3);
    VipsImagePtr grey = ExtractBands(colour, 0, 1);
    if (!grey) return nullptr;
    VipsImage* bands[3] = {grey.get(), grey.get(), grey.get()};
    VipsImagePtr joined =
        RunOperation([&](VipsImage** out) { return vips_bandjoin(bands, out, 3, nullptr); });
    if (!joined) return nullptr;
    return RunOperation([&](VipsImage** out) {
        return vips_copy(joined.get(), out, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr);
    });
}

VipsImagePtr FlattenOnWhite(VipsImage* image) {
    VipsArrayDouble* white = vips_array_double_newv(3, 255.0, 255.0, 255.0);
    VipsImagePtr flat =
        RunOperation([&](VipsImage** out) { return vips_flatten(image, out, "background", white, nullptr); });
    vips_area_unref(VIPS_AREA(white));
    return flat ? CastToUchar(flat.get()) : nullptr;
}

}  // namespace

VipsImagePtr ToRgb8(VipsImage* image, AlphaHandling alpha) {
    VipsImagePtr srgb = RunOperation(
        [&](VipsImage** out) { return vips_colourspace(image, out, VIPS_INTERPRETATION_sRGB, nullptr); });
    if (!srgb) return nullptr;
    srgb = CastToUchar(srgb.get());
    if (!srgb) return nullptr;

    const bool hasAlpha = vips_image_hasalpha(srgb.get()) != 0;
    if (alpha == AlphaHandling::FlattenOnWhite) {
        if (hasAlpha) {
            srgb = FlattenOnWhite(srgb.get());
            if (!srgb) return nullptr;
        }
        return ToThreeBands(srgb.get());
    }

    const int bands = srgb->Bands;
    VipsImagePtr colour = hasAlpha ? ExtractBands(srgb.get(), 0, bands - 1) : ShareImage(srgb.get());
    if (!colour) return nullptr;
    colour = ToThreeBands(colour.get());
    if (!colour) return nullptr;
    if (!hasAlpha)
        return RunOperation(
            [&](VipsImage** out) { return vips_bandjoin_const1(colour.get(), out, 255.0, nullptr); });
    VipsImagePtr opacity = ExtractBands(srgb.get(), bands - 1, 1);
    if (!opacity) return nullptr;
    return RunOperation(
        [&](VipsImage** out) { return vips_bandjoin2(colour.get(), opacity.get(), out, nullptr); });
}

VipsImagePtr FlattenOnWhiteFirst(VipsImage* image) {
    if (vips_image_hasalpha(image) == 0) return ShareImage(image);
    double white = 0;
    switch (image->Type) {
        case VIPS_INTERPRETATION_sRGB:
        case VIPS_INTERPRETATION_RGB:
        case VIPS_INTERPRETATION_B_W:
            if (image->BandFmt != VIPS_FORMAT_UCHAR) return ShareImage(image);
            white = 255.0;
            break;
        case VIPS_INTERPRETATION_RGB16:
        case VIPS_INTERPRETATION_GREY16:
            if (image->BandFmt != VIPS_FORMAT_USHORT) return ShareImage(image);
            white = 65535.0;
            break;
        default: return ShareImage(image);
    }
    VipsArrayDouble* background = vips_array_double_newv(1, white);
    VipsImagePtr flat = RunOperation([&](VipsImage** out) {
        return vips_flatten(image, out, "background", background, "max_alpha", white, nullptr);
    });
    vips_area_unref(VIPS_AREA(background));
    return flat;
}

VipsImagePtr ResizeExactly(VipsImage* image, Size size, VipsKernel kernel) {
    const int width = static_cast<int>(size.width);
    const int height = static_cast<int>(size.height);
    if (image->Xsize == width && image->Ysize == height) return ShareImage(image);

    const VipsBandFormat format = image->BandFmt;
    const bool hasAlpha = vips_image_hasalpha(image) != 0;
    // libvips takes 16-bit alpha as such only for RGB and grey; a 16-bit CMYK
    // picture's alpha would be cut to 255.
    const double maxAlpha = format == VIPS_FORMAT_USHORT ? 65535.0 : 255.0;
    const bool ownScale = image->Type == VIPS_INTERPRETATION_scRGB;  // alpha 0 to 1
    const auto premultiply = [&](VipsImage* in, VipsImage** out) {
        return ownScale ? vips_premultiply(in, out, nullptr)
                        : vips_premultiply(in, out, "max_alpha", maxAlpha, nullptr);
    };
    const auto unpremultiply = [&](VipsImage* in, VipsImage** out) {
        return ownScale ? vips_unpremultiply(in, out, nullptr)
                        : vips_unpremultiply(in, out, "max_alpha", maxAlpha, nullptr);
    };
    VipsImagePtr source =
        hasAlpha ? RunOperation([&](VipsImage** out) { return premultiply(image, out); }) : ShareImage(image);
    if (!source) return nullptr;
    // Premultiplied samples go back into the picture's own integer format
    // (premultiplying makes floats): a giant picture then takes a half or a
    // quarter of the memory on its way through the reduction, and the
    // rounding stays below what the 8-bit result can show.
    if (hasAlpha && (format == VIPS_FORMAT_UCHAR || format == VIPS_FORMAT_USHORT)) {
        source = RunOperation([&](VipsImage** out) { return vips_cast(source.get(), out, format, nullptr); });
        if (!source) return nullptr;
    }

    const double hscale = static_cast<double>(width) / image->Xsize;
    const double vscale = static_cast<double>(height) / image->Ysize;
    VipsImagePtr resized = RunOperation([&](VipsImage** out) {
        return vips_resize(source.get(), out, hscale, "vscale", vscale, "kernel", kernel, nullptr);
    });
    if (!resized) return nullptr;
    // libvips rounds the output size; a pixel too many or too few is cut off
    // or repeated, so the size is exactly the one asked for.
    if (resized->Xsize != width || resized->Ysize != height) {
        resized = RunOperation([&](VipsImage** out) {
            return vips_embed(resized.get(), out, 0, 0, width, height, "extend", VIPS_EXTEND_COPY, nullptr);
        });
        if (!resized) return nullptr;
    }
    if (hasAlpha) {
        resized = RunOperation([&](VipsImage** out) { return unpremultiply(resized.get(), out); });
        if (!resized) return nullptr;
    }
    if (resized->BandFmt == format) return resized;
    return RunOperation([&](VipsImage** out) { return vips_cast(resized.get(), out, format, nullptr); });
}

VipsImagePtr TurnUpright(VipsImage* image, int orientation) {
    if (orientation < 2 || orientation > 8) return ShareImage(image);
    // Turning reads the pixels in any order, and a loader streams them in
    // order only: the (small) picture is computed into memory first. A
    // picture that fails to decode fails here.
    VipsImagePtr computed(vips_image_copy_memory(image));
    if (!computed) {
        vips_error_clear();
        return nullptr;
    }
    const auto rotate = [](VipsImage* in, VipsAngle angle) {
        return RunOperation([&](VipsImage** out) { return vips_rot(in, out, angle, nullptr); });
    };
    const auto mirror = [](VipsImage* in) {
        return RunOperation(
            [&](VipsImage** out) { return vips_flip(in, out, VIPS_DIRECTION_HORIZONTAL, nullptr); });
    };
    // Each EXIF orientation as a turn clockwise, then perhaps a mirror image.
    VipsImagePtr turned;
    switch (orientation) {
        case 2: return mirror(computed.get());
        case 3: return rotate(computed.get(), VIPS_ANGLE_D180);
        case 4: turned = rotate(computed.get(), VIPS_ANGLE_D180); break;
        case 5: turned = rotate(computed.get(), VIPS_ANGLE_D90); break;
        case 6: return rotate(computed.get(), VIPS_ANGLE_D90);
        case 7: turned = rotate(computed.get(), VIPS_ANGLE_D270); break;
        default: return rotate(computed.get(), VIPS_ANGLE_D270);  // 8
    }
    return turned ? mirror(turned.get()) : nullptr;
}

std::vector<std::uint8_t> EncodeJpeg(VipsImage* image, int quality) {
    void* buffer = nullptr;
    std::size_t length = 0;
    if (vips_jpegsave_buffer(image, &buffer, &length, "Q", quality, "strip", TRUE, nullptr) != 0) {
        vips_error_clear();
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> jpeg(bytes, bytes + length);
    g_free(buffer);
    // libvips writes no JFIF segment; the thumbnail format is JFIF, so the
    // standard one goes right behind the start marker: version 1.01, square
    // pixels, no embedded thumbnail.
    static constexpr std::uint8_t kJfifSegment[] = {0xFF, 0xE0, 0x00, 0x10, 'J',  'F',  'I',  'F',  0x00,
                                                    0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return {};
    if (jpeg[2] != 0xFF || jpeg[3] != 0xE0)
        jpeg.insert(jpeg.begin() + 2, std::begin(kJfifSegment), std::end(kJfifSegment));
    return jpeg;
}

bool WritePixels(VipsImage* image, std::uint8_t* memory, std::size_t size) {
    if (size != VIPS_IMAGE_SIZEOF_IMAGE(image)) return false;
    // The pipeline writes straight into the memory: a large picture is never
    // held twice.
    VipsImagePtr target(
        vips_image_new_from_memory(memory, size, image->Xsize, image->Ysize, image->Bands, image->BandFmt));
    if (!target || vips_image_write(image, target.get()) != 0) {
        vips_error_clear();
        return false;
    }
    return true;
}

}  // namespace qm::decoding
