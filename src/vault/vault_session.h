#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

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
// VaultKey reference for the operations.
class VaultSession {
public:
    explicit VaultSession(std::string dataDir);
    ~VaultSession();

    // Opens the vault (see Vault::Open): prepares the data folder, takes the
    // lock for a writer, finishes what a cut-off run left. Raises
    // VaultBusyError, or Error when the data folder cannot be made.
    void Open(Vault::Access access);
    bool IsOpen() const { return vault_.has_value(); }
    Vault& vault();

    const std::string& DataDir() const { return dataDir_; }

    // True when a password has been chosen (the verifier file has a line).
    // Raises FileOpenError when the verifier file exists but cannot be read.
    bool HasPassword() const;

    // The initial configuration: stores the verifier of password and keeps
    // its key. When the vault already holds pictures the key must open them,
    // or PasswordError "This password does not open the pictures already in
    // the vault." is raised and nothing is stored. Raises FileCreateError
    // when the verifier file cannot be written.
    void ChoosePassword(const std::string& password);

    // Checks password against the stored verifier; when it is right keeps
    // its key and returns true.
    bool Unlock(const std::string& password);

    bool Unlocked() const { return key_ != nullptr; }
    // The key of the vault's files. Only while Unlocked().
    const VaultKey& Key() const;
    // Drops the key (wiped).
    void Lock();

    static const char* const kPasswordDoesNotOpenPictures;

private:
    std::string VerifierPhrase() const;

    std::string dataDir_;
    std::optional<Vault> vault_;
    std::unique_ptr<VaultKey> key_;
};

// True when key opens the pictures already in the vault below root: the
// first thumbnail found decrypts to a JPEG. True for a vault without any.
bool KeyOpensThePictures(const std::string& root, const VaultKey& key);

}  // namespace qm
