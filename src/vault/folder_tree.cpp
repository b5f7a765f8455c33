/*
 * Reads the vault's folder tree from the disk and turns tree paths such as "Images/a/b" into the
 * chain of folder names below the root. VaultSubfolders decides which directories count and in
 * what order; RecursiveBuild uses it for the whole tree, while FindFolder walks only along the
 * requested path. FindFolderByTreePath searches a built tree instead. Both compare with
 * SameTreePath, ignoring ASCII case only, and take the first match in sibling order.
 */
#include "vault/folder_tree.h"

#include <algorithm>

#include "platform/attributes.h"
#include "platform/filesystem.h"
#include "vault/layout.h"

namespace qm {

namespace {

// name is a real directory inside its parent (never a link, so the tree
// never leaves the vault).
bool IsVaultFolder(const std::string& parent, const std::string& name) {
    // Empty names and names with a leading '.', such as the temporary folders made while a folder
    // is created, never show.
    if (name.empty() || name[0] == '.') return false;
    const std::uint32_t attributes = platform::GetAttributes(parent + "/" + name);
    if (attributes == platform::kInvalidAttributes || (attributes & platform::kAttrSystem)) return false;
    // A directory without the hidden attribute is not a vault folder, whatever its name.
    return (attributes & platform::kAttrDirectory) && (attributes & platform::kAttrHidden);
}

char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string JoinNames(const std::vector<std::string>& names) {
    std::string joined;
    for (const std::string& name : names) joined += "/" + name;
    return joined;
}

std::vector<std::string_view> SplitTreePath(std::string_view treePath) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t slash = treePath.find('/', start);
        // With no slash left, npos as the length takes the rest; "Images/a/" or "Images//a" yields
        // an empty part, which no vault folder name matches.
        parts.push_back(treePath.substr(start, slash == std::string_view::npos ? slash : slash - start));
        if (slash == std::string_view::npos) return parts;
        start = slash + 1;
    }
}

// Depth first, siblings in order, for the first folder below diskPath whose
// names match parts[depth..] one by one; chain gets the names.
bool FindAlong(const std::string& diskPath, const std::vector<std::string_view>& parts, std::size_t depth,
               std::vector<std::string>& chain) {
    for (const std::string& name : VaultSubfolders(diskPath)) {
        if (!SameTreePath(name, parts[depth])) continue;
        chain.push_back(name);
        // On a dead end the name is popped and the next matching sibling is tried, so with "A" and
        // "a" both present, "Images/a/x" succeeds through whichever holds an x first.
        if (depth + 1 == parts.size() || FindAlong(diskPath + "/" + name, parts, depth + 1, chain))
            return true;
        chain.pop_back();
    }
    return false;
}

// Pre-order walk (parent before children, siblings in order) for the first
// node whose tree path matches; chain holds the names from below the root.
bool FindInChildren(const FolderNode& node, const std::string& nodeTreePath, std::string_view treePath,
                    std::vector<std::string>& chain) {
    for (const FolderNode& child : node.children) {
        std::string childPath = nodeTreePath + "/" + child.name;
        chain.push_back(child.name);
        // The match is tested before descending: a parent is found before any of its children.
        if (SameTreePath(childPath, treePath)) return true;
        if (FindInChildren(child, childPath, treePath, chain)) return true;
        chain.pop_back();
    }
    return false;
}

}  // namespace

std::vector<std::string> VaultSubfolders(const std::string& diskPath) {
    std::vector<std::string> names = platform::ListSubfolders(diskPath);
    // Filtered before sorting, so the sort only orders names that are kept.
    std::erase_if(names, [&](const std::string& name) { return !IsVaultFolder(diskPath, name); });
    std::sort(names.begin(), names.end(), platform::ListingOrderLess);
    return names;
}

void RecursiveBuild(FolderNode& parent, const std::string& diskPath) {
    for (std::string& name : VaultSubfolders(diskPath)) {
        parent.children.push_back(FolderNode{std::move(name), {}});
        // The path is built from the moved-in name now held by the new child, not from name.
        RecursiveBuild(parent.children.back(), diskPath + "/" + parent.children.back().name);
    }
}

FolderNode BuildFolderTree(const std::string& dataDir) {
    FolderNode root{kRootFolderName, {}};
    RecursiveBuild(root, VaultRootPath(dataDir));
    return root;
}

std::string TreePath(const std::vector<std::string>& names) {
    // Each name gets a leading "/", so {"a","b"} gives the root name + "/a/b" and an empty list
    // gives the root name alone.
    return kRootFolderName + JoinNames(names);
}

std::string DiskPath(const std::string& dataDir, const std::vector<std::string>& names) {
    return VaultRootPath(dataDir) + JoinNames(names);
}

bool SameTreePath(std::string_view a, std::string_view b) {
    // AsciiLower maps byte to byte, so different lengths can never match.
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

std::optional<std::vector<std::string>> FindFolder(const std::string& dataDir, std::string_view treePath) {
    const std::vector<std::string_view> parts = SplitTreePath(treePath);
    // parts is never empty: SplitTreePath always adds at least one part, even for an empty path.
    if (!SameTreePath(parts[0], kRootFolderName)) return std::nullopt;
    std::vector<std::string> chain;
    if (parts.size() == 1) return chain;
    // The search starts at depth 1, as parts[0] is the root already matched.
    if (FindAlong(VaultRootPath(dataDir), parts, 1, chain)) return chain;
    return std::nullopt;
}

}  // namespace qm
