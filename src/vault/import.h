#pragma once

#include <string>
#include <vector>

#include "vault/progress.h"

namespace qm {

class Vault;
class VaultKey;

struct ImportOptions {
    // Imports a file even when its target folder holds a picture of the same
    // bytes (and name) already. Without it such a file is left out and
    // counted in the result's duplicates (see DuplicateFinder).
    bool allowDuplicates = false;
};

// Imports each file of files, in order, into the vault folder destFolder
// (made, with its parents, as a hidden vault folder first if need be). The
// system time T is read once; file i becomes the pair stamp + ".tmb" and
// ".dat" with stamp T + i, or the next stamp after it that is free in the
// folder: nothing is ever replaced, and the stamps of one import increase.
// The thumbnail file goes into place before the record file.
//
// A file that does not decode as a picture is imported all the same, at
// 0 x 0 with an empty thumbnail, and listed among the warnings. A file that
// cannot be opened or read (gone, a FIFO, a folder, unreadable) is left out
// and listed among the failures; the import goes on with the rest. A vault
// file that cannot be written (a full disk) stops the import with an error
// naming it; the pictures before it stay imported and nothing of the one in
// hand is left behind. Files that a cut-off run of the same import brought
// in already are skipped (see interrupted_import.h).
//
// The thumbnails are made by worker threads (one per processor, up to four),
// up to eight pictures each ahead; everything that changes the disk stays on
// the calling thread, in list order. The records of pictures i and i + 1 are
// encrypted together (two chains at once); the second one's ciphertext waits
// in memory (up to 64 MiB; a larger picture is encrypted alone) and reaches
// the disk only at its turn, after progress has been told of it, so a
// cancelled import or a full disk leaves nothing of it behind.
//
// A file whose picture destFolder holds already is left out, unless the
// options allow duplicates; the result counts them apart from its total.
OperationResult ImportImages(Vault& vault, const VaultKey& key, const std::vector<std::string>& files,
                             const std::string& destFolder, const ProgressFn& progress = {},
                             const ImportOptions& options = {});

// Imports every importable file of the folder tree at sourceFolder
// (RecursiveGetImages) below the vault folder destBase, recreating the
// folders that lead to them as hidden vault folders: the chosen folder's own
// name becomes the first level (see RelativeFolder). Folders are created
// first, for all files; then the system time is read once and file i of the
// list gets stamp T + i (or the next free one), as ImportImages does. A tree
// without importable files creates nothing. The other files of the tree are
// counted in the result's notPictures; duplicates are left out as
// ImportImages leaves them out, each against its own target folder.
OperationResult ImportFolder(Vault& vault, const VaultKey& key, const std::string& sourceFolder,
                             const std::string& destBase, const ProgressFn& progress = {},
                             const ImportOptions& options = {});

}  // namespace qm
