#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One vault folder as the tree shows it: its name and its sub-folders in the
// listing's order (names compared after ASCII upper-casing, ties byte-wise).
struct FolderNode {
    std::string name;
    std::vector<FolderNode> children;
};

// Adds a child to parent for every vault folder directly inside diskPath
// (hidden directories only; not system; no name beginning with "."), and
// recursively below each. A folder that cannot be enumerated adds nothing.
// Only folders are read: the pictures beside them cost nothing.
void RecursiveBuild(FolderNode& parent, const std::string& diskPath);

// The vault folders directly inside diskPath, as RecursiveBuild takes them,
// in the listing's order.
std::vector<std::string> VaultSubfolders(const std::string& diskPath);

// The whole tree: a root named "Images" built from dataDir + "/Images".
FolderNode BuildFolderTree(const std::string& dataDir);

// names: the folder names below the root, top down (empty for the root).
// Tree path: "Images" or "Images/a/b". Disk path: dataDir + "/Images/a/b".
std::string TreePath(const std::vector<std::string>& names);
std::string DiskPath(const std::string& dataDir, const std::vector<std::string>& names);

// Tree paths compare equal ignoring the case of A-Z only.
bool SameTreePath(std::string_view a, std::string_view b);
// True for "Images" in any ASCII capitals.
bool IsRootTreePath(std::string_view treePath);

// What SelectNodeByPath selects: the first node, root first and then depth
// first with siblings in order, whose tree path equals treePath by
// SameTreePath. Gives the names below the root (empty for the root itself),
// or nothing when no node has that path.
std::optional<std::vector<std::string>> FindFolderByTreePath(const FolderNode& root,
                                                             std::string_view treePath);

// The same answer as FindFolderByTreePath on BuildFolderTree(dataDir), read
// from the disk along treePath only: the folders that lead to it and no
// others, so it costs the same in a vault of any size.
std::optional<std::vector<std::string>> FindFolder(const std::string& dataDir, std::string_view treePath);

}  // namespace qm
