#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "vault/progress.h"
#include "vault/vault_key.h"
#include "vault/verifier.h"

namespace qm {

// How a re-encryption of every picture (a change of password of a classic
// vault, or a re-keying) survives a kill at any instant.
//
// Every record and thumbnail is keyed with one key string, so both re-encrypt
// every file under a new key. Nothing is unreadable at any moment:
//
// 1. Before any file changes, a state file is written and synced beside the
//    verifier file: "quillmoor.password-change" for a change of password,
//    "quillmoor.rekey" for a re-keying. It holds the keys (the old and the
//    new key string, and a re-keying's new recovery key), sealed under each
//    password that may finish the work (sealed_secret.h: Argon2id, padded),
//    so that it is no cheaper to attack than the verifier file. While it is
//    there it, not the verifier file, decides which passwords are right.
// 2. Every pair still under the old key is re-encrypted under the new one,
//    streamed, each file written beside and renamed into place, the
//    thumbnail before the record. Which key a file is under is read from
//    the file itself, under both keys: a record's header states a size that
//    agrees with the file's length only under its key, a thumbnail's
//    plaintext starts with a JPEG's FF D8 FF (an empty one reads the same
//    under any key). A record that tells nothing (damaged) whose thumbnail
//    is still under the old key is under the old key too, as the thumbnail
//    goes first. A file that tells nothing otherwise is left as it is and
//    reported: re-encrypting a file already under the new key would lose it.
//    A file that cannot be read or written stops the work there
//    (ReencryptionStopped): the state file stays, the verifier file is left
//    as it was, and the next run goes on from that file.
// 3. When every file is under the new key, the verifier file is written for
//    the new key, then the state file is removed: from then on only the new
//    key's password opens the vault.
//
// The vault's lock is held throughout. A run cut off anywhere leaves the
// state file; the next unlock finishes the work (from step 2, which skips
// what is done) before it hands out the key.

inline constexpr const char* kPasswordChangeFileName = "quillmoor.password-change";
inline constexpr const char* kRekeyFileName = "quillmoor.rekey";

// dataDir + "/quillmoor.password-change", dataDir + "/quillmoor.rekey"
std::string PasswordChangeFilePath(const std::string& dataDir);
std::string RekeyFilePath(const std::string& dataDir);

// The keys of a re-encryption.
struct ReencryptionKeys {
    std::unique_ptr<VaultKey> oldKey;
    std::unique_ptr<VaultKey> newKey;
    // A re-keying's new recovery key, whose verifier text newKey is; none
    // for a change of password.
    std::unique_ptr<VaultKey> recoveryKey;
};

// The state file of a re-encryption under way.
class ReencryptionState {
public:
    // Reads the state file at path; nothing when it is not there. Raises
    // Error naming the file when it is damaged, FileOpenError when
    // unreadable.
    static std::optional<ReencryptionState> Read(const std::string& path);

    // Step 1: writes and syncs the state file at path, with keys sealed
    // under each of passwords.
    static void Begin(const std::string& path, const ReencryptionKeys& keys,
                      const std::vector<std::string_view>& passwords, const VerifierHashCost& cost);

    // The keys when password is one they were sealed under; nothing else.
    // verifierText is the password's verifier text, which a state file of
    // an older version was keyed with. Raises Error when the file is damaged.
    std::optional<ReencryptionKeys> Keys(std::string_view password, std::string_view verifierText) const;

private:
    std::optional<ReencryptionKeys> OlderVersionKeys(std::string_view verifierText) const;

    std::string path_;
    std::vector<std::string> seals_;
    // A change of password begun by an older version: the Argon2id hashes
    // of both keys and each key wrapped under the other.
    std::string oldHash_;
    std::string newHash_;
    std::string oldKeyUnderNew_;
    std::string newKeyUnderOld_;
};

// A file that could not be read or written stopped a re-encryption; the
// message names it and the reason, and says that the work goes on later.
class ReencryptionStopped : public StreamError {
public:
    using StreamError::StreamError;
};

// Steps 2 and 3: re-encrypts what is left under the old key, then calls
// switchVerifier (which writes the verifier file for the new key) and
// removes the state file at statePath. Progress counts the pairs (its
// answer is not taken: the work cannot stop half-way but at a fault). The
// result's failures are damaged files left as they were. Raises
// ReencryptionStopped when a file cannot be read or written, anything else
// when the verifier or the state file cannot be written: the state file
// stays, and the verifier file is left as it was unless it was written.
OperationResult FinishReencryption(const std::string& dataDir, const std::string& statePath,
                                   const ReencryptionKeys& keys, const std::function<void()>& switchVerifier,
                                   const ProgressFn& progress);

// How much a re-encryption of the vault would rewrite: its pictures (pairs)
// and the bytes of their files.
struct ReencryptionWork {
    std::size_t pictures = 0;
    std::uint64_t bytes = 0;
};
ReencryptionWork MeasureReencryption(const std::string& dataDir);

// About what a re-encryption streams per second on a 2-core machine
// (key_bench), for the estimate the window gives before one.
inline constexpr double kReencryptionBytesPerSecond = 50e6;

// Which of the two keys a container file of the vault is under.
enum class KeyOfFile {
    Old,
    New,
    Either,  // an empty thumbnail: no ciphertext at all
    Unknown  // damaged, or no sign either way
};

KeyOfFile KeyOfRecord(const std::string& path, std::string_view oldKey, std::string_view newKey);
KeyOfFile KeyOfThumbnail(const std::string& path, std::string_view oldKey, std::string_view newKey);

}  // namespace qm
