/*
 * Handles a vault's passwords by its data folder: choosing the first one, unlocking, changing it,
 * recovering with a recovery key and re-keying, and it holds the resulting key for other code. The
 * vault key is the verifier text either of the password itself or of a recovery key; in the second
 * case the verifier file holds that recovery key sealed under the password. Unlock first looks for
 * the state file of a cut-off password change or re-keying and finishes that work with the given
 * password before checking the verifier. ChangePassword, Recover and Rekey need Open with Write
 * beforehand, while other writes take the lock through UnderLock only for their own step.
 */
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
#include "vault/recovery_key.h"
#include "vault/secret_text.h"
#include "vault/settings.h"
#include "vault/verifier.h"

namespace qm {
namespace {

// The first thumbnail below folder that holds a picture (a thumbnail of a
// picture that did not decode is empty and tells nothing).
std::optional<std::string> FirstThumbnail(const std::string& folder) {
    // Files of a folder are tried before any of its subfolders, depth first; names starting with a
    // dot are skipped.
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        if (!entry.isRegular || entry.name.front() == '.' || !entry.name.ends_with(kThumbnailExt)) continue;
        const std::string path = platform::JoinPath(folder, entry.name);
        struct stat st {};
        // A thumbnail of no more than the container header and two bytes is taken as empty and
        // passed over.
        if (::stat(path.c_str(), &st) == 0 && st.st_size > Container::HeaderSize + 2) return path;
    }
    for (const std::string& name : platform::ListSubfolders(folder)) {
        if (auto found = FirstThumbnail(platform::JoinPath(folder, name))) return found;
    }
    return std::nullopt;
}

// True when a record or thumbnail is anywhere below folder.
bool HoldsAnyPicture(const std::string& folder) {
    // Any size counts here, including an empty thumbnail or a record without a thumbnail, so a
    // vault holding only such files still counts as holding pictures.
    for (const platform::DirEntry& entry : platform::ListDirectory(folder)) {
        if (entry.isRegular && entry.name.front() != '.' &&
            (entry.name.ends_with(kThumbnailExt) || entry.name.ends_with(kRecordExt))) {
            return true;
        }
    }
    for (const std::string& name : platform::ListSubfolders(folder)) {
        if (HoldsAnyPicture(platform::JoinPath(folder, name))) return true;
    }
    return false;
}

constexpr const char* kNoRecoveryKey =
    "This vault has no recovery key: its pictures are keyed with its password. Re-keying it "
    "(\"quillmoor-cli rekey\") gives it one.";

// After a change of password of a classic vault: the verifier of the new
// key, hashed, or classic when the settings ask for it and the file was
// classic (a hashed file is never turned back).
void StoreVerifierOfNewPassword(const PasswordVerifier& verifier, const Settings& settings,
                                std::string_view newKey, const VerifierHashCost& cost) {
    SecretText line;
    // A missing or unreadable verifier file counts as not classic, so the new verifier is stored
    // hashed.
    const bool wasClassic =
        verifier.GetUserPassword(line.Text()) && FormOfVerifier(line.View()) == VerifierForm::Classic;
    // The result is classic only when both hold: for example, a hashed file stays hashed even with
    // ClassicVerifier=1.
    verifier.Store(newKey, settings.classicVerifier && wasClassic, cost);
}

}  // namespace

const char* const VaultSession::kPasswordDoesNotOpenPictures =
    "This password does not open the pictures already in the vault.";
const char* const VaultSession::kEnterAPassword = "Please enter a password!";

bool KeyOpensThePictures(const std::string& root, const VaultKey& key) {
    const std::optional<std::string> thumbnail = FirstThumbnail(root);
    // With no thumbnail that holds a picture there is nothing to test against, so any key is
    // accepted.
    if (!thumbnail) return true;
    Container container(key.Text());
    std::vector<std::uint8_t> start = container.DecryptFilePrefix(*thumbnail, Container::HeaderSize + 8);
    const bool jpeg = start.size() >= 3 && start[0] == 0xFF && start[1] == 0xD8 && start[2] == 0xFF;
    // The decrypted bytes are wiped once their first three have been compared.
    platform::SecureWipe(start);
    return jpeg;
}

VaultSession::VaultSession(std::string dataDir, VerifierHashCost cost)
    : dataDir_(platform::WithoutTrailingSlash(std::move(dataDir))), cost_(cost) {}

