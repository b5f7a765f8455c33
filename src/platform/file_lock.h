#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace qm::platform {

// An exclusive advisory lock (flock) on a file, held for as long as the
// object lives; the system drops it when the process ends, however it ends,
// so a killed program never leaves the vault locked.
class FileLock {
public:
    // Creates the lock file if need be (0600; only a regular file is used)
    // and takes the lock, trying again until wait has passed while another
    // process holds it. Nothing when it stayed held. Raises FileOpenError
    // when the lock file cannot be opened.
    static std::optional<FileLock> Acquire(const std::string& path, std::chrono::milliseconds wait);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace qm::platform
