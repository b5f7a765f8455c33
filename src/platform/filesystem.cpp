#include "platform/filesystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/attributes.h"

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

bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace flag: test, then rename. A racing
    // creation of the target in between is the one case this cannot catch.
    struct stat st;
    if (lstat(to.c_str(), &st) == 0 || errno != ENOENT) return false;
    return std::rename(from.c_str(), to.c_str()) == 0;
}

bool CreateDirectories(const std::string& path) {
    std::error_code ec;
    fs::create_directories(fs::path(path), ec);
    return fs::is_directory(fs::path(path), ec);
}

bool IsRealDirectory(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

void SyncDirectory(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

}  // namespace qm::platform
