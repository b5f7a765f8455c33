#pragma once

#include <string>
#include <vector>

#include "crypto/container.h"
#include "vault/progress.h"

namespace qm {

// Imports each file of files, in order, into the vault folder destFolder
// (created with its parents and hidden first, if need be). The system time T
// is read once; file i becomes the pair stamp(T + i) + ".tmb" and ".dat",
// the thumbnail file written before the record file, each crash-safely.
//
// A file that does not decode as a picture is imported all the same, at
// 0 x 0 with an empty thumbnail. A file that cannot be opened for reading
// stops the import before anything is written for it, with an FileOpenError
// naming it; the files before it stay imported. While picture i is encrypted
// and written, the thumbnail of picture i + 1 is made on a second thread.
OperationResult ImportImages(Container& container, const std::vector<std::string>& files,
                             const std::string& destFolder, const ProgressFn& progress = {});

// Imports every importable file of the folder tree at sourceFolder
// (RecursiveGetImages) below the vault folder destBase, recreating the
// folders that lead to them as hidden vault folders: the chosen folder's own
// name becomes the first level (see RelativeFolder). Folders are created
// first, for all files; then the system time is read once and file i of the
// list gets stamp(T + i), as ImportImages does. A tree without importable
// files creates nothing.
OperationResult ImportFolder(Container& container, const std::string& sourceFolder,
                             const std::string& destBase, const ProgressFn& progress = {});

}  // namespace qm
