#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "vault/progress.h"
#include "vault/vault.h"
#include "vault/vault_key.h"
#include "vault/verifier.h"

namespace qm {

// A password that cannot be taken, in the words the user reads.
class PasswordError : public Error {
public:
    using Error::Error;
};

// One program's time with a vault: the opened vault (its data folder and,
// for a writer, its lock) and, once the password has been given, the key of
// its files. The window and the command-line tool both go through it; only
// it turns a password into a key. The key lives in locked memory kept out
// of core dumps; readers on other threads hold shared ownership of it
// (SharedKey), so Lock() never frees it under them: it is wiped when the
// last holder lets it go.
//
// A new vault is strong: its pictures are keyed with the verifier text of
// a random recovery key (recovery_key.h), and the verifier file holds that
// key sealed under the password, so a change of password rewrites one
// file. A classic vault (made by an older version, or with the settings'
// [Security] ClassicVerifier=1) keys its pictures with the password's
// verifier text; its verifier file holds that text's Argon2id hash, or the
// text itself (classic), which is rewritten hashed at the first unlock
// unless ClassicVerifier keeps it. Re-keying turns a classic vault into a
// strong one. Changes of password of classic vaults and re-keyings
// re-encrypt every picture and survive a kill at any instant
// (password_change.h).
class VaultSession {
public:
    // cost: of the verifier hashes this session writes (tests make them cheap).
    explicit VaultSession(std::string dataDir, VerifierHashCost cost = kVerifierHashCost);
    ~VaultSession();

    // Opens the vault (see Vault::Open): prepares the data folder, takes the
    // lock for a writer, finishes what a cut-off run left. Raises
    // VaultBusyError, or Error when the data folder cannot be made.
    void Open(Vault::Access access);
    bool IsOpen() const { return vault_.has_value(); }
    Vault& vault();

    const std::string& DataDir() const { return dataDir_; }

    // True when a password has been chosen (the verifier file has a line,
    // or a re-encryption is under way). Raises FileOpenError when the
    // verifier file exists but cannot be read.
    bool HasPassword() const;
    // The form of the verifier file's line (sealed too while a re-keying is
    // under way); nothing when it has none. IsStrong: the vault's pictures
    // are keyed with a recovery key.
    std::optional<VerifierForm> StoredForm() const;
    bool IsStrong() const { return StoredForm() == VerifierForm::Sealed; }

    // The initial configuration: a new vault gets a fresh recovery key,
    // sealed under password, which is returned (for the user to write
    // down). With the settings' ClassicVerifier, or when the vault already
    // holds pictures (its verifier file was lost), the vault is classic:
    // the verifier of password is stored (hashed, or classic when the
    // settings ask for it) and the result is empty; the password's key must
    // then open the pictures already there, or PasswordError "This password
    // does not open the pictures already in the vault." is raised and
    // nothing is stored. An empty password raises PasswordError "Please
    // enter a password!". Raises FileCreateError when the verifier file
    // cannot be written.
    std::string ChoosePassword(const std::string& password);

    // Checks password against the stored verifier; when it is right keeps
    // the key and returns true. A classic verifier file is rewritten hashed
    // (when the vault's lock can be had at once; otherwise a later unlock
    // does it). When a change of password or a re-keying was cut off, the
    // passwords its state file was sealed under are right: the work is
    // finished first, under the vault's lock (this session's, or taken
    // meanwhile: VaultBusyError when another program keeps it), with
    // progress over its pairs; ReencryptionStopped when a picture cannot be
    // read or written.
    bool Unlock(const std::string& password, const ProgressFn& progress = {});

