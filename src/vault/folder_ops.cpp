#include "vault/folder_ops.h"

#include <unistd.h>

#include <filesystem>
#include <string_view>
#include <system_error>

#include "platform/attributes.h"
#include "platform/filesystem.h"
#include "platform/paths.h"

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

}  // namespace

CreateFolderResult CreateFolder(const std::string& parentDiskPath, const std::string& name) {
    if (name.find('/') != std::string::npos) return CreateFolderResult::InvalidName;
    const std::string path = parentDiskPath + "/" + name;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) return CreateFolderResult::AlreadyExists;
    platform::CreateDirectories(path);
    // Hide only what was made here: never a file of that name, never through a link.
    if (platform::IsRealDirectory(path)) platform::AddHiddenAttribute(path);
    return CreateFolderResult::Created;
}

bool RenameFolder(const std::string& oldDiskPath, const std::string& newName) {
    if (newName.empty() || newName == "." || newName == ".." || newName.find('/') != std::string::npos) {
        return false;
    }
    const std::string oldPath = platform::WithoutTrailingSlash(oldDiskPath);
    std::size_t slash = oldPath.rfind('/');
    if (slash == std::string::npos) return false;
    // A sibling of that name is never replaced: its pictures would be lost.
    return platform::MoveNoReplace(oldPath, oldPath.substr(0, slash) + "/" + newName);
}

void EmptyFolder(const std::string& folder, bool recurse) {
    const std::string d = platform::WithoutTrailingSlash(folder);
    if (!platform::IsRealDirectory(d)) return;  // a link to a folder is not emptied

    // Files first; a link counts as a file and goes as a link.
    for (const platform::DirEntry& entry : platform::ListDirectory(d)) {
        if (entry.isDirectory) continue;
        const std::string path = d + "/" + entry.name;
        if (unlink(path.c_str()) != 0) {
            platform::SetAttributes(path, 0);
            unlink(path.c_str());
        }
    }
    if (!recurse) return;

    // Then each sub-folder, emptied depth first and removed. System folders
    // stay; so does anything that is not a real directory.
    for (const platform::DirEntry& entry : platform::ListDirectory(d)) {
        if (entry.attributes & platform::kAttrSystem) continue;
        if (!entry.isDirectory) continue;
        const std::string path = d + "/" + entry.name;
        platform::SetAttributes(path, platform::kAttrDirectory);
        EmptyFolder(path, true);
        rmdir(path.c_str());
    }
}

void DeleteFolder(const std::string& diskPath, const std::string& vaultRoot) {
    if (!IsRealFolderBelow(diskPath, vaultRoot)) return;
    const std::string path = platform::WithoutTrailingSlash(diskPath);
    EmptyFolder(path, true);
    rmdir(path.c_str());
}

}  // namespace qm
