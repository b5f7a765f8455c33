#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "crypto/container.h"
#include "vault/progress.h"

namespace qm {

// Something wrong that a check of the vault found. The check only reports:
// it never deletes or repairs anything.
struct VaultFinding {
    enum class Kind {
        DamagedPair,             // a pair whose record or thumbnail does not read back sound
        ThumbnailWithoutRecord,  // half a pair: never listed
        RecordWithoutThumbnail,  // half a pair: never listed, its picture unreachable
        TemporaryFile,           // left by a write that never completed
    };
    Kind kind;
    std::string path;    // the file concerned (the thumbnail file of a pair)
    std::string detail;  // what is wrong, for a person to read
};

struct VaultCheckReport {
    std::size_t pairsChecked = 0;
    std::vector<VaultFinding> findings;
    bool cancelled = false;
};

// Decrypts every pair in every folder below vaultRoot (the root included;
// symbolic links are not followed): each record must be long enough for its
// header, its header's SourceSize must match the record's length, the whole
// record must read, and its thumbnail must be a picture 100 pixels high (or
// empty for a picture that did not decode, at 0 x 0). Reports split pairs and
// files left behind by an interrupted write.
// Progress counts pairs.
VaultCheckReport CheckVault(Container& container, const std::string& vaultRoot,
                            const ProgressFn& progress = {});

}  // namespace qm
