#pragma once

#include <string>
#include <string_view>

namespace qm {

// The pass phrase the verifier is keyed with, unless the settings name another.
inline constexpr const char* kDefaultVerifierPhrase = "amber lattice quiet river";

// The verifier text of a password: Blowfish keyed from the phrase (SHA-512),
// the password encrypted in 8-bit feedback from E(0), as Base64.
std::string GetEncryptedText(const std::string& password, const std::string& phrase);

// The stored verifier, dataDir + "/userdata.dat".
class PasswordVerifier {
public:
    PasswordVerifier(std::string dataDir, std::string phrase);

    const std::string& FilePath() const { return path_; }
    std::string EncryptedText(const std::string& password) const;

    // True when the file has a first line; userKey then holds it. A missing
    // file or one with no line gives false. Raises FileOpenError ("Cannot open
    // file "%s". %s") when the file exists but cannot be read.
    bool GetUserPassword(std::string& userKey) const;

    // Writes the verifier text of password + CR LF (crash-safely, 0600) and
    // returns that text, the new UserKey. Raises FileCreateError ("Cannot
    // create file "%s". %s") when the file cannot be written.
    std::string SetUserPassword(const std::string& password) const;

    // Writes a verifier text computed before (crash-safely, 0600).
    void StoreKey(std::string_view verifierText) const;

private:
    std::string path_;
    std::string phrase_;
};

}  // namespace qm
