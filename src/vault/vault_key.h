#pragma once

#include <string_view>

#include "platform/locked_memory.h"

namespace qm {

// The key string of a vault's files (the verifier text of its password),
// which every record and thumbnail container mixes into its key. Held in
// locked memory that stays out of core dumps and is wiped when it goes.
class VaultKey {
public:
    explicit VaultKey(std::string_view text) : text_(text) {}

    std::string_view Text() const { return text_.View(); }

private:
    platform::LockedString text_;
};

}  // namespace qm
