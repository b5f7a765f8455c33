#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The pass phrase the verifier is keyed with, unless the settings name another.
inline constexpr const char* kDefaultVerifierPhrase = "amber lattice quiet river";

// The verifier text of a password: Blowfish keyed from the phrase (SHA-512),
// the password encrypted in 8-bit feedback from E(0), as Base64. It is the
// key string of every record and thumbnail, so it is kept only in memory
// (VaultKey) and, on disk, only as its hash.
std::string GetEncryptedText(const std::string& password, const std::string& phrase);

// What one Argon2id hash of a verifier text costs: passes over the memory,
// and the memory in bytes.
struct VerifierHashCost {
    unsigned long long passes;
    std::size_t memory;
};

// About 0.4 s per check on the 2-core machine we build on (verifier_bench
// measures it): little for the one check of a start, much for a guesser.
inline constexpr VerifierHashCost kVerifierHashCost{3, std::size_t{128} << 20};
// The least the hash takes. For tests only, which unlock many times over.
inline constexpr VerifierHashCost kCheapestVerifierHashCost{1, 8192};

// The hashed form of a verifier file's line: libsodium's Argon2id string
// ("$argon2id$v=19$m=...,t=...,p=1$salt$hash") of the verifier text, with a
// fresh random salt. Raises Error when the memory cannot be had.
std::string HashVerifierText(std::string_view verifierText, const VerifierHashCost& cost);

// True when a verifier file's line is in the hashed form; otherwise it is a
// classic line, the verifier text itself (Base64, which never holds "$").
bool IsHashedVerifier(std::string_view line);

// True when verifierText is what the line stands for: the hash is checked,
// a classic line compared whole. An empty or damaged line, or a sealed
// one, matches nothing.
bool VerifierMatches(std::string_view line, std::string_view verifierText);

// The three forms of a verifier file's line. Classic: the key itself (the
// verifier text of the password). Hashed: its Argon2id hash; the pictures
// are keyed with the password's verifier text in both. Sealed (a strong
// vault): the pictures are keyed with the verifier text of a random
// recovery key, which the line holds sealed under the password.
enum class VerifierForm {
    Classic,
    Hashed,
    Sealed
};
VerifierForm FormOfVerifier(std::string_view line);

// The sealed form: the recovery key sealed under the password (see
// sealed_secret.h), then "$" and the Base64 (no padding) of a 16-byte
// BLAKE2b digest of the recovery key. The digest lets a typed recovery key
// be checked; from a random 120-bit key it tells nothing, and nothing at
// all of the password.
std::string SealedVerifierLine(std::string_view recoveryKey, std::string_view password,
                               const VerifierHashCost& cost);
// True when password opens a sealed line; recoveryKey then holds the key.
// Raises Error when the memory the line asks for cannot be had.
bool UnsealVerifier(std::string_view line, std::string_view password, std::string& recoveryKey);
// True when recoveryKey (in its written form) is the one a sealed line holds.
bool RecoveryKeyMatches(std::string_view line, std::string_view recoveryKey);

// The stored verifier, dataDir + "/userdata.dat": one line and CR LF, in
// one of the forms above.
class PasswordVerifier {
public:
    PasswordVerifier(std::string dataDir, std::string phrase);

    const std::string& FilePath() const { return path_; }
    std::string EncryptedText(const std::string& password) const;

    // True when the file has a first line; line then holds it. A missing
    // file or one with no line gives false. Raises FileOpenError ("Cannot open
    // file "%s". %s") when the file exists but cannot be read.
    bool GetUserPassword(std::string& line) const;

    // Writes the hashed form for password (crash-safely, 0600) and returns
    // its verifier text, the new key. Raises FileCreateError ("Cannot create
    // file "%s". %s") when the file cannot be written.
    std::string SetUserPassword(const std::string& password,
                                const VerifierHashCost& cost = kVerifierHashCost) const;

    // Writes a verifier text computed before, hashed or (classic) as it is;
    // crash-safely, 0600. Raises as SetUserPassword does.
    void Store(std::string_view verifierText, bool classic, const VerifierHashCost& cost) const;
    // Writes line (in any form) and CR LF, crash-safely, 0600.
    void StoreLine(std::string_view line) const;

private:
    std::string path_;
    std::string phrase_;
};

}  // namespace qm
