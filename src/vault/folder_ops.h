#pragma once

#include <string>
#include <vector>

#include "vault/progress.h"

namespace qm {

class Vault;

enum class CreateFolderResult {
    Created,
    AlreadyExists,
    InvalidName
};

// Creates parentDiskPath + "/" + name as a hidden vault folder, whole or not
// at all: made under a temporary name, hidden, then renamed into place, so
// a cut-off run never leaves a folder the tree cannot show. AlreadyExists
// when anything is at that path already (an empty name, "." or ".." name a
// folder that exists). InvalidName, with nothing made, for a name holding
// "/": pasted text is not filtered, and "../x" would make a folder outside
// the vault. Raises Error naming the folder when it cannot be made.
CreateFolderResult CreateFolder(Vault& vault, const std::string& parentDiskPath, const std::string& name);

// Makes path a hidden vault folder if it is not one yet, with its missing
// parents, each made whole as CreateFolder makes it. Raises Error naming the
// folder and the reason when it cannot. The caller's journal must name the
// parents (a leftover of a cut-off run lies there).
void MakeVaultFolders(const std::string& path);

// Renames the folder at oldDiskPath to newName in the same parent folder.
// Never replaces: fails (returns false, changes nothing) when the target
// exists, the name is empty, ".", ".." or holds "/" (the folder would leave
// its parent, and its pictures the tree), or the move fails.
bool RenameFolder(Vault& vault, const std::string& oldDiskPath, const std::string& newName);

// Deletes every file of folder and, with recurse, every sub-folder (emptied
// depth first, its attributes reset to the directory attribute alone, then
// removed). System sub-folders are left alone. Symbolic links are removed as
// links and never followed; a folder that is itself a link is not emptied.
// Returns what could not be deleted, each with the system's reason.
std::vector<Problem> EmptyFolder(const std::string& folder, bool recurse);

// Deletes the vault folder at diskPath with everything below it, then the
// folder itself; a run cut off on the way is finished by the next one.
// Does nothing when diskPath is not a real directory (checked without
// following links) strictly below the vault's root. Returns what could not
// be deleted.
std::vector<Problem> DeleteFolder(Vault& vault, const std::string& diskPath);

// What DeleteFolder does, without a journal: for recovery, which finishes a
// deletion that its own journal names.
std::vector<Problem> RemoveFolderTree(const std::string& diskPath);

}  // namespace qm
