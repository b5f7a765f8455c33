/*
 * Acquire opens or creates the lock file, refuses anything but a regular file, then tries a
 * non-blocking flock every 50 ms until the deadline. The returned object owns the descriptor: a
 * move hands it over and leaves -1 behind, and closing it releases the lock.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "platform/errors.h"
#include "platform/filesystem.h"

namespace qm::platform {

std::optional<FileLock> FileLock::Acquire(const std::string& path, std::chrono::milliseconds wait) {
    // O_NONBLOCK and O_NOFOLLOW: a FIFO or a link planted under the lock's
    // name is refused rather than waited on or followed.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) throw FileOpenError("Cannot open file \"" + path + "\". " + SystemReason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const std::string reason =
            S_ISREG(st.st_mode) ? SystemReason(errno) : NotARegularFileReason(st.st_mode);
        ::close(fd);
        throw FileOpenError("Cannot open file \"" + path + "\". " + reason);
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FileLock(fd);
        // Any error but contention or an interrupted call ends the attempts at once.
        if (errno != EWOULDBLOCK && errno != EINTR) break;
        // A wait of zero gives exactly one try.
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::close(fd);
    return std::nullopt;
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor first releases any lock this object held.
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the descriptor drops the lock
}

}  // namespace qm::platform