VaultSession::~VaultSession() = default;

void VaultSession::Open(Vault::Access access) {
    // The previous vault, and any lock it holds, is released before the new Open tries to take the
    // lock.
    vault_.reset();
    vault_.emplace(Vault::Open(dataDir_, access));
}

Vault& VaultSession::vault() {
    if (!vault_) throw Error("The vault is not open");
    return *vault_;
}

// When the open vault already holds the lock, work runs at once. Otherwise a writer Vault is
// opened just for the work and lets the lock go when it leaves scope. Without wait, a busy vault
// returns false and work does not run; with wait, VaultBusyError reaches the caller, as do the
// other errors of Vault::Open.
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

void VaultSession::RequireWriter(const char* what) const {
    if (!vault_ || !vault_->Writable())
        throw Error(std::string("The vault must be open for writing ") + what);
}

bool VaultSession::HasPassword() const {
    // The state file of a cut-off change or re-keying means a password was set, even when the
    // verifier cannot be read.
    if (platform::Exists(PasswordChangeFilePath(dataDir_)) || platform::Exists(RekeyFilePath(dataDir_)))
        return true;
    SecretText line;
    // The default phrase is used here, whatever the settings hold.
    return PasswordVerifier(dataDir_, kDefaultVerifierPhrase).GetUserPassword(line.Text());
}

std::optional<VerifierForm> VaultSession::StoredForm() const {
    // During a cut-off re-keying the vault is reported as sealed, the form it takes once the
    // re-keying is finished.
    if (platform::Exists(RekeyFilePath(dataDir_))) return VerifierForm::Sealed;
    SecretText line;
    if (!PasswordVerifier(dataDir_, kDefaultVerifierPhrase).GetUserPassword(line.Text())) return std::nullopt;
    return FormOfVerifier(line.View());
}

std::string VaultSession::ChoosePassword(const std::string& password) {
    if (password.empty()) throw PasswordError(kEnterAPassword);
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    // A vault with no pictures and no classic setting starts sealed: a fresh recovery key is the
    // source of the vault key, the verifier holds it sealed under the password, and the recovery
    // key is returned so it can be shown.
    if (!settings.classicVerifier && !HoldsAnyPicture(VaultRootPath(dataDir_))) {
        SecretText recovery(NewRecoveryKey());
        SecretText text(verifier.EncryptedText(recovery.Text()));
        auto key = std::make_shared<const VaultKey>(text.View());
        // key_ is set only after the verifier line is stored, so a failed write leaves the
        // session's key as it was.
        verifier.StoreLine(SealedVerifierLine(recovery.View(), password, cost_));
        key_ = std::move(key);
        return std::string(recovery.View());
    }
    SecretText text(verifier.EncryptedText(password));
    auto key = std::make_shared<const VaultKey>(text.View());
    text.Wipe();
    // Before the verifier is replaced, the password must open the pictures already there, judged
    // by the first thumbnail that holds one.
    if (!KeyOpensThePictures(VaultRootPath(dataDir_), *key))
        throw PasswordError(kPasswordDoesNotOpenPictures);
    verifier.Store(key->Text(), settings.classicVerifier, cost_);
    key_ = std::move(key);
    return {};
}

bool VaultSession::Unlock(const std::string& password, const ProgressFn& progress) {
    return Unlock(password, progress, nullptr);
}

std::optional<bool> VaultSession::FinishCutOffWork(const std::string& statePath, const std::string& password,
                                                   const ProgressFn& progress, std::string* recoveryKey) {
    const std::optional<ReencryptionState> state = ReencryptionState::Read(statePath);
    // No state file gives nullopt, and Unlock goes on to the next state file or to the verifier.
    if (!state) return std::nullopt;
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText text(verifier.EncryptedText(password));
    std::optional<ReencryptionKeys> keys = state->Keys(password, text.View());
    // A password the state file does not accept gives false, and Unlock stops there without
    // consulting the verifier.
    if (!keys) return false;
    // FinishReencryption runs this when it switches over. A re-keying stores the recovery key
    // sealed under this password, and a password change stores the verifier of the new key.
    const auto switchVerifier = [&] {
        if (keys->recoveryKey)
            verifier.StoreLine(SealedVerifierLine(keys->recoveryKey->Text(), password, cost_));
        else
            StoreVerifierOfNewPassword(verifier, settings, keys->newKey->Text(), cost_);
    };
    UnderLock(true, [&] {
        // Under the lock: another program may have finished it meanwhile.
        if (!platform::Exists(statePath)) return;
        changeResult_ = FinishReencryption(dataDir_, statePath, *keys, switchVerifier, progress);
        finishedCutOffChange_ = true;
        finishedCutOffRekey_ = keys->recoveryKey != nullptr;
    });
    // The new key is taken even when another program finished the work meanwhile, since the files
    // are then under it.
    key_ = std::move(keys->newKey);
    if (recoveryKey && keys->recoveryKey) recoveryKey->assign(keys->recoveryKey->Text());
    return true;
}