    // A strong vault: seals its recovery key under newPassword (one
    // rewrite of the verifier file). A classic vault: re-encrypts every
    // picture under the key of newPassword, then stores its verifier (in
    // the form the vault had; classic only when the settings ask for it and
    // it was classic): see password_change.h. False, with nothing changed,
    // when oldPassword is wrong; PasswordError "Please enter a password!"
    // when newPassword is empty. Needs the session open for writing (Error
    // otherwise). It holds the new key when this returns, and none when it
    // raised half-way (the next Unlock, with either password, finishes it).
    bool ChangePassword(const std::string& oldPassword, const std::string& newPassword,
                        const ProgressFn& progress = {});

    // The recovery key of a strong vault when password opens it; empty when
    // it does not. Raises Error for a classic vault, which has none.
    std::string RecoveryKey(const std::string& password);

    // Chooses newPassword with the recovery key (as typed: either case,
    // dashes optional) of a strong vault, or of a vault whose verifier file
    // is missing and whose pictures the recovery key opens; keeps the key.
    // False when it is not the vault's recovery key. Raises PasswordError
    // for an empty password, Error for a classic vault or one whose
    // re-keying was cut off (its password finishes it), or when the
    // verifier file cannot be written. Needs the session open for writing.
    bool Recover(const std::string& recoveryKey, const std::string& newPassword);

    // Re-encrypts every picture under a fresh recovery key, which is
    // returned, and seals it under password: a classic vault becomes
    // strong, a strong one gets a new recovery key. Empty, with nothing
    // changed, when password is wrong. Refused (Error) while the settings'
    // ClassicVerifier keeps the vault classic, or when the session is not
    // open for writing. Raises ReencryptionStopped when a picture cannot be
    // read or written (the next unlock goes on with it).
    std::string Rekey(const std::string& password, const ProgressFn& progress = {});

    // What the last re-encryption did (by ChangePassword, Rekey, or an
    // Unlock that finished one): pairs done of total, files left as they
    // were. total is 0 when none ran.
    const OperationResult& PasswordChangeResult() const { return changeResult_; }
    // True when the last Unlock finished a change of password or a
    // re-keying that a cut-off run left.
    bool FinishedCutOffChange() const { return finishedCutOffChange_; }
    // True when that was a re-keying: its new recovery key has not been
    // shown yet (RecoveryKey gives it).
    bool FinishedCutOffRekey() const { return finishedCutOffRekey_; }

    bool Unlocked() const { return key_ != nullptr; }
    // The key of the vault's files. Only while Unlocked(); raises Error else.
    const VaultKey& Key() const;
    // The same, for a reader that may still use it after a Lock().
    std::shared_ptr<const VaultKey> SharedKey() const;
    // Drops this session's hold on the key; it is wiped once no reader
    // holds it either.
    void Lock();

    static const char* const kPasswordDoesNotOpenPictures;
    static const char* const kEnterAPassword;

private:
    // Runs work under the vault's lock: this session's when it has it, or
    // taken for the time of work. Without wait, returns false (doing
    // nothing) when another program has it; with wait, raises VaultBusyError
    // after a writer's wait.
    bool UnderLock(bool wait, const std::function<void()>& work);
    // Unlock; for a strong vault, recoveryKey receives its recovery key.
    bool Unlock(const std::string& password, const ProgressFn& progress, std::string* recoveryKey);
    // Finishes a re-encryption whose state file is at statePath, when
    // password opens it. Nothing when there is none; false when password
    // does not open it.
    std::optional<bool> FinishCutOffWork(const std::string& statePath, const std::string& password,
                                         const ProgressFn& progress, std::string* recoveryKey);
    void RequireWriter(const char* what) const;

    std::string dataDir_;
    VerifierHashCost cost_;
    std::optional<Vault> vault_;
    std::shared_ptr<const VaultKey> key_;
    OperationResult changeResult_;
    bool finishedCutOffChange_ = false;
    bool finishedCutOffRekey_ = false;
};

// True when key opens the pictures already in the vault below root: the
// first thumbnail found decrypts to a JPEG. True for a vault without any.
bool KeyOpensThePictures(const std::string& root, const VaultKey& key);

}  // namespace qm
