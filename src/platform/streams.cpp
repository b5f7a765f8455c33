/*
 * Stream's ReadBuffer, WriteBuffer and CopyFrom loop over the Read and Write that MemoryStream and
 * FileStream supply. MemoryStream keeps its bytes in a vector and zeroes every block it drops,
 * shrinks or holds at destruction. FileStream reads a regular file with pread at its own position,
 * or writes to a hidden ".part" file beside the target. Commit or CommitNoReplace flushes that
 * file and renames it into place. Closing earlier removes it.
 */
#include "platform/streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"

namespace qm {

// --- Stream ---------------------------------------------------------------

void Stream::ReadBuffer(void* buffer, std::int64_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    // A Read returning 0 or less before count bytes have arrived means the source ended or failed;
    // either way the caller gets ReadError, never a short buffer.
    while (count > 0) {
        const std::int64_t got = Read(out, count);
        if (got <= 0) throw ReadError("Stream read error");
        out += got;
        count -= got;
    }
}

void Stream::WriteBuffer(const void* buffer, std::int64_t count) {
    // Write must take every byte in one call, and a short count is a failure. A count of 0 or less
    // writes nothing.
    if (count > 0 && Write(buffer, count) != count) throw WriteError("Stream write error");
}

std::int64_t Stream::CopyFrom(Stream& source, std::int64_t count) {
    // A count of 0 means the whole source: it is rewound and its Size taken, so an empty source
    // copies nothing and returns 0.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    const std::int64_t total = count;
    // The buffer holds at most 64 KiB and no more than count: copying 100000 bytes runs as 65536
    // and then 34464.
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min<std::int64_t>(count, 1 << 16)));
    try {
        while (count > 0) {
            const std::int64_t n = std::min<std::int64_t>(count, static_cast<std::int64_t>(buffer.size()));
            source.ReadBuffer(buffer.data(), n);
            WriteBuffer(buffer.data(), n);
            count -= n;
        }
    } catch (...) {
        // Zeroed before rethrowing too, since a failed copy may leave plaintext in it.
        platform::SecureFill(buffer.data(), 0, buffer.size());
        throw;
    }
    platform::SecureFill(buffer.data(), 0, buffer.size());  // may have been plaintext
    return total;
}

// --- MemoryStream ---------------------------------------------------------

MemoryStream::MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

MemoryStream::~MemoryStream() {
    platform::SecureFill(bytes_.data(), 0, bytes_.size());
}

std::int64_t MemoryStream::Size() const {
    return static_cast<std::int64_t>(bytes_.size());
}

std::int64_t MemoryStream::Position() const {
    return position_;
}

void MemoryStream::SetPosition(std::int64_t pos) {
    // Negative positions become 0. Positions past the end are kept, and Read there returns 0.
    position_ = std::max<std::int64_t>(pos, 0);
}

std::int64_t MemoryStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t available = Size() - position_;
    const std::int64_t n = std::min(count, available);
    if (n <= 0) return 0;
    std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
    position_ += n;
    return n;
}

std::int64_t MemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // Writing past the end grows the vector first; resize fills any gap between the old end and
    // position_ with zeros.
    const std::int64_t end = position_ + count;
    if (end > Size()) SetSize(end);
    std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
    position_ = end;
    return count;
}

void MemoryStream::SetSize(std::int64_t size) {
    const auto newSize = static_cast<std::size_t>(std::max<std::int64_t>(size, 0));
    if (newSize > bytes_.capacity()) {
        // Grow by hand so that the old block can be burnt: it may hold
        // decrypted data.
        std::vector<std::uint8_t> grown;
        // Example: capacity 100 and newSize 150 reserve 200, so that repeated small writes do not
        // copy and burn every time.
        grown.reserve(std::max(newSize, bytes_.capacity() * 2));
        grown.assign(bytes_.begin(), bytes_.end());
        platform::SecureFill(bytes_.data(), 0, bytes_.size());
        bytes_.swap(grown);
    } else if (newSize < bytes_.size()) {
        // Shrinking zeroes the dropped tail before resize forgets it; the capacity stays, so
        // growing back within it needs no new block.
        platform::SecureFill(bytes_.data() + newSize, 0, bytes_.size() - newSize);
    }
    bytes_.resize(newSize);
    // The requested size, not newSize, is compared, so a position beyond a shrunk end is pulled
    // back to the new end.
    if (position_ > size) position_ = static_cast<std::int64_t>(newSize);
}

