#include "vault/vault_session.h"

#include <sys/stat.h>

#include <utility>

#include "crypto/container.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "vault/layout.h"
#include "vault/password_change.h"
#include "vault/record.h"
#include "vault/secret_text.h"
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
const char* const VaultSession::kEnterAPassword = "Please enter a password!";

bool KeyOpensThePictures(const std::string& root, const VaultKey& key) {
    const std::optional<std::string> thumbnail = FirstThumbnail(root);
    if (!thumbnail) return true;
    Container container(key.Text());
    std::vector<std::uint8_t> start = container.DecryptFilePrefix(*thumbnail, Container::HeaderSize + 8);
    const bool jpeg = start.size() >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
    platform::SecureWipe(start);
    return jpeg;
}

VaultSession::VaultSession(std::string dataDir, VerifierHashCost cost)
    : dataDir_(platform::WithoutTrailingSlash(std::move(dataDir))), cost_(cost) {}

VaultSession::~VaultSession() = default;

void VaultSession::Open(Vault::Access access) {
    vault_.reset();
    vault_.emplace(Vault::Open(dataDir_, access));
}

Vault& VaultSession::vault() {
    if (!vault_) throw Error("The vault is not open");
    return *vault_;
}

bool VaultSession::UnderLock(bool wait, const std::function<void()>& work) {
    if (vault_ && vault_->Writable()) {
        work();
        return true;
    }
    std::optional<Vault> writer;
    try {
        writer.emplace(Vault::Open(dataDir_, Vault::Access::Write,
                                   wait ? Vault::kWriterWait : std::chrono::milliseconds(0)));
    } catch (const VaultBusyError&) {
        if (wait) throw;
        return false;
    }
    work();
    return true;
}

bool VaultSession::HasPassword() const {
    if (platform::Exists(PasswordChangeFilePath(dataDir_))) return true;
    std::string line;
    const bool has = PasswordVerifier(dataDir_, kDefaultVerifierPhrase).GetUserPassword(line);
    platform::SecureWipe(line);
    return has;
}

void VaultSession::ChoosePassword(const std::string& password) {
    if (password.empty()) throw PasswordError(kEnterAPassword);
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText text(verifier.EncryptedText(password));
    auto key = std::make_unique<VaultKey>(text.View());
    text.Wipe();
    if (!KeyOpensThePictures(VaultRootPath(dataDir_), *key))
        throw PasswordError(kPasswordDoesNotOpenPictures);
    verifier.Store(key->Text(), settings.classicVerifier, cost_);
    key_ = std::move(key);
}

bool VaultSession::Unlock(const std::string& password, const ProgressFn& progress) {
    changeResult_ = {};
    finishedCutOffChange_ = false;
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText text(verifier.EncryptedText(password));

    if (const auto change = PasswordChangeState::Read(dataDir_)) {
        std::optional<PasswordChangeKeys> keys = change->Keys(text.View());
        if (!keys) return false;
        UnderLock(true, [&] {
            // Under the lock: another program may have finished it meanwhile.
            if (!PasswordChangeState::Read(dataDir_)) return;
            changeResult_ =
                FinishPasswordChange(dataDir_, *keys, {verifier, settings.classicVerifier, cost_}, progress);
            finishedCutOffChange_ = true;
        });
        key_ = std::move(keys->newKey);
        return true;
    }

    SecretText stored;
    if (!verifier.GetUserPassword(stored.Text())) return false;
    if (!VerifierMatches(stored.View(), text.View())) return false;
    auto key = std::make_unique<VaultKey>(text.View());
    if (!IsHashedVerifier(stored.View()) && !settings.classicVerifier) {
        try {
            UnderLock(false, [&] { verifier.Store(key->Text(), false, cost_); });
        } catch (const Error&) {
            // A data folder we may not write: the vault opens as it did, and
            // a later unlock that may write it does it.
        }
    }
    key_ = std::move(key);
    return true;
}

bool VaultSession::ChangePassword(const std::string& oldPassword, const std::string& newPassword,
                                  const ProgressFn& progress) {
    if (newPassword.empty()) throw PasswordError(kEnterAPassword);
    if (!vault_ || !vault_->Writable())
        throw Error("The vault must be open for writing to change its password");
    if (!Unlock(oldPassword, progress)) return false;  // also finishes a change that was cut off

    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText newText(verifier.EncryptedText(newPassword));
    PasswordChangeKeys keys{std::move(key_), std::make_unique<VaultKey>(newText.View())};
    newText.Wipe();
    changeResult_ = {};
    if (keys.newKey->Text() == keys.oldKey->Text()) {
        verifier.Store(keys.newKey->Text(), settings.classicVerifier, cost_);
    } else {
        PasswordChangeState::Begin(dataDir_, keys.oldKey->Text(), keys.newKey->Text(), cost_);
        changeResult_ =
            FinishPasswordChange(dataDir_, keys, {verifier, settings.classicVerifier, cost_}, progress);
    }
    key_ = std::move(keys.newKey);
    return true;
}

const VaultKey& VaultSession::Key() const {
    if (!key_) throw Error("The vault is locked: no password has been given");
    return *key_;
}

void VaultSession::Lock() {
    key_.reset();
}

}  // namespace qm
