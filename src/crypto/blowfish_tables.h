#pragma once

#include <cstdint>

namespace qm {

// Blowfish's published starting values (the digits of pi), copied into every
// key schedule.
extern const std::uint32_t kBlowfishInitialP[18];
extern const std::uint32_t kBlowfishInitialS[4][256];

}  // namespace qm
