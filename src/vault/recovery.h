#pragma once

#include <set>
#include <string>
#include <vector>

#include "vault/journal.h"

namespace qm {

class Vault;

// How the vault stays whole when a program is cut off, by a kill or by a
// power cut that loses whatever was not synced.
//
// Single files are written whole or not at all: into a private temporary
// file beside the target (".NAME.XXXXXX.part"), synced, then renamed into
// place. Each operation that touches several files first writes the intent
// journal (journal.h), synced, and removes it when it has ended; the next
// program that opens the vault under its lock, reader or writer, finds a
// journal only when the operation was cut off, and then:
//
//   import  The journal names each file's folder and stamp, chosen free
//           before anything was written. A pair whose record is in place
//           was brought in whole: it is kept, and remembered
//           (interrupted_import.h) so that running the same import again
//           does not add it twice. Its thumbnail goes into place first, but
//           a file system may keep the second rename and lose the first: a
//           record without its thumbnail gets an empty one, which lists it
//           again (the record holds the picture). In the folders the import
//           wrote to, thumbnails without records and ".part" leftovers are
//           removed: the pair in hand is undone.
//   move    The journal lists every pair with its target stamp, chosen free
//           before anything moved. Each pair is moved the rest of the way,
//           whichever of its two files got there first.
//   delete  Records go before their thumbnails (a picture without its record
//           is no longer listed). Every listed pair is deleted the rest of
//           the way.
//   rmdir   The folder is deleted the rest of the way.
//   mkdir   A folder is made under a temporary ".NAME.XXXXXX.part" name,
//           hidden, then renamed into place; a leftover is removed.
//
// A journal this version does not know (a newer version's) is left as it
// is: the vault opens for reading only, and nothing writes to it.
//
// A change of password keeps its own state file instead of the journal, and
// is finished by the next unlock rather than here, as only a password gives
// the keys it needs (password_change.h tells how).
//
// Nothing is ever deleted that the journal does not name, except half pairs
// (thumbnails without records, which hold nothing that cannot be made again)
// and temporary files in the folders it names.
struct RecoveryReport {
    std::string operation;             // what was cut off ("import", ...); empty: nothing
    std::vector<std::string> actions;  // what was done about it, for a person to read
};

// Finishes or undoes what the journal of dataDir names, then removes the
// journal. Only for a program that holds the vault's lock. A journal of a
// newer version is left alone (NewerVersionError).
RecoveryReport FinishInterruptedWork(const std::string& dataDir);

// The journal of one operation on a vault open for writing, from its start
// to its end on every path. Made before the operation changes anything: it
// writes the journal (raising, with nothing changed, when it cannot) after
// finishing what an earlier operation of this program kept in it. End()
// removes it once the operation is through. Left by a throw, the guard
// finishes or undoes the operation at once, as the next program would; the
// journal stays for that program only when this fails too.
class JournalScope {
public:
    JournalScope(Vault& vault, const std::vector<JournalRecord>& records);
    ~JournalScope();
    JournalScope(const JournalScope&) = delete;
    JournalScope& operator=(const JournalScope&) = delete;

    void End();

private:
    Vault& vault_;
    int exceptions_;
    bool ended_ = false;
};

// The change another program is making while it holds the vault's lock, as
// its journal names it: what a reader leaves out so that it lists what the
// change will leave, and nothing twice. A picture a move or a deletion is
// about to take from its folder is left out there (a moved one is listed in
// its target once both files are in), as is every picture of a folder being
// deleted.
class ChangeInProgress {
public:
    // The change named by the journal of dataDir; none when there is no
    // journal (or it cannot be read, or a newer version wrote it).
    static ChangeInProgress Read(const std::string& dataDir);

    // Takes out of names (thumbnail file names of the folder at the disk
    // path folder) the pictures the change takes away.
    void LeaveOut(const std::string& folder, std::vector<std::string>& names) const;

private:
    std::set<std::string> leaving_;            // thumbnail paths
    std::vector<std::string> removedFolders_;  // disk paths
};

// The names of folder's pictures as a program that does not hold the lock
// lists them: its pairs (PairedThumbnailNames), less what a change another
// program is making there takes away (ChangeInProgress) of the vault in
// dataDir.
std::vector<std::string> ListedPictureNames(const std::string& dataDir, const std::string& folder);

// True for the name of a temporary file or folder: "." + a name +
// ".XXXXXX.part".
bool IsLeftoverName(std::string_view name);

// Removes the leftovers of cut-off writes directly inside folder: temporary
// ".NAME.XXXXXX.part" files and folders. Returns the paths removed.
std::vector<std::string> RemoveLeftovers(const std::string& folder);

// Removes thumbnails without their record directly inside folder (half
// pairs: never listed, and made again from nothing). Returns the paths.
std::vector<std::string> RemoveHalfPairs(const std::string& folder);

}  // namespace qm