void MemoryStream::Clear() {
    platform::SecureFill(bytes_.data(), 0, bytes_.size());
    bytes_.clear();
    position_ = 0;
}

std::vector<std::uint8_t> MemoryStream::TakeBytes() {
    std::vector<std::uint8_t> taken;
    // The buffer is handed over without zeroing, and the stream is left empty at position 0.
    taken.swap(bytes_);
    position_ = 0;
    return taken;
}

// --- FileStream -----------------------------------------------------------

namespace {

// The process's umask, read without changing it (umask() would, for a moment,
// for every thread).
mode_t CurrentUmask() {
    // Falls back to 022 when /proc cannot be read or has no Umask line; the value is parsed as
    // octal.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status)) {
            unsigned value = 0;
            if (std::sscanf(line, "Umask: %o", &value) == 1) {
                mask = static_cast<mode_t>(value);
                break;
            }
        }
        std::fclose(status);
    }
    return mask;
}

template <class E>
E FileError(const char* verb, const std::string& path, const std::string& reason) {
    return E(std::string("Cannot ") + verb + " file \"" + path + "\". " + reason, path, reason);
}

FileOpenError OpenError(const std::string& path, const std::string& reason) {
    return FileError<FileOpenError>("open", path, reason);
}

FileCreateError CreateError(const std::string& path, int error) {
    return FileError<FileCreateError>("create", path, platform::SystemReason(error));
}

WriteError WriteFailure(const std::string& path, int error) {
    return FileError<WriteError>("write", path, platform::SystemReason(error));
}

ReadError ReadFailure(const std::string& path, int error) {
    return FileError<ReadError>("read", path, platform::SystemReason(error));
}

// Opens path for reading only when it is a regular file. O_NONBLOCK keeps
// the open of a FIFO from waiting for a writer; it means nothing for a
// regular file, and is cleared all the same.
int OpenRegularFile(const std::string& path, std::int64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // A socket cannot be opened at all ("No such device or address"):
        // say what it is instead.
        const int error = errno;
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
            throw OpenError(path, platform::NotARegularFileReason(st.st_mode));
        }
        throw OpenError(path, platform::SystemReason(error));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int error = errno;
        ::close(fd);
        throw OpenError(path, platform::SystemReason(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw OpenError(path, platform::NotARegularFileReason(st.st_mode));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = st.st_size;
    return fd;
}

}  // namespace

FileStream::FileStream(const std::string& path, Mode mode) : path_(path), mode_(mode) {
    if (mode == Mode::OpenRead) {
        fd_ = OpenRegularFile(path, size_);
        return;
    }

    // A name beginning with "." keeps the folder listing from taking the
    // temporary file for a record; the name is cut so that the suffixes fit.
    std::string name = platform::NameOf(path);
    // A path ending in "/" has an empty name and is refused with EISDIR.
    if (name.empty()) throw CreateError(path, EISDIR);
    if (name.size() > 200) name.resize(200);
    // "/v/Images/1.dat" becomes "/v/Images/.1.dat.XXXXXX.part". mkostemps replaces the six X and
    // keeps the 5-byte suffix ".part".
    std::string temp = platform::FolderOf(path) + "/." + name + ".XXXXXX.part";
    if (const int injected = platform::BeforeStep("create")) throw CreateError(path, injected);
    fd_ = ::mkostemps(temp.data(), 5, O_CLOEXEC);  // mode 0600
    if (fd_ < 0) throw CreateError(path, errno);
    tempPath_ = temp;
    // CreateOrdinary widens the 0600 file to 0666 less the umask, as an ordinary create would; the
    // other create modes keep 0600.
    if (mode == Mode::CreateOrdinary) ::fchmod(fd_, 0666 & ~CurrentUmask());
}

