#include "platform/filesystem.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace qm::platform {

namespace {

unsigned char AsciiUpper(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
}

bool IsDotOrDotDot(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryType TypeOf(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::Regular;
    if (S_ISDIR(mode)) return EntryType::Directory;
    if (S_ISLNK(mode)) return EntryType::Symlink;
    return EntryType::Other;
}

// The entry's type from the listing, or from lstat where the file system
// leaves it unknown. Nothing when the entry has gone meanwhile.
std::optional<EntryType> TypeOfEntry(int dirFd, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG: return EntryType::Regular;
        case DT_DIR: return EntryType::Directory;
        case DT_LNK: return EntryType::Symlink;
        case DT_UNKNOWN: {
            struct stat st;
            if (::fstatat(dirFd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
            return TypeOf(st.st_mode);
        }
        default: return EntryType::Other;
    }
}

// Whether the folder open as fd is known to have no sub-folders without
// reading it: its link count is 2 (itself and its entry in its parent) on a
// file system that adds one for each sub-folder's "..". Others (Btrfs, NFS,
// CIFS, FUSE...) give counts that say nothing, so they are read.
bool HasNoSubfolders(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_nlink != 2) return false;
    struct statfs fsInfo;
    if (::fstatfs(fd, &fsInfo) != 0) return false;
    switch (static_cast<unsigned long>(fsInfo.f_type)) {
        case EXT4_SUPER_MAGIC:  // also ext2 and ext3
        case XFS_SUPER_MAGIC:
        case TMPFS_MAGIC: return true;
        default: return false;
    }
}

// "Cannot open file "/v/Images/1.dat". No such file or directory", as
// FileStream says it.
template <class E>
E FileFailure(const char* verb, const std::string& path, const std::string& reason) {
    return E(std::string("Cannot ") + verb + " file \"" + path + "\". " + reason, path, reason);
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
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    if (HasNoSubfolders(fd)) {
        ::close(fd);
        return names;
    }
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return names;
    }
    while (const dirent* entry = ::readdir(dir)) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        if (TypeOfEntry(fd, *entry) == EntryType::Directory) names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

void ForEachEntry(const std::string& path,
                  const std::function<void(std::string_view name, EntryType type)>& visit) {
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return;
    const int fd = ::dirfd(dir);
    try {
        while (const dirent* entry = ::readdir(dir)) {
            if (IsDotOrDotDot(entry->d_name)) continue;
            if (const std::optional<EntryType> type = TypeOfEntry(fd, *entry)) visit(entry->d_name, *type);
        }
    } catch (...) {
        ::closedir(dir);
        throw;
    }
    ::closedir(dir);
}

std::vector<NamedEntry> ListEntries(const std::string& path) {
    std::vector<NamedEntry> entries;
    ForEachEntry(path, [&](std::string_view name, EntryType type) {
        entries.push_back({std::string(name), type});
    });
    return entries;
}

std::size_t ReadFileStart(const std::string& path, void* buffer, std::size_t count) {
    // O_NONBLOCK: the open of a FIFO does not wait for a writer. It means
    // nothing for a regular file, the only kind that is read.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        struct stat st;
        // A socket cannot be opened at all: say what it is instead.
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw FileFailure<FileOpenError>("open", path, NotARegularFileReason(st.st_mode));
        }
        throw FileFailure<FileOpenError>("open", path, SystemReason(error));
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw FileFailure<FileOpenError>("open", path, SystemReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw FileFailure<FileOpenError>("open", path, NotARegularFileReason(st.st_mode));
    }
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t total = 0;
    while (total < count) {
        const ssize_t got = ::pread(fd, out + total, count - total, static_cast<off_t>(total));
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            throw FileFailure<ReadError>("read", path, SystemReason(error));
        }
        if (got == 0) break;
        total += static_cast<std::size_t>(got);
    }
    ::close(fd);
    return total;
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
    int error = BeforeStep("sync folder");
    const int fd = error == 0 ? ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (error == 0 && fd < 0) error = errno;
    if (fd >= 0) {
        if (::fsync(fd) == 0)
            AfterSync(fd);
        else if (errno != EINVAL)
            error = errno;
        ::close(fd);
    }
    if (error != 0) {
        const std::string reason = SystemReason(error);
        throw WriteError("Cannot sync the folder \"" + path + "\". " + reason, path, reason);
    }
}

}  // namespace qm::platform
