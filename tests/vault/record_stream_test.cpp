/*
 * Tests RecordStream and RecordPayloadStream. RecordStream serves a record's header and then a
 * source file's bytes as one readable, seekable stream that a container can encrypt directly.
 * RecordPayloadStream takes decrypted record bytes and passes on only what follows the header.
 * Each is checked against the plain header-plus-file assembly, with chunk sizes that land on both
 * sides of the 276-byte header.
 */
#include "vault/record_stream.h"

#include <gtest/gtest.h>

#include <numeric>

#include "crypto/container.h"
#include "picture_test_support.h"
#include "platform/errors.h"

namespace qm {
namespace {

// i*7+3 wraps mod 256 with a period of 256, since 7 is odd, so a chunk placed at the wrong offset
// shows up as wrong bytes.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return bytes;
}

std::array<std::uint8_t, kImageHeaderSize> SampleHeader(std::uint32_t size) {
    ImageHeader header;
    header.sourcePath = "/home/ann/Pictures/cat.png";
    header.sourceSize = size;
    header.pictureWidth = 640;
    header.pictureHeight = 480;
    return EncodeImageHeader(header);
}

// The record plaintext assembled the plain way: header, then every file byte.
std::vector<std::uint8_t> Assembled(const std::array<std::uint8_t, kImageHeaderSize>& header,
                                    const std::vector<std::uint8_t>& file) {
    std::vector<std::uint8_t> all(header.begin(), header.end());
    all.insert(all.end(), file.begin(), file.end());
    return all;
}

TEST(RecordStream, ReadsHeaderThenFileInAnyChunkSize) {
    const auto file = Pattern(20000);
    const auto header = SampleHeader(20000);
    // 1, 7 and 8192 split the data unevenly. 275, 276 and 277 end a first read just before, at and
    // after the header's end. 100000 reads all 20276 bytes at once.
    for (std::int64_t chunk : {1, 7, 275, 276, 277, 8192, 100000}) {
        MemoryStream source(file);
        RecordStream record(header, source, "cat.png");
        ASSERT_EQ(record.Size(), static_cast<std::int64_t>(kImageHeaderSize + file.size()));
        std::vector<std::uint8_t> out;
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
        // Read returns 0 at the end and may return less than chunk, so only n bytes are kept each
        // time.
        while (std::int64_t n = record.Read(buffer.data(), chunk)) {
            out.insert(out.end(), buffer.begin(), buffer.begin() + n);
        }
        EXPECT_EQ(out, Assembled(header, file)) << "chunk " << chunk;
        EXPECT_EQ(record.Position(), record.Size());
    }
}

TEST(RecordStream, SeeksIntoHeaderAndFile) {
    const auto file = Pattern(1000);
    const auto header = SampleHeader(1000);
    const auto all = Assembled(header, file);
    MemoryStream source(file);
    RecordStream record(header, source, "cat.png");
    // 0 and 100 start inside the header, 276 at the first file byte, 500 inside the file, and 1276
    // at the very end, where nothing is left.
    for (std::int64_t pos : {0, 100, 276, 500, 1276}) {
        record.SetPosition(pos);
        std::vector<std::uint8_t> rest(all.size() - static_cast<std::size_t>(pos));
        // At position 1276 rest is empty, so ReadBuffer is not called.
        if (!rest.empty()) record.ReadBuffer(rest.data(), static_cast<std::int64_t>(rest.size()));
        EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + pos)) << "from " << pos;
    }
}

TEST(RecordStream, EncryptsToTheSamePlaintextAsTheMemoryAssembly) {
    // Larger than one 8192-byte chunk and not a whole number of blocks, so
    // the chunking and the tail of the container both come into play.
    const auto file = Pattern(3 * 8192 + 13);
    const auto header = SampleHeader(static_cast<std::uint32_t>(file.size()));
    test::TempDir dir;
    Container container("verifier text");

    MemoryStream source(file);
    RecordStream streamed(header, source, "cat.png");
    container.EncryptStreamToFile(streamed, dir / "streamed.dat");

    MemoryStream assembled(Assembled(header, file));
    container.EncryptStreamToFile(assembled, dir / "assembled.dat");

    EXPECT_EQ(std::filesystem::file_size(dir / "streamed.dat"),
              std::filesystem::file_size(dir / "assembled.dat"));
    MemoryStream a, b;
    container.DecryptFileToStream(dir / "streamed.dat", a);
    container.DecryptFileToStream(dir / "assembled.dat", b);
    EXPECT_EQ(a.Bytes(), b.Bytes());
    EXPECT_EQ(a.Bytes(), Assembled(header, file));
}

TEST(RecordStream, FileThatShrinksWhileReadRaisesNamingIt) {
    MemoryStream source(Pattern(5000));
    RecordStream record(SampleHeader(5000), source, "/pics/shrinking.jpg");
    // The header still states 5000 bytes but the source now ends at 3000. Reading must fail rather
    // than end early, and the error carries the file's name.
    source.SetSize(3000);
    std::vector<std::uint8_t> buffer(8192);
    try {
        while (record.Read(buffer.data(), 8192) > 0) {
        }
        FAIL() << "no error";
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("/pics/shrinking.jpg"), std::string::npos);
    }
}

TEST(RecordPayloadStream, DropsExactlyTheHeaderWhateverTheChunks) {
    const auto header = SampleHeader(900);
    const auto file = Pattern(900);
    const auto all = Assembled(header, file);
    // Chunks of 1, 100, 276, 277 and 5000 place the header's end inside a write, on a write's
    // edge, just past one, or within a single write of all 1176 bytes.
    for (std::size_t chunk : {1u, 100u, 276u, 277u, 5000u}) {
        MemoryStream target;
        RecordPayloadStream payload(target);
        for (std::size_t i = 0; i < all.size(); i += chunk) {
            const std::size_t n = std::min(chunk, all.size() - i);
            payload.WriteBuffer(all.data() + i, static_cast<std::int64_t>(n));
        }
        EXPECT_EQ(target.Bytes(), file) << "chunk " << chunk;
        EXPECT_TRUE(payload.HeaderComplete());
    }
}

TEST(RecordPayloadStream, AcceptsTheRewindAfterDecryptionButNoMoreWrites) {
    MemoryStream target;
    RecordPayloadStream payload(target);
    const auto all = Assembled(SampleHeader(10), Pattern(10));
    payload.WriteBuffer(all.data(), static_cast<std::int64_t>(all.size()));
    // Returning to 0 after the last write is accepted, but a later write throws and adds nothing
    // to target.
    payload.SetPosition(0);
    EXPECT_EQ(payload.Position(), 0);
    EXPECT_THROW(payload.WriteBuffer(all.data(), 1), WriteError);
    EXPECT_EQ(target.Bytes(), Pattern(10));
}

}  // namespace
}  // namespace qm
