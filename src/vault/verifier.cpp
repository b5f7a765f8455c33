#include "vault/verifier.h"

#include <cstring>
#include <utility>

#include "crypto/blowfish.h"
#include "crypto/sha512.h"
#include "platform/filesystem.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/layout.h"

namespace qm {

namespace {

// The text of the file's first line: its bytes up to the first CR, LF or NUL.
// False when the file holds no line at all (no bytes, or a NUL first).
bool ReadFirstLine(FileStream& file, std::string& line) {
    line.clear();
    bool anyText = false;
    char buffer[4096];
    for (;;) {
        std::int64_t n = file.Read(buffer, sizeof buffer);
        if (n <= 0) return anyText;
        for (std::int64_t i = 0; i < n; ++i) {
            char c = buffer[i];
            if (c == '\0') return anyText;  // a NUL ends the text
            anyText = true;
            if (c == '\r' || c == '\n') return true;
            line += c;
        }
    }
}

}  // namespace

std::string GetEncryptedText(const std::string& password, const std::string& phrase) {
    Blowfish cipher;
    cipher.SetKeyFromPhrase<Sha512>(phrase);
    std::string text = cipher.EncryptText(password);
    cipher.Wipe();
    return text;
}

PasswordVerifier::PasswordVerifier(std::string dataDir, std::string phrase)
    : path_(VerifierFilePath(dataDir)), phrase_(std::move(phrase)) {}

std::string PasswordVerifier::EncryptedText(const std::string& password) const {
    return GetEncryptedText(password, phrase_);
}

bool PasswordVerifier::GetUserPassword(std::string& userKey) const {
    if (!platform::FileExists(path_)) return false;
    FileStream file(path_, FileStream::Mode::OpenRead);
    std::string line;
    if (!ReadFirstLine(file, line)) return false;
    userKey = std::move(line);
    return true;
}

std::string PasswordVerifier::SetUserPassword(const std::string& password) const {
    std::string text = EncryptedText(password);
    StoreKey(text);
    return text;
}

void PasswordVerifier::StoreKey(std::string_view verifierText) const {
    std::string content = std::string(verifierText) + "\r\n";
    FileStream file(path_, FileStream::Mode::Create);
    file.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    file.Commit();
    platform::SecureWipe(content);
}

}  // namespace qm
