#pragma once

namespace qm::imaging {

// Initialize() and tells whether libvips started; when it did not, no
// picture decodes.
bool LibrariesReady();

}  // namespace qm::imaging
