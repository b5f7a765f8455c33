#include "vault/folder_tree.h"

#include "platform/attributes.h"
#include "platform/filesystem.h"
#include "vault/layout.h"

namespace qm {

namespace {

bool IsVaultFolder(const platform::DirEntry& entry) {
    if (entry.name.empty() || entry.name[0] == '.') return false;
    if (entry.attributes & platform::kAttrSystem) return false;
    // A link is never a directory here, so the tree never leaves the vault.
    return entry.isDirectory && (entry.attributes & platform::kAttrHidden);
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += "/" + name;
    return joined;
}

// Pre-order walk (parent before children, siblings in order) for the first
// node whose tree path matches; chain holds the names from below the root.
bool FindInChildren(const FolderNode& node, const std::string& nodeTreePath, std::string_view treePath,
                    std::vector<std::string>& chain) {
    for (const FolderNode& child : node.children) {
        std::string childPath = nodeTreePath + "/" + child.name;
        chain.push_back(child.name);
        if (SameTreePath(childPath, treePath)) return true;
        if (FindInChildren(child, childPath, treePath, chain)) return true;
        chain.pop_back();
    }
    return false;
}

}  // namespace

void RecursiveBuild(FolderNode& parent, const std::string& diskPath) {
    for (const platform::DirEntry& entry : platform::ListDirectory(diskPath)) {
        if (!IsVaultFolder(entry)) continue;
        parent.children.push_back(FolderNode{entry.name, {}});
        RecursiveBuild(parent.children.back(), diskPath + "/" + entry.name);
    }
}

FolderNode BuildFolderTree(const std::string& dataDir) {
    FolderNode root{kRootFolderName, {}};
    RecursiveBuild(root, VaultRootPath(dataDir));
    return root;
}

std::string TreePath(const std::vector<std::string>& names) {
    return kRootFolderName + JoinNames(names);
}

std::string DiskPath(const std::string& dataDir, const std::vector<std::string>& names) {
    return VaultRootPath(dataDir) + JoinNames(names);
}

bool SameTreePath(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    }
    return true;
}

bool IsRootTreePath(std::string_view treePath) {
    return SameTreePath(treePath, kRootFolderName);
}

std::optional<std::vector<std::string>> FindFolderByTreePath(const FolderNode& root,
                                                             std::string_view treePath) {
    if (SameTreePath(root.name, treePath)) return std::vector<std::string>{};
    std::vector<std::string> chain;
    if (FindInChildren(root, root.name, treePath, chain)) return chain;
    return std::nullopt;
}

}  // namespace qm
