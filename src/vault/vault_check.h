#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vault/progress.h"

namespace qm {

class Vault;
class VaultKey;

// Something wrong that a check of the vault found.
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
    std::string repair;  // what --repair did about it; empty when nothing
};

struct VaultCheckOptions {
    // Also decrypt every record whole and decode every thumbnail and picture:
    // the format has no checksum, so this is the only way to find bit rot.
    bool deep = false;
    // Put right what can be put right without losing anything: remove
    // leftovers and half pairs made of a thumbnail alone, and give a record
    // without a thumbnail a thumbnail again, so its picture is listed.
    // Damaged pairs are only reported: they may still hold a picture.
    bool repair = false;
};

struct VaultCheckReport {
    std::size_t pairsChecked = 0;
    std::vector<VaultFinding> findings;
    bool cancelled = false;
};

// Checks every pair in every folder below the vault's root (the root
// included; symbolic links are not followed), in bounded memory: each record
// must be long enough for its header and hold the bytes its header states,
// and its thumbnail must be a plausible JPEG (empty for a picture that did
// not decode, at 0 x 0). Reports split pairs and files left behind by an
// interrupted write. Needs the vault opened for writing, so that no other
// program is half-way through an operation. Progress counts pairs.
VaultCheckReport CheckVault(Vault& vault, const VaultKey& key, const VaultCheckOptions& options = {},
                            const ProgressFn& progress = {});

}  // namespace qm
