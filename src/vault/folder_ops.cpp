#include "vault/folder_ops.h"

#include <cerrno>
#include <string_view>

#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/hex.h"
#include "platform/paths.h"
#include "platform/random.h"
#include "vault/large_thumbnails.h"
#include "vault/recovery.h"
#include "vault/vault.h"

namespace qm {

namespace {

// True when diskPath lies strictly below vaultRoot and every folder on the
// way down, diskPath included, is a real directory: a deletion that starts
// there cannot be led out of the vault by a link.
bool IsRealFolderBelow(const std::string& diskPath, const std::string& vaultRoot) {
    const std::string root = platform::WithoutTrailingSlash(vaultRoot);
    const std::string path = platform::WithoutTrailingSlash(diskPath);
    if (path.size() <= root.size() + 1 || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
        return false;
    }
    if (!platform::IsRealDirectory(root)) return false;
    std::size_t start = root.size() + 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string_view name(path.data() + start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        if (!platform::IsRealDirectory(path.substr(0, end))) return false;
        start = end + 1;
    }
    return true;
}

std::string FolderError(const std::string& path, int error) {
    return "Cannot create the folder \"" + path + "\". " + platform::SystemReason(error);
}

// A fresh private folder beside the one to be made, named so that the tree
// and the listings skip it.
std::string MakeTemporaryFolder(const std::string& parent, std::string name) {
    if (name.size() > 200) name.resize(200);
    for (int attempt = 0;; ++attempt) {
        unsigned char random[4];
        platform::RandomBytes(random, sizeof random);
        const std::string path =
            platform::JoinPath(parent, "." + name + "." + platform::HexText(random, sizeof random) + ".part");
        const int error = platform::MakeFolder(path);
        if (error == 0) return path;
        if (error != EEXIST || attempt == 10)
            throw Error(FolderError(platform::JoinPath(parent, name), error));
    }
}

// Makes parent/name hidden, whole: EEXIST when something is there already.
int MakeHiddenFolder(const std::string& parent, const std::string& name) {
    const std::string temporary = MakeTemporaryFolder(parent, name);
    platform::AddHiddenAttribute(temporary);
    const int error = platform::MoveNoReplace(temporary, platform::JoinPath(parent, name));
    if (error != 0)
        platform::RemoveFolder(temporary);
    else
        platform::SyncDirectory(parent);
    return error;
}

void Collect(std::vector<Problem>& problems, const std::string& path, int error) {
    if (error != 0 && error != ENOENT) problems.push_back({path, platform::SystemReason(error)});
}

}  // namespace

CreateFolderResult CreateFolder(Vault& vault, const std::string& parentDiskPath, const std::string& name) {
    if (name.find('/') != std::string::npos) return CreateFolderResult::InvalidName;
    const std::string parent = platform::WithoutTrailingSlash(parentDiskPath);
    if (name.empty() || name == "." || name == ".." || platform::Exists(parent + "/" + name)) {
        return CreateFolderResult::AlreadyExists;
    }
    JournalScope journal(vault, {MakeFolderRecord{}, FolderRecord{vault.Relative(parent)}});
    const int error = MakeHiddenFolder(parent, name);
    journal.End();
    if (error == EEXIST) return CreateFolderResult::AlreadyExists;
    if (error != 0) throw Error(FolderError(parent + "/" + name, error));
    return CreateFolderResult::Created;
}

void MakeVaultFolders(const std::string& path) {
    if (platform::IsRealDirectory(path)) {
        platform::AddHiddenAttribute(path);
        return;
    }
    const std::string parent = platform::FolderOf(path);
    if (parent != path && parent != "." && parent != "/") MakeVaultFolders(parent);
    const int error = MakeHiddenFolder(parent, platform::NameOf(path));
    if (error != 0 && !(error == EEXIST && platform::IsRealDirectory(path)))
        throw Error(FolderError(path, error));
}

bool RenameFolder(Vault& vault, const std::string& oldDiskPath, const std::string& newName) {
    if (vault.ChangedByNewerVersion()) throw NewerVersionError();
    if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos) {
        return false;
    }
    const std::string oldPath = platform::WithoutTrailingSlash(oldDiskPath);
    const std::size_t slash = oldPath.rfind('/');
    if (slash == std::string::npos) return false;
    // A sibling of that name is never replaced: its pictures would be lost.
    // One rename: whole or not at all.
    const std::string newPath = oldPath.substr(0, slash) + "/" + newName;
    const int error = platform::MoveNoReplace(oldPath, newPath);
    if (error != 0) return false;
    platform::SyncDirectory(oldPath.substr(0, slash));
    RenameLargeThumbnailFolder(vault.DataDir(), oldPath, newPath);
    return true;
}

std::vector<Problem> EmptyFolder(const std::string& folder, bool recurse) {
    std::vector<Problem> problems;
    const std::string d = platform::WithoutTrailingSlash(folder);
    if (!platform::IsRealDirectory(d)) return problems;  // a link to a folder is not emptied

    // Files first; a link counts as a file and goes as a link. Of a pair the
    // record goes first (the listing order puts ".dat" before ".tmb"), so a
    // cut-off run leaves at worst a thumbnail, never an unlisted picture.
    for (const platform::DirEntry& entry : platform::ListDirectory(d)) {
        if (entry.isDirectory) continue;
        const std::string path = d + "/" + entry.name;
        if (platform::RemoveFile(path) != 0) {
            platform::SetAttributes(path, 0);
            Collect(problems, path, platform::RemoveFile(path));
        }
    }
    if (!recurse) return problems;

    // Then each sub-folder, emptied depth first and removed. System folders
    // stay; so does anything that is not a real directory.
    for (const platform::DirEntry& entry : platform::ListDirectory(d)) {
        if (entry.attributes & platform::kAttrSystem) {
            problems.push_back({d + "/" + entry.name, "It is a system folder"});
            continue;
        }
        if (!entry.isDirectory) continue;
        const std::string path = d + "/" + entry.name;
        platform::SetAttributes(path, platform::kAttrDirectory);
        std::vector<Problem> below = EmptyFolder(path, true);
        problems.insert(problems.end(), below.begin(), below.end());
        if (below.empty()) Collect(problems, path, platform::RemoveFolder(path));
    }
    return problems;
}

std::vector<Problem> RemoveFolderTree(const std::string& diskPath) {
    const std::string path = platform::WithoutTrailingSlash(diskPath);
    std::vector<Problem> problems = EmptyFolder(path, true);
    if (problems.empty()) Collect(problems, path, platform::RemoveFolder(path));
    platform::SyncDirectory(platform::FolderOf(path));
    return problems;
}

std::vector<Problem> DeleteFolder(Vault& vault, const std::string& diskPath) {
    if (!IsRealFolderBelow(diskPath, vault.RootPath())) return {};
    const std::string path = platform::WithoutTrailingSlash(diskPath);
    JournalScope journal(vault, {RemoveFolderRecord{}, FolderRecord{vault.Relative(path)}});
    std::vector<Problem> problems = RemoveFolderTree(path);
    journal.End();
    RemoveLargeThumbnailFolder(vault.DataDir(), path);
    return problems;
}

}  // namespace qm
