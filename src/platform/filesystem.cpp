#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/attributes.h"
#include "platform/fault_injection.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace qm::platform {

namespace {

unsigned char AsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

}  // namespace

bool ListingOrderLess(std::string_view a, std::string_view b) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char ca = AsciiUpper(static_cast<unsigned char>(a[i]));
        unsigned char cb = AsciiUpper(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    if (a.size() != b.size()) return a.size() < b.size();
    return a < b;  // same name but for case: byte-wise, so the order is total
}

std::vector<DirEntry> ListDirectory(const std::string& path) {
    std::vector<DirEntry> entries;
    std::error_code ec;
    fs::directory_iterator it(fs::path(path), ec);
    const fs::directory_iterator end;
    while (!ec && it != end) {
        // The type comes from the listing itself (or lstat): never followed.
        fs::file_type type = it->symlink_status(ec).type();
        if (!ec) {
            DirEntry entry;
            entry.name = it->path().filename().native();
            entry.isSymlink = type == fs::file_type::symlink;
            entry.isDirectory = type == fs::file_type::directory;
            entry.isRegular = type == fs::file_type::regular;
            entry.attributes = entry.isDirectory ? detail::AttributesOfEntry(it->path().native(), true) : 0;
            entries.push_back(std::move(entry));
        }
        // An entry that vanished between the listing and its stat is skipped.
        ec.clear();
        it.increment(ec);
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return ListingOrderLess(a.name, b.name); });
    return entries;
}

std::string SystemReason(int error) {
    return std::strerror(error);
}

std::string NotARegularFileReason(unsigned mode) {
    if (S_ISDIR(mode)) return SystemReason(EISDIR);
    if (S_ISFIFO(mode)) return "A FIFO, not a regular file";
    if (S_ISSOCK(mode)) return "A socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "A device, not a regular file";
    return "Not a regular file";
}

int MoveNoReplace(const std::string& from, const std::string& to) {
    if (const int injected = BeforeStep("rename")) return injected;
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the no-replace flag: test, then rename. A racing
    // creation of the target in between is the one case this cannot catch;
    // the vault's lock keeps a second writer out.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0) return EEXIST;
    if (errno != ENOENT) return errno;
    return std::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) {
    if (const int injected = BeforeStep("unlink")) return injected;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

int RemoveFolder(const std::string& path) {
    if (const int injected = BeforeStep("rmdir")) return injected;
    return ::rmdir(path.c_str()) == 0 ? 0 : errno;
}

int MakeFolder(const std::string& path) {
    if (const int injected = BeforeStep("mkdir")) return injected;
    return ::mkdir(path.c_str(), 0700) == 0 ? 0 : errno;
}

int MakePrivate(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return errno;
    if (S_ISLNK(st.st_mode) || (st.st_mode & 077) == 0) return 0;
    if (const int injected = BeforeStep("chmod")) return injected;
    return ::chmod(path.c_str(), st.st_mode & 07700) == 0 ? 0 : errno;
}

int CreateDirectories(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(fs::path(path), ec)) return 0;
    // Each missing level is made private; levels that exist are left as they are.
    const std::string parent = FolderOf(path);
    if (parent != path && parent != "." && !fs::is_directory(fs::path(parent), ec)) {
        if (const int error = CreateDirectories(parent)) return error;
    }
    const int error = MakeFolder(path);
    if (error == EEXIST && !fs::is_directory(fs::path(path), ec)) return ENOTDIR;
    return error == EEXIST ? 0 : error;
}

std::vector<std::string> ListSubfolders(const std::string& path) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) isFolder = IsRealDirectory(JoinPath(path, name));
        if (isFolder) names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

bool IsRealDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

void SyncDirectory(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace qm::platform
