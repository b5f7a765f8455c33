#pragma once

#include <string>
#include <string_view>

#include "vault/progress.h"

namespace qm {

// How a finished operation went, in the words the window's status line and
// the command-line tool both use: "Exported 120 pictures (60 under a new
// name)", "Imported 5 pictures; 2 files skipped (not pictures); 3 already
// in this folder", "Deleted 3 of 4 pictures". pastTense is the verb as it
// follows the count ("imported").
std::string DoneSummary(const OperationResult& result, std::string_view pastTense);

}  // namespace qm
