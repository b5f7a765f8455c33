#pragma once

#include <string>
#include <vector>

#include "vault/journal.h"

namespace qm {

// How the vault stays whole when a program is cut off.
//
// Single files are written whole or not at all: into a private temporary
// file beside the target (".NAME.XXXXXX.part"), synced, then renamed into
// place. Each operation that touches several files first writes the intent
// journal (journal.h), synced, and removes it when it has ended; the next
// program that opens the vault under its lock (recovery runs nowhere else)
// finds a journal only when the operation was cut off, and then:
//
//   import  The thumbnail of a pair goes into place before its record, so a
//           pair cut in half is a thumbnail without a record. In the folders
//           the import wrote to, such thumbnails and any ".part" leftovers
//           are removed: the pair in hand is undone, the pairs before it
//           stay. Which of the import's files were done is kept
//           (interrupted_import.h), so that running the same import again
//           does not add them twice.
//   move    The journal lists every pair with its target stamp, chosen free
//           before anything moved. Each pair is moved the rest of the way:
//           a thumbnail already at the target fetches its record.
//   delete  Records go before their thumbnails (a picture without its record
//           is no longer listed). Every listed pair is deleted the rest of
//           the way.
//   rmdir   The folder is deleted the rest of the way.
//   mkdir   A folder is made under a temporary ".NAME.XXXXXX.part" name,
//           hidden, then renamed into place; a leftover is removed.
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
// journal. Only for a program that holds the vault's lock.
RecoveryReport FinishInterruptedWork(const std::string& dataDir);

// The journal records each operation writes, and what recovery reads. Paths
// are relative to the data folder.
namespace journal_records {

inline constexpr const char* kImport = "import";
inline constexpr const char* kMove = "move";
inline constexpr const char* kDelete = "delete";
inline constexpr const char* kRemoveFolder = "rmdir";
inline constexpr const char* kMakeFolder = "mkdir";

// Records that follow the first: a folder an operation writes in, a pair,
// an import's source (by its digest) and its progress.
inline constexpr const char* kFolder = "folder";
inline constexpr const char* kPair = "pair";
inline constexpr const char* kSource = "source";
inline constexpr const char* kDone = "done";

}  // namespace journal_records

// Removes the leftovers of cut-off writes directly inside folder: temporary
// ".NAME.XXXXXX.part" files and folders. Returns the paths removed.
std::vector<std::string> RemoveLeftovers(const std::string& folder);

// Removes thumbnails without their record directly inside folder (half
// pairs: never listed, and made again from nothing). Returns the paths.
std::vector<std::string> RemoveHalfPairs(const std::string& folder);

}  // namespace qm
