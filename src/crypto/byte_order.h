#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qm {

// Big-endian loads and stores: Blowfish's halves and SHA-512's words.

inline std::uint32_t LoadBig32(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline void StoreBig32(std::uint8_t* p, std::uint32_t v) {
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

inline std::uint64_t LoadBig64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

inline void StoreBig64(std::uint8_t* p, std::uint64_t v) {
    v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

// Little-endian loads and stores: the numbers in the vault's own files.

template <typename Unsigned>
Unsigned LoadLittle(const std::uint8_t* p) {
    Unsigned v = 0;
    for (std::size_t i = 0; i < sizeof v; ++i) v |= static_cast<Unsigned>(p[i]) << (8 * i);
    return v;
}

template <typename Unsigned>
void StoreLittle(std::uint8_t* p, Unsigned v) {
    for (std::size_t i = 0; i < sizeof v; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace qm
