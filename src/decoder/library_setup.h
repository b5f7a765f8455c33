#pragma once

namespace qm::decoding {

// Initialize() and tells whether libvips started; when it did not, no
// picture decodes.
bool LibrariesReady();

}  // namespace qm::decoding