FileStream::~FileStream() {
    Close();
}

std::int64_t FileStream::Size() const {
    return size_;
}

std::int64_t FileStream::Position() const {
    return position_;
}

void FileStream::SetPosition(std::int64_t pos) {
    position_ = std::max<std::int64_t>(pos, 0);
}

std::int64_t FileStream::Read(void* buffer, std::int64_t count) {
    if (fd_ < 0) throw ReadFailure(path_, EBADF);
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        // pread at position_ leaves the descriptor's own offset alone, so SetPosition only has to
        // move position_.
        const ssize_t got = ::pread(fd_, out + total, static_cast<std::size_t>(count - total), position_);
        if (got < 0) {
            if (errno == EINTR) continue;
            // A failing disk is not the end of the file: say so.
            throw ReadFailure(path_, errno);
        }
        // The end of the file stops the loop, so Read returns fewer than count there and 0 at the
        // end.
        if (got == 0) break;
        total += got;
        position_ += got;
    }
    return total;
}

std::int64_t FileStream::Write(const void* buffer, std::int64_t count) {
    if (fd_ < 0 || mode_ == Mode::OpenRead) throw WriteFailure(path_, EBADF);
    if (const int injected = platform::BeforeStep("write")) throw WriteFailure(path_, injected);
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::int64_t total = 0;
    while (total < count) {
        const ssize_t put = ::pwrite(fd_, in + total, static_cast<std::size_t>(count - total), position_);
        if (put < 0) {
            if (errno == EINTR) continue;
            throw WriteFailure(path_, errno);
        }
        // A pwrite that takes 0 bytes would loop forever, so it is reported as a full disk.
        if (put == 0) throw WriteFailure(path_, ENOSPC);
        total += put;
        position_ += put;
        size_ = std::max(size_, position_);
    }
    return total;
}

void FileStream::Flush() {
    // flushed_ is set only after a successful fsync, so a repeated Flush costs nothing.
    if (flushed_) return;
    int error = platform::BeforeStep("sync");
    // After a failed fsync the data may never reach the disk, so the temporary file is dropped
    // instead of being committed.
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (error == 0) platform::AfterSync(fd_);
    if (error != 0) {
        Close();  // discards the temporary file
        throw WriteFailure(path_, error);
    }
    flushed_ = true;
}

void FileStream::Commit() {
    // There is nothing to commit for a read stream, or once the temporary file is gone after a
    // commit or Close.
    if (mode_ == Mode::OpenRead || tempPath_.empty()) return;
    Flush();
    ::close(fd_);
    fd_ = -1;
    int error = platform::BeforeStep("rename");
    if (error == 0 && ::rename(tempPath_.c_str(), path_.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        throw CreateError(path_, error);
    }
    tempPath_.clear();
    platform::SyncDirectory(platform::FolderOf(path_));
}

bool FileStream::CommitNoReplace(const std::string& target, bool syncFolder) {
    if (mode_ == Mode::OpenRead || tempPath_.empty()) return false;
    Flush();
    const int error = platform::MoveNoReplace(tempPath_, target);
    // EEXIST leaves the stream as it was, open with its flushed temporary file, so the caller may
    // try another target or Close.
    if (error == EEXIST) return false;
    if (error != 0) {
        Close();
        throw CreateError(target, error);
    }
    ::close(fd_);
    fd_ = -1;
    tempPath_.clear();
    // From here on, error messages from this stream name the target.
    path_ = target;
    if (syncFolder) platform::SyncDirectory(platform::FolderOf(target));
    return true;
}

void FileStream::Close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempPath_.empty()) {
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
    }
}

}  // namespace qm
