#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm::app {

// Overwrites a string that held a password before it is let go.
inline void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

// Overwrites decrypted bytes before they are let go.
inline void Wipe(std::vector<std::uint8_t>& bytes) {
    volatile std::uint8_t* p = bytes.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) p[i] = 0;
    bytes.clear();
}

}  // namespace qm::app
