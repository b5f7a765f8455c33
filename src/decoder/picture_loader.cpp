#include "decoder/picture_loader.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "decoder/camera_raw_loader.h"
#include "decoder/format_detection.h"
#include "decoder/wbmp.h"

namespace qm::decoding {
namespace {

Size SizeOf(const VipsImage* image) {
    return Size{static_cast<std::uint32_t>(image->Xsize), static_cast<std::uint32_t>(image->Ysize)};
}

// The EXIF orientation that the loader found (JPEG, PNG and WebP from their
// EXIF blocks, TIFF from its own tag); 1 when there is none or it is out of
// range.
Orientation OrientationOf(VipsImage* image) {
    int orientation = 1;
    if (vips_image_get_typeof(image, VIPS_META_ORIENTATION) != 0 &&
        vips_image_get_int(image, VIPS_META_ORIENTATION, &orientation) != 0) {
        vips_error_clear();
        return 1;
    }
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// Makes a fresh source for each loader run, so that every run starts at the
// first byte.
using SourceMaker = std::function<VipsSourcePtr()>;

// Opens one of libvips's own loaders. Decoding happens later, row by row,
// when the pipeline is read. reduction is a power of two: JPEG (shrink),
// JPEG 2000 (resolution level) and WebP (scale) decode that much smaller;
// for HEIF any reduction asks for its embedded thumbnail instead.
VipsImagePtr OpenWithVips(PictureFormat format, const SourceMaker& makeSource, int reduction,
                          bool tolerateDamage) {
    VipsSourcePtr source = makeSource();
    if (!source) return nullptr;
    int level = 0;
    while ((1 << level) < reduction) ++level;

    // Sequential access: a loader that can stream hands rows on as it decodes
    // them, so a giant picture is never held whole ("memory" would make every
    // loader decode the whole picture first). One that cannot stream keeps
    // its picture in memory, never in a temporary file (library_setup.cpp).
    // Truncated data is a failure, not a grey band, unless asked for.
    const VipsFailOn failOn = tolerateDamage ? VIPS_FAIL_ON_NONE : VIPS_FAIL_ON_TRUNCATED;
    using Loader = int (*)(VipsSource*, VipsImage**, ...);
    const auto load = [&](Loader loader, auto... options) {
        return RunOperation([&](VipsImage** out) {
            return loader(source.get(), out, "access", VIPS_ACCESS_SEQUENTIAL, "fail_on", failOn, options...,
                          nullptr);
        });
    };
    switch (format) {
        case PictureFormat::Jpeg: return load(vips_jpegload_source, "shrink", reduction);
        case PictureFormat::Png: return load(vips_pngload_source);
        case PictureFormat::Gif: return load(vips_gifload_source, "n", 1);
        case PictureFormat::Tiff: return load(vips_tiffload_source, "page", 0, "n", 1);
        case PictureFormat::Jpeg2000: return load(vips_jp2kload_source, "page", level);
        case PictureFormat::Netpbm: return load(vips_ppmload_source);
        // These decode whole frames whatever is asked; "memory" costs them
        // nothing and keeps their frames off the disk even if the disc
        // threshold were not in force.
        case PictureFormat::Heif:
            return load(vips_heifload_source, "memory", TRUE, "thumbnail", reduction > 1 ? TRUE : FALSE);
        case PictureFormat::WebP: return load(vips_webpload_source, "memory", TRUE, "scale", 1.0 / reduction);
        case PictureFormat::JpegXl: return load(vips_jxlload_source, "memory", TRUE);
        default: return nullptr;
    }
}

int MaxReduction(PictureFormat format) {
    switch (format) {
        case PictureFormat::Jpeg: return 8;
        case PictureFormat::Jpeg2000: return 32;
        case PictureFormat::WebP: return 1024;  // libwebp scales by any factor while it decodes
        case PictureFormat::Heif: return 1024;  // whatever size the embedded thumbnail has
        default: return 1;
    }
}

// A HEIF file's embedded thumbnail stands in for the picture only when it is
// large enough and of the same shape; some cameras crop or pad theirs.
bool ServesAsReduction(const VipsImage* thumbnail, Size picture, Size target, double minResampling) {
    const Size size = SizeOf(thumbnail);
    if (size.width < target.width * minResampling || size.height < target.height * minResampling)
        return false;
    const double shape = static_cast<double>(picture.width) / picture.height;
    const double thumbnailShape = static_cast<double>(size.width) / size.height;
    return std::abs(thumbnailShape / shape - 1.0) < 0.02;
}

std::optional<LoadedPicture> LoadWithVips(PictureFormat format, const SourceMaker& makeSource,
                                          const LoadTarget& loadTarget) {
    // The header alone gives the picture's own size; nothing is decoded yet.
    VipsImagePtr image = OpenWithVips(format, makeSource, 1, loadTarget.tolerateDamage);
    if (!image) return std::nullopt;
    const Size size = SizeOf(image.get());
    if (!WithinPixelLimit(size)) return std::nullopt;
    // libheif and libjxl turn their pictures upright themselves, and report
    // the upright size.
    const Orientation orientation =
        format == PictureFormat::Heif || format == PictureFormat::JpegXl ? 1 : OrientationOf(image.get());
    const Size target = Oriented(loadTarget.sizeFor(Oriented(size, orientation)), orientation);

    const int reduction = ReductionFor(size, target, MaxReduction(format), loadTarget.minResampling);
    if (format == PictureFormat::Heif) {
        if (reduction > 1 && loadTarget.embeddedPreview) {
            VipsImagePtr thumbnail = OpenWithVips(format, makeSource, 2, loadTarget.tolerateDamage);
            if (thumbnail && ServesAsReduction(thumbnail.get(), size, target, loadTarget.minResampling))
                image = std::move(thumbnail);
        }
        return LoadedPicture{size, orientation, std::move(image)};
    }
    // A JPEG 2000 file may have fewer resolution levels than asked for.
    for (int r = reduction; r > 1; r /= 2) {
        if (VipsImagePtr reduced = OpenWithVips(format, makeSource, r, loadTarget.tolerateDamage)) {
            image = std::move(reduced);
            break;
        }
    }
    return LoadedPicture{size, orientation, std::move(image)};
}

std::optional<LoadedPicture> LoadWbmp(const PictureInput& input, const LoadTarget& target) {
    const std::optional<WbmpHeader> header = ReadWbmpHeader(input.Head());
    if (!header || !WithinPixelLimit(header->size)) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> wbmp = input.ReadPrefix(header->fileSize);
    if (!wbmp) return std::nullopt;
    const std::optional<std::vector<std::uint8_t>> pbm = WbmpToPbm(*wbmp);
    if (!pbm) return std::nullopt;
    // The blob keeps the bytes alive for as long as libvips reads them.
    VipsBlob* blob = vips_blob_copy(pbm->data(), pbm->size());
    const auto makeSource = [blob] { return VipsSourcePtr(vips_source_new_from_blob(blob)); };
    std::optional<LoadedPicture> loaded = LoadWithVips(PictureFormat::Netpbm, makeSource, target);
    vips_area_unref(VIPS_AREA(blob));
    return loaded;
}

const char* MagickCoder(PictureFormat format) {
    switch (format) {
        case PictureFormat::Bmp: return "BMP";
        case PictureFormat::Pcx: return "PCX";
        case PictureFormat::Psd: return "PSD";
        case PictureFormat::Targa: return "TGA";
        case PictureFormat::Wmf: return "WMF";
        default: return nullptr;
    }
}

// From memory, ImageMagick picks its coder from the content, except that
// libvips names Targa when the first bytes look like a Targa header. The
// bytes are handed over only when that choice is sure to be the format we
// detected, so that no other ImageMagick coder ever sees them.
bool MagickChoosesFromContent(PictureFormat format, std::span<const std::uint8_t> h) {
    switch (format) {
        case PictureFormat::Bmp:
        case PictureFormat::Pcx:
        case PictureFormat::Psd: return true;  // their signatures are what told us the format
        case PictureFormat::Wmf:
            return h.size() >= 4 && h[0] == 0xD7 && h[1] == 0xCD && h[2] == 0xC6 && h[3] == 0x9A;
        case PictureFormat::Targa: {
            // libvips's rule, minus an image type of 0 (no picture) and the
            // pattern it takes for an icon.
            const bool icon = h.size() >= 4 && h[0] == 0 && h[1] == 0 && h[2] == 1 && h[3] == 0;
            return h.size() >= 18 && (h[1] == 0 || h[1] == 1) &&
                   (h[2] == 1 || h[2] == 2 || h[2] == 3 || h[2] == 9 || h[2] == 10 || h[2] == 11) && !icon;
        }
        default: return false;
    }
}

// The formats libvips has no loader of its own for go through ImageMagick.
// A file is named to it with the coder spelt out ("BMP:fd:7"), so
// ImageMagick never guesses.
std::optional<LoadedPicture> LoadWithMagick(PictureFormat format, const PictureInput& input) {
    const char* coder = MagickCoder(format);
    if (!coder) return std::nullopt;
    // ImageMagick decodes the whole picture at once: refuse an oversized one
    // from its header first. A metafile has no pixel size of its own.
    if (format != PictureFormat::Wmf) {
        const std::optional<Size> declared = DeclaredSize(format, input.Head());
        if (!declared || !WithinPixelLimit(*declared)) return std::nullopt;
    }

    VipsImagePtr image;
    if (input.InMemory()) {
        if (!MagickChoosesFromContent(format, input.Head())) return std::nullopt;
        const std::span<const std::uint8_t> bytes = input.Bytes();
        image = RunOperation([&](VipsImage** out) {
            return vips_magickload_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), out,
                                          "access", VIPS_ACCESS_SEQUENTIAL, "n", 1, nullptr);
        });
    } else {
        // ImageMagick reads the open file itself ("fd:"), from where its
        // offset is, with the coder spelt out; a name of a file would be
        // opened, which the helper may not.
        if (::lseek(input.Descriptor(), 0, SEEK_SET) != 0) return std::nullopt;
        const std::string qualified = std::string(coder) + ":fd:" + std::to_string(input.Descriptor());
        image = RunOperation([&](VipsImage** out) {
            return vips_magickload(qualified.c_str(), out, "access", VIPS_ACCESS_SEQUENTIAL, "n", 1, nullptr);
        });
    }
    if (!image) return std::nullopt;
    const Size size = SizeOf(image.get());
    if (!WithinPixelLimit(size)) return std::nullopt;
    return LoadedPicture{size, OrientationOf(image.get()), std::move(image)};
}

}  // namespace

