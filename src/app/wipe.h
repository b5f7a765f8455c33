#pragma once

#include <string>

namespace qm::app {

// Overwrites a string that held a password before it is let go.
inline void Wipe(std::string& text) {
    volatile char* p = text.data();
    for (std::size_t i = 0; i < text.size(); ++i) p[i] = 0;
    text.clear();
}

}  // namespace qm::app
