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
// a classic line compared whole. An empty or damaged line matches nothing.
bool VerifierMatches(std::string_view line, std::string_view verifierText);

// The stored verifier, dataDir + "/userdata.dat": one line and CR LF, either
// the Argon2id hash of the verifier text, or (the classic form, which older
// versions read and which is the key itself) the verifier text.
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

private:
    void StoreLine(std::string_view line) const;

    std::string path_;
    std::string phrase_;
};

}  // namespace qm
