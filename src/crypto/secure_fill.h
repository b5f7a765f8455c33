#pragma once

#include <cstddef>
#include <cstring>

namespace qm {

// memset that the optimiser may not drop although the memory is dead
// afterwards: key material, digests and plaintext are burnt with it.
inline void SecureFill(void* target, unsigned char value, std::size_t count)
{
    if (count == 0)
        return;
    std::memset(target, value, count);
    __asm__ __volatile__("" : : "r"(target) : "memory");
}

}  // namespace qm
