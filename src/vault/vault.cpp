#include "vault/vault.h"

#include <chrono>
#include <utility>

#include "platform/filesystem.h"
#include "platform/paths.h"
#include "vault/layout.h"

namespace qm {
namespace {

// The data folder, the root and every folder below it, private again where
// a vault made by an older version (or by hand) left them open to others.
void MakeFoldersPrivate(const std::string& folder) {
    platform::MakePrivate(folder);
    for (const std::string& name : platform::ListSubfolders(folder)) {
        MakeFoldersPrivate(platform::JoinPath(folder, name));
    }
}

}  // namespace

const char* const Vault::kBusyMessage = "The vault is in use by another Quillmoor program.";

Vault::Vault(std::string dataDir, std::optional<platform::FileLock> lock)
    : dataDir_(std::move(dataDir)), lock_(std::move(lock)), journal_(dataDir_) {}

Vault Vault::Open(const std::string& dataDir, Access access, std::chrono::milliseconds writerWait) {
    const std::string dir = platform::WithoutTrailingSlash(dataDir);
    if (const int error = PrepareDataDir(dir)) {
        throw Error("Cannot create the folder \"" + dir + "\". " + platform::SystemReason(error));
    }
    const auto wait = access == Access::Write ? writerWait : std::chrono::milliseconds(0);
    std::optional<platform::FileLock> lock =
        platform::FileLock::Acquire(platform::JoinPath(dir, kLockFileName), wait);
    if (!lock && access == Access::Write) throw VaultBusyError(kBusyMessage);

    RecoveryReport recovered;
    bool newer = false;
    if (lock) {
        platform::MakePrivate(dir);
        // Every folder for a writer; a reader (a listing) does not pay for a
        // walk of the whole vault.
        if (access == Access::Write) {
            MakeFoldersPrivate(VaultRootPath(dir));
        } else {
            platform::MakePrivate(VaultRootPath(dir));
        }
        RemoveLeftovers(dir);  // a settings, verifier or journal file cut off while written
        try {
            recovered = FinishInterruptedWork(dir);
        } catch (const NewerVersionError&) {
            newer = true;
        } catch (const Error&) {
            // A reader still reads, leaving out what the journal's change
            // takes away (ChangeInProgress); a writer cannot go on.
            if (access == Access::Write) throw;
        }
    } else {
        // A writer is at work; its journal is read only to know it.
        try {
            const std::optional<JournalContents> journal = Journal(dir).Read();
            newer = journal && journal->fromNewerVersion;
        } catch (const Error&) {
            // Unreadable to this program: the writer's own affair.
        }
    }
    if (newer && access == Access::Write) throw NewerVersionError();
    // A reader lets the lock go at once: it only needed it to recover.
    if (access == Access::Read) lock.reset();
    Vault vault(dir, std::move(lock));
    vault.recovered_ = std::move(recovered);
    vault.changedByNewerVersion_ = newer;
    return vault;
}

std::string Vault::RootPath() const {
    return VaultRootPath(dataDir_);
}

std::string Vault::Relative(const std::string& diskPath) const {
    const std::string path = platform::WithoutTrailingSlash(diskPath);
    if (path.size() > dataDir_.size() && path.compare(0, dataDir_.size(), dataDir_) == 0 &&
        path[dataDir_.size()] == '/') {
        return path.substr(dataDir_.size() + 1);
    }
    return path;  // not below the data folder: kept whole
}

std::string Vault::Absolute(const std::string& relative) const {
    if (!relative.empty() && relative.front() == '/') return relative;
    return platform::JoinPath(dataDir_, relative);
}

}  // namespace qm