bool VaultSession::Unlock(const std::string& password, const ProgressFn& progress, std::string* recoveryKey) {
    // The results of an earlier call are cleared first, so they describe only this unlock.
    changeResult_ = {};
    finishedCutOffChange_ = false;
    finishedCutOffRekey_ = false;
    if (password.empty()) return false;
    // A cut-off password change is looked for before a cut-off re-keying, and the first state file
    // found decides the result.
    for (const std::string& statePath : {PasswordChangeFilePath(dataDir_), RekeyFilePath(dataDir_)}) {
        if (const auto finished = FinishCutOffWork(statePath, password, progress, recoveryKey))
            return *finished;
    }

    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText stored;
    if (!verifier.GetUserPassword(stored.Text())) return false;
    // A sealed verifier is opened with the password to give the recovery key, and the vault key
    // comes from that recovery key, not from the password.
    if (FormOfVerifier(stored.View()) == VerifierForm::Sealed) {
        SecretText recovery;
        if (!UnsealVerifier(stored.View(), password, recovery.Text())) return false;
        SecretText text(verifier.EncryptedText(recovery.Text()));
        key_ = std::make_shared<const VaultKey>(text.View());
        if (recoveryKey) recoveryKey->assign(recovery.View());
        return true;
    }

    SecretText text(verifier.EncryptedText(password));
    if (!VerifierMatches(stored.View(), text.View())) return false;
    auto key = std::make_shared<const VaultKey>(text.View());
    // A classic verifier is replaced by a hashed one of the same key when the settings allow,
    // without waiting for the lock. A busy vault keeps its classic verifier until a later unlock.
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
    RequireWriter("to change its password");
    SecretText recovery;
    // Also finishes a change or a re-keying that was cut off.
    if (!Unlock(oldPassword, progress, &recovery.Text())) return false;
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    // A sealed vault's files are keyed by its recovery key, so a new password only reseals that
    // key and no file is re-encrypted.
    if (!recovery.Empty()) {
        changeResult_ = {};
        verifier.StoreLine(SealedVerifierLine(recovery.View(), newPassword, cost_));
        return true;
    }

    SecretText newText(verifier.EncryptedText(newPassword));
    ReencryptionKeys keys{std::make_unique<VaultKey>(key_->Text()),
                          std::make_unique<VaultKey>(newText.View()), nullptr};
    newText.Wipe();
    changeResult_ = {};
    const auto switchVerifier = [&] {
        StoreVerifierOfNewPassword(verifier, settings, keys.newKey->Text(), cost_);
    };
    // When the new password's verifier text equals the old one, the files are already under the
    // new key and only the verifier is switched.
    if (keys.newKey->Text() == keys.oldKey->Text()) {
        switchVerifier();
    } else {
        key_.reset();  // locked while the files change
        const std::string statePath = PasswordChangeFilePath(dataDir_);
        // The state file is begun before any file changes, so a run cut off from here on can be
        // finished by a later Unlock through FinishCutOffWork.
        ReencryptionState::Begin(statePath, keys, {oldPassword, newPassword}, cost_);
        changeResult_ = FinishReencryption(dataDir_, statePath, keys, switchVerifier, progress);
    }
    key_ = std::move(keys.newKey);
    return true;
}

