#pragma once

#include <string>
#include <string_view>

#include "vault/verifier.h"

namespace qm {

// A short secret (a recovery key, key strings) sealed under a password, as
// one line of text:
//
//   $sealed$v=1$m=<KiB>,t=<passes>,p=1$<salt>$<box>
//
// The sealing key is Argon2id (libsodium, version 1.3) of the password's
// bytes with the 16-byte salt, at the cost the line names; box is the
// 24-byte nonce followed by XChaCha20-Poly1305 of the secret, padded
// (ISO/IEC 7816-4) to a multiple of 256 bytes, with everything before the
// box as associated data. Salt and box are Base64 without padding. A wrong
// password and a changed line fail alike, and nothing in the line tells
// the secret's length within its 256 bytes.
std::string SealSecret(std::string_view secret, std::string_view password, const VerifierHashCost& cost);

bool IsSealedSecret(std::string_view text);

// True when password opens sealed; secret then holds what was sealed (its
// former content is wiped). False for another password or a damaged line.
// Raises Error when the memory the line asks for cannot be had.
bool UnsealSecret(std::string_view sealed, std::string_view password, std::string& secret);

}  // namespace qm
