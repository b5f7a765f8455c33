#include "decoder/format_detection.h"

#include <algorithm>
#include <cstring>

#include "decoder/wbmp.h"

namespace qm::decoding {
namespace {

bool StartsWith(std::span<const std::uint8_t> head, std::string_view magic, std::size_t at = 0) {
    return head.size() >= at + magic.size() && std::memcmp(head.data() + at, magic.data(), magic.size()) == 0;
}

std::uint32_t Le16(std::span<const std::uint8_t> b, std::size_t at) {
    return b[at] | (b[at + 1] << 8);
}
std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return Le16(b, at) | (Le16(b, at + 2) << 16);
}
std::uint32_t Be32(std::span<const std::uint8_t> b, std::size_t at) {
    return (std::uint32_t{b[at]} << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

bool OneOf(std::string_view value, std::initializer_list<std::string_view> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

// The camera raw extensions of the open-picture dialog, and a few newer ones
// that LibRaw reads and that would otherwise be taken for their TIFF preview.
bool IsCameraRawExtension(std::string_view ext) {
    return OneOf(ext, {".crw", ".cr2", ".nef", ".raw", ".pef", ".raf", ".x3f", ".bay", ".orf", ".srf", ".mrw",
                       ".dcr", ".sr2", ".dng", ".arw", ".rw2", ".nrw", ".cr3", ".srw"});
}

bool IsTiff(std::span<const std::uint8_t> h) {
    return StartsWith(h, std::string_view("II*\0", 4)) || StartsWith(h, std::string_view("MM\0*", 4)) ||
           StartsWith(h, std::string_view("II+\0", 4)) || StartsWith(h, std::string_view("MM\0+", 4));
}

// Raw formats of their own (not TIFF-based) that LibRaw recognises.
bool IsCameraRawSignature(std::span<const std::uint8_t> h) {
    return StartsWith(h, "HEAPCCDR", 6) || StartsWith(h, "FUJIFILM") || StartsWith(h, "FOVb") ||
           StartsWith(h, std::string_view("\0MRM", 4)) || StartsWith(h, "IIRO") || StartsWith(h, "IIRS") ||
           StartsWith(h, "MMOR") || StartsWith(h, std::string_view("IIU\0", 4));
}

// HEIF (HEIC, AVIF): an ISO media file whose "ftyp" box names a brand of
// still pictures. Videos in the same container name other brands.
bool IsHeif(std::span<const std::uint8_t> h) {
    if (!StartsWith(h, "ftyp", 4) || h.size() < 16) return false;
    const std::size_t boxEnd = std::min<std::size_t>(Be32(h, 0), h.size());
    const auto isStillBrand = [&h](std::size_t at) {
        const std::string_view brand(reinterpret_cast<const char*>(h.data() + at), 4);
        return OneOf(brand, {"heic", "heix", "heim", "heis", "hevc", "hevx", "hevm", "hevs", "mif1", "msf1",
                             "avif", "avis"});
    };
    if (isStillBrand(8)) return true;  // the major brand
    for (std::size_t at = 16; at + 4 <= boxEnd; at += 4)
        if (isStillBrand(at)) return true;  // the compatible brands
    return false;
}

// PBM, PGM and PPM (plain and binary) and PFM: "P", a type, white space.
bool IsNetpbm(std::span<const std::uint8_t> h) {
    constexpr std::string_view kTypes = "123456Ff";
    constexpr std::string_view kSpace = " \t\r\n";
    return h.size() >= 3 && h[0] == 'P' && kTypes.find(static_cast<char>(h[1])) != std::string_view::npos &&
           kSpace.find(static_cast<char>(h[2])) != std::string_view::npos;
}

bool IsBmp(std::span<const std::uint8_t> h) {
    if (!StartsWith(h, "BM") || h.size() < 18) return false;
    const std::uint32_t infoSize = Le32(h, 14);
    return infoSize == 12 || infoSize == 40 || infoSize == 52 || infoSize == 56 || infoSize == 64 ||
           infoSize == 108 || infoSize == 124;
}

// PCX has only a weak signature: a manufacturer byte, a known version, RLE
// encoding and a plausible bit depth.
bool IsPcx(std::span<const std::uint8_t> h) {
    return h.size() >= 4 && h[0] == 0x0A && (h[1] == 0 || (h[1] >= 2 && h[1] <= 5)) && h[2] == 1 &&
           (h[3] == 1 || h[3] == 2 || h[3] == 4 || h[3] == 8);
}

std::optional<PictureFormat> StrongSignature(std::span<const std::uint8_t> h) {
    if (StartsWith(h, "\xFF\xD8\xFF")) return PictureFormat::Jpeg;
    if (StartsWith(h, "\x89PNG\r\n\x1A\n")) return PictureFormat::Png;
    if (StartsWith(h, "GIF87a") || StartsWith(h, "GIF89a")) return PictureFormat::Gif;
    if (StartsWith(h, std::string_view("\0\0\0\x0CjP  \r\n\x87\n", 12)) || StartsWith(h, "\xFF\x4F\xFF\x51"))
        return PictureFormat::Jpeg2000;
    if (IsNetpbm(h)) return PictureFormat::Netpbm;
    if (IsBmp(h)) return PictureFormat::Bmp;
    if (StartsWith(h, std::string_view("8BPS\0\x01", 6)) || StartsWith(h, std::string_view("8BPS\0\x02", 6)))
        return PictureFormat::Psd;
    if (StartsWith(h, "\xD7\xCD\xC6\x9A")) return PictureFormat::Wmf;  // placeable metafile
    if (StartsWith(h, "RIFF") && StartsWith(h, "WEBP", 8)) return PictureFormat::WebP;
    // A bare JPEG XL code stream, or one in its ISO media container.
    if (StartsWith(h, "\xFF\x0A") || StartsWith(h, std::string_view("\0\0\0\x0CJXL \r\n\x87\n", 12)))
        return PictureFormat::JpegXl;
    if (IsHeif(h)) return PictureFormat::Heif;
    return std::nullopt;
}

std::optional<PictureFormat> FormatOfExtension(std::string_view ext) {
    if (IsCameraRawExtension(ext)) return PictureFormat::CameraRaw;
    if (OneOf(ext, {".tga", ".targa", ".vda", ".icb", ".vst", ".pix"})) return PictureFormat::Targa;
    if (ext == ".wbmp") return PictureFormat::Wbmp;
    if (ext == ".wmf") return PictureFormat::Wmf;
    return std::nullopt;
}

}  // namespace

std::vector<PictureFormat> CandidateFormats(std::span<const std::uint8_t> head,
                                            std::string_view lowerCaseExtension) {
    if (auto format = StrongSignature(head)) return {*format};
    const bool rawExtension = IsCameraRawExtension(lowerCaseExtension);
    // Most camera raw files are TIFF inside; their first directory often holds
    // only a preview, so LibRaw has the first word when the name says raw.
    if (IsTiff(head)) {
        if (rawExtension) return {PictureFormat::CameraRaw, PictureFormat::Tiff};
        return {PictureFormat::Tiff};
    }
    if (IsCameraRawSignature(head)) return {PictureFormat::CameraRaw};

    std::vector<PictureFormat> candidates;
    if (auto format = FormatOfExtension(lowerCaseExtension)) candidates.push_back(*format);
    if (IsPcx(head)) candidates.push_back(PictureFormat::Pcx);
    return candidates;
}

std::optional<Size> DeclaredSize(PictureFormat format, std::span<const std::uint8_t> h) {
    switch (format) {
        case PictureFormat::Bmp:
            if (h.size() < 26) return std::nullopt;
            if (Le32(h, 14) == 12) return Size{Le16(h, 18), Le16(h, 20)};
            {
                const auto height = static_cast<std::int32_t>(Le32(h, 22));  // negative: top-down rows
                const std::uint32_t absHeight =
                    height < 0 ? 0u - static_cast<std::uint32_t>(height) : static_cast<std::uint32_t>(height);
                return Size{Le32(h, 18), absHeight};
            }
        case PictureFormat::Pcx:
            if (h.size() < 12 || Le16(h, 8) < Le16(h, 4) || Le16(h, 10) < Le16(h, 6)) return std::nullopt;
            return Size{Le16(h, 8) - Le16(h, 4) + 1, Le16(h, 10) - Le16(h, 6) + 1};
        case PictureFormat::Targa:
            if (h.size() < 18) return std::nullopt;
            return Size{Le16(h, 12), Le16(h, 14)};
        case PictureFormat::Psd:
            if (h.size() < 22) return std::nullopt;
            return Size{Be32(h, 18), Be32(h, 14)};
        case PictureFormat::Wbmp:
            if (const auto header = ReadWbmpHeader(h)) return header->size;
            return std::nullopt;
        default: return std::nullopt;
    }
}

}  // namespace qm::decoding
