// A container of more than 4 GiB: byte counts must not be cut to 32 bits.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "crypto/container.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

constexpr std::int64_t kLength = (std::int64_t{1} << 32) + 5;  // ends in a 5-byte tail
constexpr std::int64_t kMarkerSize = 4096;

// The plaintext: marker bytes at both ends, a hole of zeros between.
std::uint8_t ExpectedByte(std::int64_t pos, const Bytes& head, const Bytes& tail)
{
    if (pos < kMarkerSize)
        return head[static_cast<std::size_t>(pos)];
    if (pos >= kLength - kMarkerSize)
        return tail[static_cast<std::size_t>(pos - (kLength - kMarkerSize))];
    return 0;
}

// Takes the decrypted bytes and compares them as they come, so that 4 GiB
// need not be held anywhere.
class TCheckingSink : public TStream {
public:
    TCheckingSink(const Bytes& head, const Bytes& tail) : head_(head), tail_(tail) {}

    std::int64_t Size() const override { return written_; }
    std::int64_t Position() const override { return written_; }
    void SetPosition(std::int64_t) override {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void* buffer, std::int64_t count) override
    {
        const auto* b = static_cast<const std::uint8_t*>(buffer);
        for (std::int64_t i = 0; i < count && mismatches_ < 10; ++i) {
            const std::int64_t pos = written_ + i;
            const bool inHole = pos >= kMarkerSize && pos < kLength - kMarkerSize;
            if (inHole) {
                // Skip quickly over the zeros of this chunk that lie in the hole.
                const std::int64_t end = std::min(count, kLength - kMarkerSize - written_);
                if (std::any_of(b + i, b + end, [](std::uint8_t x) { return x != 0; })) {
                    ++mismatches_;
                    firstMismatch_ = std::min(firstMismatch_, pos);
                }
                i = end - 1;
                continue;
            }
            if (b[i] != ExpectedByte(pos, head_, tail_)) {
                ++mismatches_;
                firstMismatch_ = std::min(firstMismatch_, pos);
            }
        }
        written_ += count;
        return count;
    }

    int Mismatches() const { return mismatches_; }
    std::int64_t FirstMismatch() const { return firstMismatch_; }

private:
    const Bytes& head_;
    const Bytes& tail_;
    std::int64_t written_ = 0;
    int mismatches_ = 0;
    std::int64_t firstMismatch_ = INT64_MAX;
};

TEST(LargeContainer, MoreThanFourGiBRoundTrips)
{
    test::TempDir dir;
    struct statvfs fs {};
    ASSERT_EQ(statvfs(dir.Path().c_str(), &fs), 0);
    const std::int64_t freeBytes = static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
    const std::int64_t needed = 2 * kLength + (std::int64_t{1} << 30);
    if (freeBytes < needed)
        GTEST_SKIP() << "needs " << (needed >> 20) << " MiB free in " << dir.Path() << ", has "
                     << (freeBytes >> 20) << " MiB";

    // A sparse source: only the markers take disk space.
    const Bytes head = test::PatternBytes(kMarkerSize, 1), tail = test::PatternBytes(kMarkerSize, 2);
    const std::string source = dir.File("big.raw");
    {
        const int fd = ::open(source.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), kMarkerSize);
        ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), kLength - kMarkerSize), kMarkerSize);
        ::close(fd);
    }

    TContainer container("a key string");
    const std::string stored = dir.File("big.dat");
    ASSERT_TRUE(container.EncryptFileToFile(source, stored));
    ::unlink(source.c_str());

    TFileStream check(stored, TFileStream::Mode::OpenRead);
    EXPECT_EQ(check.Size(), kLength + 16);

    TCheckingSink sink(head, tail);
    ASSERT_TRUE(container.DecryptFileToStream(stored, sink));
    EXPECT_EQ(sink.Size(), kLength);
    EXPECT_EQ(sink.Mismatches(), 0) << "first wrong byte at " << sink.FirstMismatch();
}

}  // namespace
}  // namespace qm
