#pragma once

#include <string>

namespace qm {

enum class CreateFolderResult {
    Created,
    AlreadyExists,
    InvalidName
};

// Creates parentDiskPath + "/" + name (with missing parents) and hides it.
// AlreadyExists when a directory is already there (an empty name, "." or ".."
// names a folder that exists). InvalidName, with nothing made, for a name
// holding "/": pasted text is not filtered, and "../x" would make a folder
// outside the vault. Other failures are not reported.
CreateFolderResult CreateFolder(const std::string& parentDiskPath, const std::string& name);

// Renames the folder at oldDiskPath to newName in the same parent folder.
// Never replaces: fails (returns false, changes nothing) when the target
// exists, the name is empty, ".", ".." or holds "/" (the folder would leave
// its parent, and its pictures the tree), or the move fails.
bool RenameFolder(const std::string& oldDiskPath, const std::string& newName);

// Deletes every file of folder and, with recurse, every sub-folder (emptied
// depth first, its attributes reset to the directory attribute alone, then
// removed). System sub-folders are left alone. Symbolic links are removed as
// links and never followed; a folder that is itself a link is not emptied.
// Outcomes are not reported.
void EmptyFolder(const std::string& folder, bool recurse);

// Deletes the vault folder at diskPath with everything below it, then the
// folder itself. Does nothing when diskPath is not a real directory (checked
// without following links) strictly below vaultRoot.
void DeleteFolder(const std::string& diskPath, const std::string& vaultRoot);

}  // namespace qm
