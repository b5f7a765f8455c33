#include "vault/vault_session.h"

#include <sys/stat.h>

#include <utility>

#include "crypto/container.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "vault/layout.h"
#include "vault/record.h"
#include "vault/settings.h"
#include "vault/verifier.h"

namespace qm {
namespace {

bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The first thumbnail below folder that holds a picture (a thumbnail of a
// picture that did not decode is empty and tells nothing).
std::optional<std::string> FirstThumbnail(const std::string& folder) {
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        if (!entry.isRegular || entry.name.front() == '.' || !EndsWith(entry.name, kThumbnailExt)) continue;
        const std::string path = platform::JoinPath(folder, entry.name);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && st.st_size > Container::HeaderSize + 2) return path;
    }
    for (const std::string& name : platform::ListSubfolders(folder)) {
        if (auto found = FirstThumbnail(platform::JoinPath(folder, name))) return found;
    }
    return std::nullopt;
}

}  // namespace

const char* const VaultSession::kPasswordDoesNotOpenPictures =
    "This password does not open the pictures already in the vault.";

bool KeyOpensThePictures(const std::string& root, const VaultKey& key) {
    const std::optional<std::string> thumbnail = FirstThumbnail(root);
    if (!thumbnail) return true;
    Container container{std::string(key.Text())};
    std::vector<std::uint8_t> start = container.DecryptFilePrefix(*thumbnail, Container::HeaderSize + 8);
    const bool jpeg = start.size() >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
    platform::SecureWipe(start);
    return jpeg;
}

VaultSession::VaultSession(std::string dataDir)
    : dataDir_(platform::WithoutTrailingSlash(std::move(dataDir))) {}

VaultSession::~VaultSession() = default;

void VaultSession::Open(Vault::Access access) {
    vault_.reset();
    vault_.emplace(Vault::Open(dataDir_, access));
}

Vault& VaultSession::vault() {
    if (!vault_) throw Error("The vault is not open");
    return *vault_;
}

std::string VaultSession::VerifierPhrase() const {
    return ReadSettings(SettingsFilePath(dataDir_)).verifierPhrase;
}

bool VaultSession::HasPassword() const {
    std::string stored;
    const bool has = PasswordVerifier(dataDir_, VerifierPhrase()).GetUserPassword(stored);
    platform::SecureWipe(stored);
    return has;
}

void VaultSession::ChoosePassword(const std::string& password) {
    const PasswordVerifier verifier(dataDir_, VerifierPhrase());
    std::string text = verifier.EncryptedText(password);
    auto key = std::make_unique<VaultKey>(text);
    platform::SecureWipe(text);
    if (!KeyOpensThePictures(VaultRootPath(dataDir_), *key))
        throw PasswordError(kPasswordDoesNotOpenPictures);
    verifier.StoreKey(key->Text());
    key_ = std::move(key);
}

bool VaultSession::Unlock(const std::string& password) {
    const PasswordVerifier verifier(dataDir_, VerifierPhrase());
    std::string stored;
    if (!verifier.GetUserPassword(stored)) return false;
    std::string text = verifier.EncryptedText(password);
    const bool right = text == stored;
    if (right) key_ = std::make_unique<VaultKey>(text);
    platform::SecureWipe(text);
    platform::SecureWipe(stored);
    return right;
}

const VaultKey& VaultSession::Key() const {
    if (!key_) throw Error("The vault is locked: no password has been given");
    return *key_;
}

void VaultSession::Lock() {
    key_.reset();
}

}  // namespace qm
