#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vault/progress.h"
#include "vault/vault_key.h"
#include "vault/verifier.h"

namespace qm {

// How a change of password survives a kill at any instant.
//
// Every record and thumbnail is keyed with the verifier text of the
// password (the key), so a change re-encrypts every file under the new key.
// Nothing is unreadable under both passwords at any moment:
//
// 1. Before any file changes, the state file "quillmoor.password-change" is
//    written and synced. It holds the Argon2id hashes of both keys and each
//    key encrypted under the other (a container of the new key under the
//    old one and one of the old key under the new one: as strong as the
//    records themselves). Either password thus yields both keys, each
//    checked against its hash. While the file is there it, not the
//    verifier file, decides which passwords are right.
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
// 3. When every file is under the new key, the verifier file is written for
//    the new password, then the state file is removed: from then on only
//    the new password opens the vault.
//
// The vault's lock is held throughout. A run cut off anywhere leaves the
// state file; the next unlock, with either password, finishes the work
// (from step 2, which skips what is done) before it hands out the key.

inline constexpr const char* kPasswordChangeFileName = "quillmoor.password-change";

// dataDir + "/quillmoor.password-change"
std::string PasswordChangeFilePath(const std::string& dataDir);

// The two keys of a change of password.
struct PasswordChangeKeys {
    std::unique_ptr<VaultKey> oldKey;
    std::unique_ptr<VaultKey> newKey;
};

// The state file of a change under way.
class PasswordChangeState {
public:
    // Reads it; nothing when no change is under way. Raises Error naming the
    // file when it is there but damaged, FileOpenError when unreadable.
    static std::optional<PasswordChangeState> Read(const std::string& dataDir);

    // Step 1: writes and syncs the state for a change from oldKey to newKey.
    static void Begin(const std::string& dataDir, std::string_view oldKey, std::string_view newKey,
                      const VerifierHashCost& cost);

    // Both keys when verifierText is either of them; nothing when it is
    // neither. Raises Error when the other key does not agree with its hash.
    std::optional<PasswordChangeKeys> Keys(std::string_view verifierText) const;

private:
    std::string path_;
    std::string oldHash_;
    std::string newHash_;
    std::string oldKeyUnderNew_;  // Base64 of a container
    std::string newKeyUnderOld_;
};

// Where the verifier file of the new password goes, and in which form.
struct NewVerifier {
    const PasswordVerifier& verifier;
    bool classic;
    VerifierHashCost cost;
};

// Steps 2 and 3. Progress counts the pairs (its answer is not taken: the
// change cannot stop half-way). The result's failures are the files left as
// they were. Raises (the state file staying) when a file cannot be written.
OperationResult FinishPasswordChange(const std::string& dataDir, const PasswordChangeKeys& keys,
                                     const NewVerifier& verifier, const ProgressFn& progress);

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
