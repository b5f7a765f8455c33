#pragma once

// Test helpers shared by the platform and vault tests: the scratch folder,
// small file helpers, and a way to make a file undeletable.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace qm::test {

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Exists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

inline void MakeFolder(const std::string& path) {
    std::filesystem::create_directories(path);
}

// The raw text of user.DOSATTRIB, or "" when there is none.
inline std::string StoredAttributeText(const std::string& path) {
    char buffer[256];
    ssize_t n = lgetxattr(path.c_str(), "user.DOSATTRIB", buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

inline void StoreAttributeText(const std::string& path, const std::string& text) {
    if (lsetxattr(path.c_str(), "user.DOSATTRIB", text.data(), text.size(), 0) != 0)
        throw std::runtime_error("cannot set user.DOSATTRIB on " + path);
}

inline bool SupportsUserAttributes(const std::string& folder) {
    return lsetxattr(folder.c_str(), "user.quillmoor-probe", "1", 1, 0) == 0 &&
           lremovexattr(folder.c_str(), "user.quillmoor-probe") == 0;
}

// Makes a file impossible to delete or replace, even for root, while it
// lives (the file system's immutable flag). Ok() is false when the flag
// cannot be set (no privilege, or a file system without it).
class ImmutableFile {
public:
    explicit ImmutableFile(std::string path) : path_(std::move(path)) { ok_ = SetFlag(true); }
    ~ImmutableFile() {
        if (ok_) SetFlag(false);
    }
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool Ok() const { return ok_; }

private:
    bool SetFlag(bool on) {
        int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        close(fd);
        return done;
    }

    std::string path_;
    bool ok_ = false;
};

}  // namespace qm::test
