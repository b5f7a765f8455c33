#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qm::platform {

// memset that the optimiser may not drop although the memory is dead
// afterwards: key material, digests and plaintext are burnt with it.
inline void SecureFill(void* target, unsigned char value, std::size_t count) {
    if (count == 0) return;
    std::memset(target, value, count);
    __asm__ __volatile__("" : : "r"(target) : "memory");
}

// Overwrites a secret (a password, a key, decrypted bytes) with zeros and
// empties it.
inline void SecureWipe(std::string& secret) {
    SecureFill(secret.data(), 0, secret.size());
    secret.clear();
}

inline void SecureWipe(std::vector<std::uint8_t>& secret) {
    SecureFill(secret.data(), 0, secret.size());
    secret.clear();
}

// Wipes decrypted bytes however the scope ends.
class WipedOnExit {
public:
    explicit WipedOnExit(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    ~WipedOnExit() { SecureWipe(bytes_); }
    WipedOnExit(const WipedOnExit&) = delete;
    WipedOnExit& operator=(const WipedOnExit&) = delete;

private:
    std::vector<std::uint8_t>& bytes_;
};

}  // namespace qm::platform