bool SwapsAxes(Orientation orientation) {
    return orientation >= 5 && orientation <= 8;
}

Size Oriented(Size size, Orientation orientation) {
    return SwapsAxes(orientation) ? Size{size.height, size.width} : size;
}

bool WithinPixelLimit(Size size) {
    return size.width > 0 && size.height > 0 &&
           static_cast<std::uint64_t>(size.width) * size.height <= kMaxPixels;
}

int ReductionFor(Size picture, Size target, int maxReduction, double minResampling) {
    if (target.width == 0 || target.height == 0) return 1;
    const double factor = std::min(static_cast<double>(picture.width) / target.width,
                                   static_cast<double>(picture.height) / target.height);
    int reduction = 1;
    while (reduction * 2 <= maxReduction && reduction * 2 * minResampling <= factor) reduction *= 2;
    return reduction;
}

std::optional<LoadedPicture> LoadPicture(const PictureInput& input, const LoadTarget& target) {
    const SourceMaker inputSource = [&input] { return input.NewVipsSource(); };
    for (PictureFormat format : CandidateFormats(input.Head(), input.Extension())) {
        std::optional<LoadedPicture> loaded;
        switch (format) {
            case PictureFormat::Jpeg:
            case PictureFormat::Png:
            case PictureFormat::Gif:
            case PictureFormat::Tiff:
            case PictureFormat::Jpeg2000:
            case PictureFormat::Netpbm:
            case PictureFormat::Heif:
            case PictureFormat::WebP:
            case PictureFormat::JpegXl: loaded = LoadWithVips(format, inputSource, target); break;
            case PictureFormat::Wbmp: loaded = LoadWbmp(input, target); break;
            case PictureFormat::CameraRaw: loaded = LoadCameraRaw(input, target); break;
            case PictureFormat::Bmp:
            case PictureFormat::Pcx:
            case PictureFormat::Psd:
            case PictureFormat::Targa:
            case PictureFormat::Wmf: loaded = LoadWithMagick(format, input); break;
        }
        if (loaded) return loaded;
    }
    return std::nullopt;
}

}  // namespace qm::decoding
