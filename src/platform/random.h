#pragma once

#include <cstddef>

namespace qm::platform {

// Fills buffer with count bytes from the operating system's CSPRNG
// (getrandom). Salts and IVs come from here. Raises Error if the
// system cannot deliver.
void RandomBytes(void* buffer, std::size_t count);

}  // namespace qm::platform
