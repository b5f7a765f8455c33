#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace qm {

// Told how far a picture operation has come: done of total pictures. It is
// called before the first picture and after each one; returning false asks
// the operation to stop after the picture in hand, keeping what it has done.
using ProgressFn = std::function<bool(std::size_t done, std::size_t total)>;

// A file an operation could not handle, and why: "No space left on device",
// "the record is damaged: ...".
struct Problem {
    std::string path;
    std::string reason;
};

// How a picture operation ended when it raised no error. Operations go on
// past a picture they cannot handle and list it here.
struct OperationResult {
    std::size_t done = 0;           // pictures fully handled
    std::size_t total = 0;          // pictures the operation was given
    std::size_t skipped = 0;        // left out on purpose (already imported by a cut-off run)
    std::size_t duplicates = 0;     // left out: the same bytes are in the target folder already
    std::size_t notPictures = 0;    // files of an imported folder that are no pictures, left alone
    std::size_t renamed = 0;        // written under a new name, since theirs was taken
    bool cancelled = false;         // stopped early because the progress callback asked
    std::vector<Problem> failures;  // not handled
    std::vector<Problem> warnings;  // handled, with something to say (a file that is no picture)
};

}  // namespace qm
