#include "imaging/picture_loader.h"

#include <algorithm>
#include <string>

#include "imaging/camera_raw_loader.h"
#include "imaging/format_detection.h"

namespace qm::imaging {
namespace {

Size SizeOf(const VipsImage* image) {
    return Size{static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
}

// Opens one of libvips's own loaders on the picture. Decoding happens later,
// row by row, when the pipeline is read. reduction is a power of two; only
// JPEG (shrink) and JPEG 2000 (resolution level) can honour it.
VipsImagePtr OpenWithVips(PictureFormat format, const PictureInput& input, int reduction) {
    VipsSourcePtr source = input.NewVipsSource();
    if (!source) return nullptr;
    int level = 0;
    while ((1 << level) < reduction) ++level;

    // Sequential access and "memory": no loader may fall back to a temporary
    // file. Truncated data is a failure, not a grey band.
    using Loader = int (*)(VipsSource*, VipsImage**, ...);
    const auto load = [&](Loader loader, auto... options) {
        return RunOperation([&](VipsImage** out) {
            return loader(source.get(), out, "access", VIPS_ACCESS_SEQUENTIAL, "memory", TRUE, "fail_on",
                          VIPS_FAIL_ON_TRUNCATED, options..., nullptr);
        });
    };
    switch (format) {
        case PictureFormat::Jpeg: return load(vips_jpegload_source, "shrink", reduction);
        case PictureFormat::Png: return load(vips_pngload_source);
        case PictureFormat::Gif: return load(vips_gifload_source, "n", 1);
        case PictureFormat::Tiff: return load(vips_tiffload_source, "page", 0, "n", 1);
        case PictureFormat::Jpeg2000: return load(vips_jp2kload_source, "page", level);
        case PictureFormat::Netpbm: return load(vips_ppmload_source);
        default: return nullptr;
    }
}

std::optional<LoadedPicture> LoadWithVips(PictureFormat format, const PictureInput& input,
                                          const TargetSizeFor& targetFor) {
    // The header alone gives the picture's own size; nothing is decoded yet.
    VipsImagePtr image = OpenWithVips(format, input, 1);
    if (!image) return std::nullopt;
    const Size size = SizeOf(image.get());
    if (!WithinPixelLimit(size)) return std::nullopt;

    const int maxReduction = format == PictureFormat::Jpeg ? 8 : format == PictureFormat::Jpeg2000 ? 32 : 1;
    const int reduction = ReductionFor(size, targetFor(size), maxReduction);
    if (reduction > 1) {
        // A JPEG 2000 file may have fewer resolution levels than asked for.
        for (int r = reduction; r > 1; r /= 2) {
            if (VipsImagePtr reduced = OpenWithVips(format, input, r)) {
                image = std::move(reduced);
                break;
            }
        }
    }
    return LoadedPicture{size, std::move(image)};
}

const char* MagickCoder(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Pcx: return "PCX";
        case PictureFormat::Psd: return "PSD";
        case PictureFormat::Targa: return "TGA";
        case PictureFormat::Wbmp: return "WBMP";
        case PictureFormat::Wmf: return "WMF";
        default: return nullptr;
    }
}

// The formats libvips has no loader of its own for go through ImageMagick,
// with the coder named explicitly, so that ImageMagick never picks one by
// guessing from the content.
std::optional<LoadedPicture> LoadWithMagick(PictureFormat format, PictureInput& input) {
    const char* coder = MagickCoder(format);
    if (!coder) return std::nullopt;
    // ImageMagick decodes the whole picture at once: refuse an oversized one
    // from its header first. A metafile has no pixel size of its own.
    if (format != PictureFormat::Wmf) {
        const std::optional<Size> declared = DeclaredSize(format, input.Head());
        if (!declared || !WithinPixelLimit(*declared)) return std::nullopt;
    }
    const std::optional<std::string> name = input.DescriptorPath();
    if (!name) return std::nullopt;
    const std::string qualified = std::string(coder) + ":" + *name;

    VipsImagePtr image = RunOperation([&](VipsImage** out) {
        return vips_magickload(qualified.c_str(), out, "access", VIPS_ACCESS_SEQUENTIAL, "memory", TRUE, "n", 1,
                               nullptr);
    });
    if (!image) return std::nullopt;
    const Size size = SizeOf(image.get());
    if (!WithinPixelLimit(size)) return std::nullopt;
    return LoadedPicture{size, std::move(image)};
}

}  // namespace

bool WithinPixelLimit(Size size) {
    return size.width > 0 && size.height > 0 &&
           static_cast<std::uint64_t>(size.width) * size.height <= kMaxPixels;
}

int ReductionFor(Size picture, Size target, int maxReduction) {
    if (target.width == 0 || target.height == 0) return 1;
    const double factor = std::min(static_cast<double>(picture.width) / target.width,
                                   static_cast<double>(picture.height) / target.height);
    int reduction = 1;
    while (reduction * 2 <= maxReduction && reduction * 4 <= factor) reduction *= 2;
    return reduction;
}

std::optional<LoadedPicture> LoadPicture(PictureInput& input, const TargetSizeFor& targetFor) {
    for (PictureFormat format : CandidateFormats(input.Head(), input.Extension())) {
        std::optional<LoadedPicture> loaded;
        switch (format) {
            case PictureFormat::Jpeg:
            case PictureFormat::Png:
            case PictureFormat::Gif:
            case PictureFormat::Tiff:
            case PictureFormat::Jpeg2000:
            case PictureFormat::Netpbm:
                loaded = LoadWithVips(format, input, targetFor);
                break;
            case PictureFormat::CameraRaw:
                loaded = LoadCameraRaw(input, targetFor);
                break;
            default:
                loaded = LoadWithMagick(format, input);
                break;
        }
        if (loaded) return loaded;
    }
    return std::nullopt;
}

}  // namespace qm::imaging
