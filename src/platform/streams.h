#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// A byte stream with a size and a position, like the run-time's streams that
// every container and record operation works on. Counts are 64-bit.
class Stream {
public:
    virtual ~Stream() = default;

    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    virtual void SetPosition(std::int64_t pos) = 0;

    // Plain read: up to count bytes, returns how many were read (0 at the end).
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    // Plain write: returns how many bytes were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;

    // Exactly count bytes or ReadError ("Stream read error").
    void ReadBuffer(void* buffer, std::int64_t count);
    // Exactly count bytes or WriteError ("Stream write error").
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source's position (count 0: all of source from
    // its start); returns the number copied.
    std::int64_t CopyFrom(Stream& source, std::int64_t count);
};

// A growable in-memory stream.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<std::uint8_t> bytes);
    ~MemoryStream() override;  // overwrites the bytes: they may be decrypted data

    std::int64_t Size() const override;
    std::int64_t Position() const override;
    void SetPosition(std::int64_t pos) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;

    void SetSize(std::int64_t size);
    void Clear();
    const std::uint8_t* Data() const { return bytes_.data(); }
    std::uint8_t* Data() { return bytes_.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    // Moves the bytes out; the stream is left empty.
    std::vector<std::uint8_t> TakeBytes();

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// A file opened for reading, or created anew for writing.
//
// Only a regular file is opened for reading: a FIFO, device, socket or folder
// of that name is refused at once (never waited on), so nothing can make a
// reader hang.
//
// A created file is written crash-safely: the bytes go to a private (0600)
// temporary file beside the target (named "." + the target's name + ".XXXXXX
// .part", so that listings skip it), and Commit() flushes it to the disk,
// renames it over the target and syncs the folder. A stream destroyed without
// Commit() removes its temporary file, so an operation that fails half-way
// never leaves a half-written file under the target's name.
//
// Create makes a private file (0600), as every vault file is. CreateOrdinary
// makes the file a user asked for outside the vault (an exported picture):
// once in place it has the permissions any new file of the user's gets
// (0666 less the umask).
//
// Every failure names the target file and the system's reason, as in
// "Cannot write file "/v/Images/1.tmb". No space left on device".
class FileStream : public Stream {
public:
    enum class Mode {
        OpenRead,
        Create,
        CreateOrdinary
    };

    // Raises FileOpenError ("Cannot open file "%s". %s") or FileCreateError
    // ("Cannot create file "%s". %s") with the path and the system's reason.
    FileStream(const std::string& path, Mode mode);
    ~FileStream() override;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    std::int64_t Size() const override;
    std::int64_t Position() const override;
    void SetPosition(std::int64_t pos) override;
    // Raises ReadError ("Cannot read file ...") when the disk fails.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Raises WriteError ("Cannot write file ...") when the disk is full or
    // fails; otherwise writes everything.
    std::int64_t Write(const void* buffer, std::int64_t count) override;

    // For a created file: flush, rename into place (replacing what is
    // there), sync the folder. Raises WriteError when the flush fails and
    // FileCreateError when the file cannot be put in place (the temporary
    // file is removed either way). A no-op for a file opened for reading.
    void Commit();

    // Flushes the file and puts it in place under target (a name in the same
    // folder as the path it was created for) only if nothing is there yet.
    // False, with the file still uncommitted, when target is taken: the
    // caller may try another name. Raises as Commit does for other failures.
    // The folder is synced only with syncFolder (a caller putting several
    // files in place syncs it once).
    bool CommitNoReplace(const std::string& target, bool syncFolder = true);

    // Closes the file; a created file that was not committed is discarded.
    void Close();

    const std::string& Path() const { return path_; }

private:
    void Flush();

    std::string path_;
    std::string tempPath_;
    Mode mode_;
    int fd_ = -1;
    bool flushed_ = false;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
};

}  // namespace qm
