#pragma once

// Camera raw files through LibRaw (its thread-safe build).

#include <optional>

#include "decoder/picture_loader.h"

namespace qm::decoding {

// Develops a raw file into 8-bit RGB, at half size when the target allows.
// The dimensions are LibRaw's output size, not rotated; the camera's
// orientation comes back as the picture's orientation.
std::optional<LoadedPicture> LoadCameraRaw(const PictureInput& input, const LoadTarget& target);

}  // namespace qm::decoding