std::string VaultSession::RecoveryKey(const std::string& password) {
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    SecretText stored;
    if (!PasswordVerifier(dataDir_, settings.verifierPhrase).GetUserPassword(stored.Text()) ||
        FormOfVerifier(stored.View()) != VerifierForm::Sealed) {
        // Only a sealed verifier holds a recovery key, and a missing verifier file is treated the
        // same way.
        throw Error(kNoRecoveryKey);
    }
    SecretText recovery;
    // A wrong password gives an empty string, not an error.
    if (!UnsealVerifier(stored.View(), password, recovery.Text())) return {};
    return std::string(recovery.View());
}

bool VaultSession::Recover(const std::string& recoveryKey, const std::string& newPassword) {
    if (newPassword.empty()) throw PasswordError(kEnterAPassword);
    RequireWriter("to choose a new password");
    // A cut-off re-keying needs the password to finish, and a cut-off password change is answered
    // as a vault without a recovery key, so neither is recovered here.
    if (platform::Exists(RekeyFilePath(dataDir_))) {
        throw Error("A re-keying of this vault was cut off: unlock it with its password to finish it first");
    }
    if (platform::Exists(PasswordChangeFilePath(dataDir_))) throw Error(kNoRecoveryKey);
    std::optional<std::string> normalized = NormalizedRecoveryKey(recoveryKey);
    // A text that does not normalize to a recovery key gives false.
    if (!normalized) return false;
    const SecretText recovery(std::move(*normalized));
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText text(verifier.EncryptedText(recovery.Text()));
    auto key = std::make_shared<const VaultKey>(text.View());
    text.Wipe();

    SecretText stored;
    // With the verifier present, it must be sealed and hold this recovery key. Without it, the key
    // is accepted only if it opens the first thumbnail that holds a picture, so a vault with no
    // record or thumbnail at all cannot be recovered this way.
    if (verifier.GetUserPassword(stored.Text())) {
        if (FormOfVerifier(stored.View()) != VerifierForm::Sealed) throw Error(kNoRecoveryKey);
        if (!RecoveryKeyMatches(stored.View(), recovery.View())) return false;
    } else if (!HoldsAnyPicture(VaultRootPath(dataDir_)) ||
               !KeyOpensThePictures(VaultRootPath(dataDir_), *key)) {
        // Without the verifier file only the pictures can tell.
        return false;
    }
    // The new password seals the same recovery key; no file is re-encrypted.
    verifier.StoreLine(SealedVerifierLine(recovery.View(), newPassword, cost_));
    key_ = std::move(key);
    return true;
}

std::string VaultSession::Rekey(const std::string& password, const ProgressFn& progress) {
    RequireWriter("to re-key it");
    const Settings settings = ReadSettings(SettingsFilePath(dataDir_));
    // A vault kept classic by the settings is refused before any password is checked.
    if (settings.classicVerifier) {
        throw Error(
            "The settings keep this vault classic for older versions ([Security] ClassicVerifier=1 in \"" +
            SettingsFilePath(dataDir_) + "\"); remove that line to re-key it.");
    }
    // A wrong password gives an empty string and changes nothing.
    if (!Unlock(password, progress)) return {};
    const PasswordVerifier verifier(dataDir_, settings.verifierPhrase);
    SecretText recovery(NewRecoveryKey());
    SecretText newText(verifier.EncryptedText(recovery.Text()));
    // The old key from the unlock, the new key from a fresh recovery key's verifier text, and that
    // recovery key itself, whose presence FinishCutOffWork also takes as marking a re-keying.
    ReencryptionKeys keys{std::make_unique<VaultKey>(key_->Text()),
                          std::make_unique<VaultKey>(newText.View()),
                          std::make_unique<VaultKey>(recovery.View())};
    newText.Wipe();
    key_.reset();  // locked while the files change
    const std::string statePath = RekeyFilePath(dataDir_);
    ReencryptionState::Begin(statePath, keys, {password}, cost_);
    changeResult_ = FinishReencryption(
        dataDir_, statePath, keys,
        [&] { verifier.StoreLine(SealedVerifierLine(recovery.View(), password, cost_)); }, progress);
    key_ = std::move(keys.newKey);
    return std::string(recovery.View());
}

const VaultKey& VaultSession::Key() const {
    if (!key_) throw Error("The vault is locked: no password has been given");
    return *key_;
}

std::shared_ptr<const VaultKey> VaultSession::SharedKey() const {
    // Key() is called only so that a locked session raises its error.
    Key();
    return key_;
}

void VaultSession::Lock() {
    key_.reset();
}

}  // namespace qm
