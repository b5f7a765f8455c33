#pragma once

#include <cstddef>
#include <functional>

namespace qm {

// Told how far a picture operation has come: done of total pictures. It is
// called before the first picture and after each one; returning false asks
// the operation to stop after the picture in hand, keeping what it has done.
using ProgressFn = std::function<bool(std::size_t done, std::size_t total)>;

// How a picture operation ended when it raised no error.
struct OperationResult {
    std::size_t done = 0;    // pictures fully handled
    std::size_t total = 0;   // pictures the operation was given
    bool cancelled = false;  // stopped early because the progress callback asked
};

}  // namespace qm
