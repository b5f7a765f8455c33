#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm {

// A strong vault's recovery key: 24 characters drawn at random from 32 that
// cannot be taken for one another (no 0, 1, I or O), 120 bits, written in
// six groups of four with dashes ("7KQM-..."). Every record and thumbnail
// is keyed with its verifier text, computed as a password's would be, so
// the key opens every picture where any password of the format is asked
// for. The password only unseals it (verifier.h).
inline constexpr std::size_t kRecoveryKeyGroups = 6;
inline constexpr std::size_t kRecoveryKeyGroupLength = 4;

// A fresh recovery key from the system's random source.
std::string NewRecoveryKey();

// The recovery key a person typed, in its written form: letters in either
// case, with or without the dashes, spaces anywhere. Nothing when the text
// cannot be a recovery key (wrong length, a character outside the alphabet).
std::optional<std::string> NormalizedRecoveryKey(std::string_view typed);

}  // namespace qm
