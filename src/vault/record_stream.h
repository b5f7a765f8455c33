#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/streams.h"
#include "vault/record.h"

namespace qm {

// The plaintext of a record file, read without assembling it in memory: the
// 276 header bytes, then the bytes of the imported file straight from its
// stream. The container encrypts it chunk by chunk, so a 2 GB picture never
// sits in memory.
//
// The record holds exactly as many file bytes as the file had when it was
// opened; a file that shrinks meanwhile raises ReadError naming it rather
// than leaving a record shorter than its header says.
class RecordStream : public Stream {
public:
    // source is read from its start; sourceName is used in error messages.
    RecordStream(const std::array<std::uint8_t, kImageHeaderSize>& header, Stream& source,
                 std::string sourceName);
    ~RecordStream() override;

    std::int64_t Size() const override;
    std::int64_t Position() const override;
    void SetPosition(std::int64_t pos) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Read-only: raises WriteError.
    std::int64_t Write(const void* buffer, std::int64_t count) override;

private:
    std::array<std::uint8_t, kImageHeaderSize> header_;
    Stream& source_;
    std::string sourceName_;
    std::int64_t sourceSize_;
    std::int64_t position_ = 0;
};

// The other direction: a write-only stream that drops the first skip bytes
// written to it (the record header) and passes the rest, the imported file's
// bytes, on to target. Export and viewing decrypt a record through it, so the
// picture is copied once, straight to where it is going.
class RecordPayloadStream : public Stream {
public:
    RecordPayloadStream(Stream& target, std::int64_t skip = kImageHeaderSize);

    // Bytes written so far, the skipped ones included.
    std::int64_t Size() const override;
    std::int64_t Position() const override;
    // Only the current end (nothing to do) or 0 (a decryption rewinds its
    // destination when it is done) are accepted; writing after a rewind
    // raises WriteError.
    void SetPosition(std::int64_t pos) override;
    // Write-only: raises ReadError.
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;

    // True once at least the skipped bytes have arrived.
    bool HeaderComplete() const { return written_ >= skip_; }

private:
    Stream& target_;
    std::int64_t skip_;
    std::int64_t written_ = 0;
    bool rewound_ = false;
};

// A read-only view of the first limit bytes of another stream: a record is
// decrypted only as far as its header says it reaches.
class BoundedStream : public Stream {
public:
    BoundedStream(Stream& source, std::int64_t limit);

    std::int64_t Size() const override;
    std::int64_t Position() const override;
    void SetPosition(std::int64_t pos) override;
    std::int64_t Read(void* buffer, std::int64_t count) override;
    // Read-only: raises WriteError.
    std::int64_t Write(const void* buffer, std::int64_t count) override;

private:
    Stream& source_;
    std::int64_t limit_;
};

}  // namespace qm
