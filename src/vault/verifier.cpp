#include "vault/verifier.h"

#include <sodium.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include "crypto/blowfish.h"
#include "crypto/sha512.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/layout.h"
#include "vault/sealed_secret.h"

namespace qm {

namespace {

// A first line longer than this is no verifier of ours; it is read no
// further, which also bounds what a hand-edited file makes us hold.
constexpr std::size_t kLongestLine = 4096;

void RequireSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw Error("The password hashing library could not be started");
}

// The text of the file's first line: its bytes up to the first CR, LF or NUL.
// False when the file holds no line at all (no bytes, or a NUL first). The
// line may be the key itself (the classic form): it is read into room made
// beforehand, so no copy is left behind by growing, and the buffer is wiped.
bool ReadFirstLine(FileStream& file, std::string& line) {
    line.clear();
    line.reserve(kLongestLine);
    bool anyText = false;
    char buffer[512];
    const auto done = [&](bool result) {
        platform::SecureFill(buffer, 0, sizeof buffer);
        return result;
    };
    for (;;) {
        const std::int64_t n = file.Read(buffer, sizeof buffer);
        if (n <= 0) return done(anyText);
        for (std::int64_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            if (c == '\0') return done(anyText);  // a NUL ends the text
            anyText = true;
            if (c == '\r' || c == '\n' || line.size() == kLongestLine) return done(true);
            line += c;
        }
    }
}

// libsodium answers a check that could not have its memory as it answers a
// wrong password. Mapping the memory the hash names (untouched) fails the
// same way, and tells the two apart.
bool MemoryOfHashAvailable(const char* hash) {
    unsigned version = 0, kib = 0, passes = 0, lanes = 0;
    if (std::sscanf(hash, "$argon2id$v=%u$m=%u,t=%u,p=%u$", &version, &kib, &passes, &lanes) != 4)
        return true;
    const std::size_t size = std::size_t{kib} * 1024;
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return false;
    ::munmap(memory, size);
    return true;
}

}  // namespace

std::string GetEncryptedText(const std::string& password, const std::string& phrase) {
    Blowfish cipher;
    cipher.SetKeyFromPhrase<Sha512>(phrase);
    std::string text = cipher.EncryptText(password);
    cipher.Wipe();
    return text;
}

std::string HashVerifierText(std::string_view verifierText, const VerifierHashCost& cost) {
    RequireSodium();
    char hash[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(hash, verifierText.data(), verifierText.size(), cost.passes, cost.memory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw Error("There is not enough memory to hash the password");
    }
    return hash;
}

bool IsHashedVerifier(std::string_view line) {
    return line.starts_with(crypto_pwhash_argon2id_STRPREFIX);
}

bool VerifierMatches(std::string_view line, std::string_view verifierText) {
    if (line.empty() || verifierText.empty()) return false;
    if (FormOfVerifier(line) == VerifierForm::Sealed) return false;
    if (IsHashedVerifier(line)) {
        if (line.size() >= crypto_pwhash_STRBYTES) return false;
        RequireSodium();
        char hash[crypto_pwhash_STRBYTES] = {};
        std::copy(line.begin(), line.end(), hash);
        if (crypto_pwhash_str_verify(hash, verifierText.data(), verifierText.size()) == 0) return true;
        if (!MemoryOfHashAvailable(hash)) throw Error("There is not enough memory to check the password");
        return false;
    }
    return line.size() == verifierText.size() &&
           sodium_memcmp(line.data(), verifierText.data(), line.size()) == 0;
}

VerifierForm FormOfVerifier(std::string_view line) {
    if (IsSealedSecret(line)) return VerifierForm::Sealed;
    return IsHashedVerifier(line) ? VerifierForm::Hashed : VerifierForm::Classic;
}

namespace {

std::string RecoveryKeyDigest(std::string_view recoveryKey) {
    RequireSodium();
    unsigned char digest[16];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(recoveryKey.data()),
                       recoveryKey.size(), nullptr, 0);
    char text[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    return text;
}

// A sealed line's seal and its digest of the recovery key.
std::pair<std::string_view, std::string_view> SplitSealedLine(std::string_view line) {
    const std::size_t dollar = line.rfind('$');
    if (!IsSealedSecret(line) || dollar == std::string_view::npos) return {};
    return {line.substr(0, dollar), line.substr(dollar + 1)};
}

}  // namespace

std::string SealedVerifierLine(std::string_view recoveryKey, std::string_view password,
                               const VerifierHashCost& cost) {
    return SealSecret(recoveryKey, password, cost) + "$" + RecoveryKeyDigest(recoveryKey);
}

bool UnsealVerifier(std::string_view line, std::string_view password, std::string& recoveryKey) {
    const auto [seal, digest] = SplitSealedLine(line);
    if (seal.empty() || password.empty()) return false;
    return UnsealSecret(seal, password, recoveryKey);
}

bool RecoveryKeyMatches(std::string_view line, std::string_view recoveryKey) {
    const auto [seal, digest] = SplitSealedLine(line);
    if (seal.empty()) return false;
    const std::string expected = RecoveryKeyDigest(recoveryKey);
    return digest.size() == expected.size() &&
           sodium_memcmp(digest.data(), expected.data(), digest.size()) == 0;
}

PasswordVerifier::PasswordVerifier(std::string dataDir, std::string phrase)
    : path_(VerifierFilePath(dataDir)), phrase_(std::move(phrase)) {}

std::string PasswordVerifier::EncryptedText(const std::string& password) const {
    return GetEncryptedText(password, phrase_);
}

bool PasswordVerifier::GetUserPassword(std::string& line) const {
    if (!platform::FileExists(path_)) return false;
    FileStream file(path_, FileStream::Mode::OpenRead);
    std::string first;
    if (!ReadFirstLine(file, first)) {
        platform::SecureWipe(first);
        return false;
    }
    platform::SecureWipe(line);
    line = std::move(first);
    return true;
}

std::string PasswordVerifier::SetUserPassword(const std::string& password,
                                              const VerifierHashCost& cost) const {
    std::string text = EncryptedText(password);
    try {
        Store(text, false, cost);
    } catch (...) {
        platform::SecureWipe(text);
        throw;
    }
    return text;
}

void PasswordVerifier::Store(std::string_view verifierText, bool classic,
                             const VerifierHashCost& cost) const {
    if (classic)
        StoreLine(verifierText);
    else
        StoreLine(HashVerifierText(verifierText, cost));
}

void PasswordVerifier::StoreLine(std::string_view line) const {
    std::string content;
    content.reserve(line.size() + 2);
    content.append(line);
    content += "\r\n";
    try {
        FileStream file(path_, FileStream::Mode::Create);
        file.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
        file.Commit();
    } catch (...) {
        platform::SecureWipe(content);
        throw;
    }
    platform::SecureWipe(content);
}

}  // namespace qm
