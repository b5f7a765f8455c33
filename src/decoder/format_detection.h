#pragma once

// Which decoder reads a picture: chosen from its first bytes, and from its
// extension only where a format has no signature (Targa, WBMP, metafiles
// without the placeable header, camera raw files that look like TIFF).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "decoder/decoding.h"

namespace qm::decoding {

enum class PictureFormat {
    Jpeg,
    Png,
    Gif,
    Tiff,
    Jpeg2000,
    Netpbm,  // PBM, PGM, PPM, PFM
    Bmp,
    Pcx,
    Psd,
    Targa,
    Wbmp,
    Wmf,
    CameraRaw,
    Heif,  // HEIC and AVIF: HEVC or AV1 pictures in the HEIF container
    WebP,
    JpegXl,
};

// How many leading bytes the detection and the header checks look at.
inline constexpr std::size_t kHeadSize = 64;

// The decoders worth trying, most likely first; empty when the picture is of
// no format the program reads.
std::vector<PictureFormat> CandidateFormats(std::span<const std::uint8_t> head,
                                            std::string_view lowerCaseExtension);

// The dimensions a picture's header declares, for the raster formats that are
// decoded whole in one go (through ImageMagick), so that an oversized one is
// refused before anything is allocated. nullopt when the header is unreadable,
// and for the other formats.
std::optional<Size> DeclaredSize(PictureFormat format, std::span<const std::uint8_t> head);

}  // namespace qm::decoding
