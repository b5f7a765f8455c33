/*
 * Three Stream adapters around a picture record's plaintext. RecordStream serves the 276 header
 * bytes and then a source file's bytes, so encryption can pull a record chunk by chunk.
 * RecordPayloadStream takes decrypted bytes, drops the header part and forwards the rest to a
 * target. BoundedStream caps reads from another stream, and each adapter raises an error in the
 * direction it does not serve.
 */
#include "vault/record_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"

namespace qm {

RecordStream::RecordStream(const std::array<std::uint8_t, kImageHeaderSize>& header, Stream& source,
                           std::string sourceName)
    : header_(header), source_(source), sourceName_(std::move(sourceName)), sourceSize_(source.Size()) {
    source_.SetPosition(0);
}

RecordStream::~RecordStream() {
    // The header holds the picture's path: do not leave it behind in memory.
    std::fill(header_.begin(), header_.end(), std::uint8_t{0});
}

std::int64_t RecordStream::Size() const {
    return static_cast<std::int64_t>(kImageHeaderSize) + sourceSize_;
}

std::int64_t RecordStream::Position() const {
    return position_;
}

void RecordStream::SetPosition(std::int64_t pos) {
    pos = std::clamp<std::int64_t>(pos, 0, Size());
    const auto headerSize = static_cast<std::int64_t>(kImageHeaderSize);
    // A position inside the header puts the source at its start; later positions are shifted by
    // 276, so 300 puts it at 24.
    source_.SetPosition(pos > headerSize ? pos - headerSize : 0);
    position_ = pos;
}

std::int64_t RecordStream::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    const auto headerSize = static_cast<std::int64_t>(kImageHeaderSize);
    // With position 270 and a count of 10, the header gives 6 bytes and the loop then reads 4 file
    // bytes; at the end the count becomes 0.
    count = std::clamp<std::int64_t>(count, 0, Size() - position_);
    std::int64_t done = 0;

    if (position_ < headerSize && count > 0) {
        const std::int64_t n = std::min(count, headerSize - position_);
        std::memcpy(out, header_.data() + position_, static_cast<std::size_t>(n));
        position_ += n;
        done += n;
    }
    while (done < count) {
        const std::int64_t n = source_.Read(out + done, count - done);
        // A source read of 0 or less before the clamped count is reached means the file shrank
        // after its size was taken.
        if (n <= 0) {
            throw ReadError("The file \"" + sourceName_ + "\" became shorter while it was being imported",
                            sourceName_, "It became shorter while it was being imported");
        }
        position_ += n;
        done += n;
    }
    return done;
}

std::int64_t RecordStream::Write(const void*, std::int64_t) {
    throw WriteError("Stream write error");
}

RecordPayloadStream::RecordPayloadStream(Stream& target, std::int64_t skip) : target_(target), skip_(skip) {}

std::int64_t RecordPayloadStream::Size() const {
    return written_;
}

std::int64_t RecordPayloadStream::Position() const {
    return rewound_ ? 0 : written_;
}

void RecordPayloadStream::SetPosition(std::int64_t pos) {
    // The current position, including 0 before anything was written, is a no-op and leaves writing
    // allowed.
    if (pos == Position()) return;
    if (pos == 0) {
        rewound_ = true;
        return;
    }
    throw StreamError("A record is written to its target in one pass");
}

std::int64_t RecordPayloadStream::Read(void*, std::int64_t) {
    throw ReadError("Stream read error");
}

std::int64_t RecordPayloadStream::Write(const void* buffer, std::int64_t count) {
    if (rewound_) throw WriteError("Stream write error");
    if (count <= 0) return 0;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::int64_t dropped = 0;
    // With skip 276, a first write of 300 bytes drops 276 and forwards 24; later writes forward
    // everything, and written_ counts dropped bytes too.
    if (written_ < skip_) dropped = std::min(count, skip_ - written_);
    if (count > dropped) target_.WriteBuffer(in + dropped, count - dropped);
    written_ += count;
    return count;
}

BoundedStream::BoundedStream(Stream& source, std::int64_t limit)
    : source_(source), limit_(std::min(limit, source.Size())) {}

std::int64_t BoundedStream::Size() const {
    return limit_;
}

std::int64_t BoundedStream::Position() const {
    return source_.Position();
}

void BoundedStream::SetPosition(std::int64_t pos) {
    source_.SetPosition(std::clamp<std::int64_t>(pos, 0, limit_));
}

std::int64_t BoundedStream::Read(void* buffer, std::int64_t count) {
    // Room is counted from the source's own position, so reads stop at the limit and return 0
    // there.
    const std::int64_t left = limit_ - source_.Position();
    return left <= 0 ? 0 : source_.Read(buffer, std::min(count, left));
}

std::int64_t BoundedStream::Write(const void*, std::int64_t) {
    throw WriteError("Stream write error");
}

}  // namespace qm
