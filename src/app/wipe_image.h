#pragma once

#include <QImage>

#include "platform/secure_memory.h"

namespace qm::app {

// Overwrites a decrypted picture's pixels and lets the image go. An image
// shared with another holder is only let go (bits() would copy it first);
// the last holder wipes it.
inline void WipeImage(QImage& image) {
    if (!image.isNull() && image.isDetached()) platform::SecureFill(image.bits(), 0, image.sizeInBytes());
    image = QImage();
}

}  // namespace qm::app
