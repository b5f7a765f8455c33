// A container of more than 4 GiB: byte counts must not be cut to 32 bits.
//
// The source is a sparse file and the container is streamed from one
// Container on a second thread straight into another that decrypts it, so
// the test needs neither 4 GiB of disk nor of memory.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>

#include "crypto/container.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

constexpr std::int64_t kLength = (std::int64_t{1} << 32) + 5;  // ends in a 5-byte tail
constexpr std::int64_t kMarkerSize = 4096;

// A bounded pipe between a writing thread and a reading one. Its size is
// known up front, as a file's would be.
class PipeStream : public Stream {
public:
    explicit PipeStream(std::int64_t size) : size_(size), ring_(1 << 20) {}

    std::int64_t Size() const override { return size_; }
    std::int64_t Position() const override { return readTotal_; }
    void SetPosition(std::int64_t) override {}

    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        std::int64_t done = 0;
        std::unique_lock lock(mutex_);
        while (done < count) {
            changed_.wait(lock, [&] { return fill_ < ring_.size(); });
            const std::size_t n =
                std::min<std::size_t>(static_cast<std::size_t>(count - done), ring_.size() - fill_);
            const std::size_t tail = (head_ + fill_) % ring_.size();
            const std::size_t first = std::min(n, ring_.size() - tail);
            std::memcpy(ring_.data() + tail, in + done, first);
            std::memcpy(ring_.data(), in + done + static_cast<std::int64_t>(first), n - first);
            fill_ += n;
            done += static_cast<std::int64_t>(n);
            changed_.notify_all();
        }
        return count;
    }

    std::int64_t Read(void* buffer, std::int64_t count) override {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return fill_ > 0 || closed_; });
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(count), fill_);
        const std::size_t first = std::min(n, ring_.size() - head_);
        std::memcpy(out, ring_.data() + head_, first);
        std::memcpy(out + first, ring_.data(), n - first);
        head_ = (head_ + n) % ring_.size();
        fill_ -= n;
        readTotal_ += static_cast<std::int64_t>(n);
        changed_.notify_all();
        return static_cast<std::int64_t>(n);
    }

    void CloseWrite() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

private:
    const std::int64_t size_;
    std::vector<std::uint8_t> ring_;
    std::size_t head_ = 0, fill_ = 0;
    std::int64_t readTotal_ = 0;
    bool closed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
};

// Takes the decrypted bytes and compares them as they come: marker bytes at
// both ends, zeros between.
class CheckingSink : public Stream {
public:
    CheckingSink(const Bytes& head, const Bytes& tail) : head_(head), tail_(tail) {}

    std::int64_t Size() const override { return written_; }
    std::int64_t Position() const override { return written_; }
    void SetPosition(std::int64_t) override {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        for (std::int64_t i = 0; i < count; ++i) {
            const std::int64_t pos = written_ + i;
            std::uint8_t expected = 0;
            if (pos < kMarkerSize) {
                expected = head_[static_cast<std::size_t>(pos)];
            } else if (pos >= kLength - kMarkerSize) {
                expected = tail_[static_cast<std::size_t>(pos - (kLength - kMarkerSize))];
            } else {
                // Inside the hole: check the zeros of this chunk in one go.
                const std::int64_t end = std::min(count, kLength - kMarkerSize - written_);
                if (std::any_of(b + i, b + end, [](std::uint8_t x) { return x != 0; })) Mismatch(pos);
                i = end - 1;
                continue;
            }
            if (b[i] != expected) Mismatch(pos);
        }
        written_ += count;
        return count;
    }

    std::int64_t FirstMismatch() const { return firstMismatch_; }

private:
    void Mismatch(std::int64_t pos) { firstMismatch_ = std::min(firstMismatch_, pos); }

    const Bytes& head_;
    const Bytes& tail_;
    std::int64_t written_ = 0;
    std::int64_t firstMismatch_ = INT64_MAX;
};

TEST(LargeContainer, MoreThanFourGiBRoundTrips) {
    test::TempDir dir;
    const Bytes head = test::PatternBytes(kMarkerSize, 1), tail = test::PatternBytes(kMarkerSize, 2);
    const std::string source = dir / "big.raw";
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        const bool made = ::pwrite(fd, head.data(), head.size(), 0) == kMarkerSize &&
                          ::pwrite(fd, tail.data(), tail.size(), kLength - kMarkerSize) == kMarkerSize;
        const int error = errno;
        ::close(fd);
        if (!made)
            GTEST_SKIP() << "cannot make a sparse file of " << kLength << " bytes in " << dir.Path()
                         << " (no room or no sparse files): " << std::strerror(error);
    }

    // Two containers with the same key, one on each thread.
    Container writer("a key string"), reader("a key string");
    PipeStream pipe(Container::HeaderSize + kLength);
    std::exception_ptr writerError;
    std::thread encrypting([&] {
        try {
            writer.EncryptFileToStream(source, pipe);
        } catch (...) {
            writerError = std::current_exception();
        }
        pipe.CloseWrite();
    });

    CheckingSink sink(head, tail);
    reader.DecryptStreamToStream(pipe, sink);
    encrypting.join();
    if (writerError) std::rethrow_exception(writerError);

    EXPECT_EQ(pipe.Position(), Container::HeaderSize + kLength);
    EXPECT_EQ(sink.Size(), kLength);
    EXPECT_EQ(sink.FirstMismatch(), INT64_MAX) << "first wrong byte at " << sink.FirstMismatch();
}

}  // namespace
}  // namespace qm
