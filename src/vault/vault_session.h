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
// it turns a password into a key, and the key never leaves it but as a
// VaultKey reference for the operations. The key lives in locked memory
// kept out of core dumps, and is wiped on Lock() and when the session goes.
//
// The verifier file holds the Argon2id hash of the key (verifier.h), or in
// its classic form the key itself: a classic file is rewritten hashed at
// the first unlock, unless the settings' [Security] ClassicVerifier keeps
// it for older versions. A change of password is made to survive a kill at
// any instant (password_change.h).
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
    // or a change of password is under way). Raises FileOpenError when the
    // verifier file exists but cannot be read.
    bool HasPassword() const;

    // The initial configuration: stores the verifier of password (hashed,
    // or classic when the settings ask for it) and keeps its key. An empty
    // password raises PasswordError "Please enter a password!". When the
    // vault already holds pictures the key must open them, or PasswordError
    // "This password does not open the pictures already in the vault." is
    // raised and nothing is stored. Raises FileCreateError when the verifier
    // file cannot be written.
    void ChoosePassword(const std::string& password);

    // Checks password against the stored verifier; when it is right keeps
    // its key and returns true. A classic verifier file is rewritten hashed
    // (when the vault's lock can be had at once; otherwise a later unlock
    // does it). When a change of password was cut off, either of its two
    // passwords is right: the change is finished first, under the vault's
    // lock (this session's, or taken meanwhile: VaultBusyError when another
    // program keeps it), with progress over its pairs, and the key is the
    // new password's.
    bool Unlock(const std::string& password, const ProgressFn& progress = {});

    // Re-encrypts every picture under the key of newPassword, then stores
    // its verifier (in the form the settings ask for): see
    // password_change.h. False, with nothing changed, when oldPassword is
    // wrong; PasswordError "Please enter a password!" when newPassword is
    // empty. Needs the session open for writing (Error otherwise). The
    // session is locked while the files change; it holds the new key when
    // this returns, and none when it raised half-way (the next Unlock, with
    // either password, finishes the change).
    bool ChangePassword(const std::string& oldPassword, const std::string& newPassword,
                        const ProgressFn& progress = {});

    // What the last change of password did (by ChangePassword, or by an
    // Unlock that finished one): pairs done of total, files left as they
    // were. total is 0 when none ran.
    const OperationResult& PasswordChangeResult() const { return changeResult_; }
    // True when the last Unlock finished a change that a cut-off run left.
    bool FinishedCutOffChange() const { return finishedCutOffChange_; }

    bool Unlocked() const { return key_ != nullptr; }
    // The key of the vault's files. Only while Unlocked(); raises Error else.
    const VaultKey& Key() const;
    // Drops the key (wiped).
    void Lock();

    static const char* const kPasswordDoesNotOpenPictures;
    static const char* const kEnterAPassword;

private:
    // Runs work under the vault's lock: this session's when it has it, or
    // taken for the time of work. Without wait, returns false (doing
    // nothing) when another program has it; with wait, raises VaultBusyError
    // after a writer's wait.
    bool UnderLock(bool wait, const std::function<void()>& work);

    std::string dataDir_;
    VerifierHashCost cost_;
    std::optional<Vault> vault_;
    std::unique_ptr<VaultKey> key_;
    OperationResult changeResult_;
    bool finishedCutOffChange_ = false;
};

// True when key opens the pictures already in the vault below root: the
// first thumbnail found decrypts to a JPEG. True for a vault without any.
bool KeyOpensThePictures(const std::string& root, const VaultKey& key);

}  // namespace qm
