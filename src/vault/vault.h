#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/file_lock.h"
#include "vault/journal.h"
#include "vault/recovery.h"

namespace qm {

// Another program holds the vault's lock.
class VaultBusyError : public Error {
public:
    using Error::Error;
};

// An opened vault: its data folder, and while the object lives (for a
// writer) the vault's lock. One program writes at a time: the window holds
// the lock for each change it makes, the command-line tool for each command
// that changes the vault. Readers take no lock, so a listing runs while the
// window is open; they tolerate files that vanish under them.
//
// Opening prepares the data folder (private to the user, the vault root
// "Images" hidden) and, whenever the lock can be had, first finishes or
// undoes the work a cut-off run left in the journal (recovery.h) and makes
// the vault's folders private again where they are not (a writer all of
// them, a reader the data folder and the root). A reader takes the lock
// only for that, and lets it go before it reads; when a writer holds it,
// the reader leaves out what the writer's change takes away
// (ChangeInProgress).
//
// A journal written by a newer version is left as it is: a reader opens the
// vault as it finds it (ChangedByNewerVersion), a writer is refused with
// NewerVersionError, and so is every operation on a vault opened so.
class Vault {
public:
    enum class Access {
        Read,
        Write
    };

    // For Write, waits a few seconds for another writer to finish, then
    // raises VaultBusyError ("The vault is in use by another Quillmoor
    // program."). A reader never waits: when a writer is at work, its
    // journal is left to it. Raises Error when the data folder cannot be
    // made, naming it and the reason, and NewerVersionError for a writer
    // when a newer version's journal is there.
    static Vault Open(const std::string& dataDir, Access access,
                      std::chrono::milliseconds writerWait = kWriterWait);

    // How long a writer waits for another program to let the vault go.
    static constexpr std::chrono::milliseconds kWriterWait{5000};

    const std::string& DataDir() const { return dataDir_; }
    // DataDir + "/Images".
    std::string RootPath() const;
    bool Writable() const { return lock_.has_value(); }
    // What opening finished or undid.
    const RecoveryReport& Recovered() const { return recovered_; }
    // A newer version's change was found cut off: the vault is read only.
    bool ChangedByNewerVersion() const { return changedByNewerVersion_; }

    Journal& journal() { return journal_; }

    // A disk path below the data folder as the journal stores it, and back.
    std::string Relative(const std::string& diskPath) const;
    std::string Absolute(const std::string& relative) const;

    // The message of VaultBusyError.
    static const char* const kBusyMessage;

private:
    Vault(std::string dataDir, std::optional<platform::FileLock> lock);

    std::string dataDir_;
    std::optional<platform::FileLock> lock_;
    Journal journal_;
    RecoveryReport recovered_;
    bool changedByNewerVersion_ = false;
};

// The lock file of a data folder.
inline constexpr const char* kLockFileName = "quillmoor.lock";

}  // namespace qm
