/*
 * Checks Container's record format, which is an 8-byte salt, an 8-byte IV and then exactly as many
 * ciphertext bytes as plaintext bytes, against a second implementation fed the stored salt, IV and
 * user key. Every file and stream pairing of encryption and decryption must produce and read that
 * same format, starting from the streams' current positions and with a new salt and IV each time.
 * Failed reads, missing folders and unwritable targets must leave no new file, no changed target
 * and no extra open descriptor. After every operation, whether it succeeds or fails, ExpectUnkeyed
 * requires all of the container's ciphers and its hash to be unkeyed. Pair and up-to-four-lane
 * encryptions must write each container exactly as the single operation would.
 */
#include "crypto/container.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <functional>
#include <utility>

#include "crypto/errors.h"
#include "openssl_oracle.h"
#include "platform/errors.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

// The user key given to the fixture's Container and, through Expected, to the oracle.
const std::string kUserKey = "verifier text of the password";

// The salt is the first 8 bytes of a stored container; like IVOf, it needs at least 16 bytes.
Bytes SaltOf(const Bytes& container) {
    return Bytes(container.begin(), container.begin() + 8);
}
Bytes IVOf(const Bytes& container) {
    return Bytes(container.begin() + 8, container.begin() + 16);
}

// The container as a second implementation builds it from its salt and IV.
Bytes Expected(const Bytes& container, const Bytes& plain, const std::string& key = kUserKey) {
    // The salt and IV are new on every encryption, so the oracle is built from the stored ones;
    // only the ciphertext is then checked independently.
    return test::OracleContainer(SaltOf(container), IVOf(container), key, plain);
}

class ContainerTest : public ::testing::Test {
protected:
    // Every cipher the container holds, including each of the kMaxLanes lane ciphers, and its hash
    // must report that they are not initialized once an operation returns or throws.
    void ExpectUnkeyed() {
        EXPECT_FALSE(container.Cipher().Initialized());
        EXPECT_FALSE(container.SecondCipher().Initialized());
        for (std::size_t i = 0; i < Container::kMaxLanes; ++i)
            EXPECT_FALSE(container.LaneCipher(i).Initialized());
        EXPECT_FALSE(container.Hash().Initialized());
    }

    test::TempDir dir;
    // One container, keyed by kUserKey, is reused for every operation in a test.
    Container container{kUserKey};
};

TEST_F(ContainerTest, RoundTripsAndLayout) {
    // Empty, shorter than a block, 291 and 292 (36 blocks with a 3- or 4-byte tail, around the
    // 292-byte prefix below), and past two multiples of 8192 with a 3-byte tail.
    for (std::size_t length : {0u, 5u, 291u, 292u, 8192u * 2 + 3}) {
        SCOPED_TRACE(length);
        const Bytes plain = test::PatternBytes(length, static_cast<std::uint32_t>(length));
        const std::string file = dir / "record.dat";

        MemoryStream source(plain);
        container.EncryptStreamToFile(source, file);
        const Bytes stored = test::ReadFileBytes(file);
        // No padding is added: the stored size is the 16-byte header plus the plaintext length,
        // tails included.
        ASSERT_EQ(stored.size(), 16 + length);
        EXPECT_EQ(stored, Expected(stored, plain));
        ExpectUnkeyed();

        MemoryStream restored;
        container.DecryptFileToStream(file, restored);
        EXPECT_EQ(restored.Bytes(), plain);
        // Decrypting into a stream from a file leaves the stream back at 0, whereas
        // stream-to-stream leaves it at its end.
        EXPECT_EQ(restored.Position(), 0);
        ExpectUnkeyed();
    }
}

TEST_F(ContainerTest, EveryOperationSpeaksTheSameFormat) {
    // A plaintext of 8192 + 77 bytes, so it runs past one multiple of 8192 and ends in a 5-byte
    // tail.
    const Bytes plain = test::PatternBytes(8192 + 77, 5);
    const std::string plainFile = dir / "picture.jpg";
    test::WriteFileBytes(plainFile, plain);

    using Encrypt = std::function<Bytes()>;
    // Each encryption writes to its own place and returns the stored bytes, so every one of them
    // is checked on its own.
    const std::vector<std::pair<const char*, Encrypt>> encryptions = {
        {"FileToFile",
         [&] {
             container.EncryptFileToFile(plainFile, dir / "a.dat");
             return test::ReadFileBytes(dir / "a.dat");
         }},
        {"StreamToFile",
         [&] {
             MemoryStream in(plain);
             container.EncryptStreamToFile(in, dir / "b.dat");
             return test::ReadFileBytes(dir / "b.dat");
         }},
        {"FileToStream",
         [&] {
             MemoryStream out;
             container.EncryptFileToStream(plainFile, out);
             return out.TakeBytes();
         }},
        {"StreamToStream",
         [&] {
             MemoryStream in(plain), out;
             container.EncryptStreamToStream(in, out);
             return out.TakeBytes();
         }},
    };
    for (const auto& [name, encrypt] : encryptions) {
        SCOPED_TRACE(name);
        const Bytes stored = encrypt();
        // The four results differ from one another in salt and IV, so each is compared with the
        // oracle built from its own header.
        EXPECT_EQ(stored, Expected(stored, plain));
        ExpectUnkeyed();
    }

    // One stored container is read by all four decryptions.
    const std::string containerFile = dir / "c.dat";
    MemoryStream in(plain);
    container.EncryptStreamToFile(in, containerFile);
    using Decrypt = std::function<Bytes()>;
    const std::vector<std::pair<const char*, Decrypt>> decryptions = {
        {"FileToFile",
         [&] {
             container.DecryptFileToFile(containerFile, dir / "out.jpg");
             return test::ReadFileBytes(dir / "out.jpg");
         }},
        {"FileToStream",
         [&] {
             MemoryStream out;
             container.DecryptFileToStream(containerFile, out);
             return out.TakeBytes();
         }},
        {"StreamToFile",
         [&] {
             // Stream sources are built from the file's bytes and are read from position 0.
             MemoryStream source(test::ReadFileBytes(containerFile));
             container.DecryptStreamToFile(source, dir / "out2.jpg");
             return test::ReadFileBytes(dir / "out2.jpg");
         }},
        {"StreamToStream",
         [&] {
             MemoryStream source(test::ReadFileBytes(containerFile)), out;
             container.DecryptStreamToStream(source, out);
             // Stream-to-stream decryption leaves the destination positioned at its end.
             EXPECT_EQ(out.Position(), out.Size());
             return out.TakeBytes();
         }},
    };
    for (const auto& [name, decrypt] : decryptions) {
        SCOPED_TRACE(name);
        EXPECT_EQ(decrypt(), plain);
        ExpectUnkeyed();
    }
}

TEST_F(ContainerTest, StreamsWorkFromTheirCurrentPositions) {
    // A header in front of the container, as when a caller appends.
    const Bytes plain = test::PatternBytes(300, 8);
    MemoryStream source(plain);
    // Only bytes 100 to 299 are encrypted, and they are written after the 7 bytes that out already
    // holds.
    source.SetPosition(100);
    MemoryStream out(Bytes(7, 0xAA));
    out.SetPosition(7);
    container.EncryptStreamToStream(source, out);
    const Bytes stored(out.Bytes().begin() + 7, out.Bytes().end());
    EXPECT_EQ(stored, Expected(stored, Bytes(plain.begin() + 100, plain.end())));

    // Rewinding to 7 makes the decryption start at the container rather than at the bytes in front
    // of it, and the plaintext lands after restored's 3 bytes.
    out.SetPosition(7);
    MemoryStream restored(Bytes(3, 0xBB));
    restored.SetPosition(3);
    container.DecryptStreamToStream(out, restored);
    EXPECT_EQ(Bytes(restored.Bytes().begin() + 3, restored.Bytes().end()),
              Bytes(plain.begin() + 100, plain.end()));
}

TEST_F(ContainerTest, FreshSaltAndIVEveryTime) {
    const Bytes plain = test::PatternBytes(64, 1);
    MemoryStream a(plain), b(plain), outA, outB;
    container.EncryptStreamToStream(a, outA);
    container.EncryptStreamToStream(b, outB);
    // The same plaintext gives a different salt, a different IV and different stored bytes on each
    // run, yet both decrypt to the same plaintext.
    EXPECT_NE(SaltOf(outA.Bytes()), SaltOf(outB.Bytes()));
    EXPECT_NE(IVOf(outA.Bytes()), IVOf(outB.Bytes()));
    EXPECT_NE(outA.Bytes(), outB.Bytes());
    for (MemoryStream* stored : {&outA, &outB}) {
        // Encryption leaves each output stream at its end, so it is rewound before it is read.
        stored->SetPosition(0);
        MemoryStream restored;
        container.DecryptStreamToStream(*stored, restored);
        EXPECT_EQ(restored.Bytes(), plain);
    }
}

// No check rejects a wrong key: 77 bytes still come out (93 stored minus the 16-byte header), but
// they differ from the plaintext.
TEST_F(ContainerTest, WrongKeyGivesWrongBytesOfTheRightLength) {
    const Bytes plain = test::PatternBytes(77, 2);
    MemoryStream source(plain), stored;
    container.EncryptStreamToStream(source, stored);
    stored.SetPosition(0);
    Container other("another key");
    MemoryStream restored;
    other.DecryptStreamToStream(stored, restored);
    EXPECT_EQ(restored.Size(), 77);
    EXPECT_NE(restored.Bytes(), plain);

    Container empty("");  // an empty key adds nothing to the digest
    MemoryStream again(plain), storedEmpty;
    empty.EncryptStreamToStream(again, storedEmpty);
    // Even with an empty key, the stored bytes must match the oracle given the same empty key.
    EXPECT_EQ(storedEmpty.Bytes(), Expected(storedEmpty.Bytes(), plain, ""));
}

TEST_F(ContainerTest, PrefixDecryptsWholeBlocksExactly) {
    // The listing reads a record's header from its first 308 bytes.
    const Bytes plain = test::PatternBytes(5000, 3);
    const std::string file = dir / "record.dat";
    MemoryStream source(plain);
    container.EncryptStreamToFile(source, file);
    const Bytes stored = test::ReadFileBytes(file);

    // 308 bytes are the 16-byte header and 292 ciphertext bytes, which is 36 whole blocks (288
    // bytes) and 4 more. Only the 288 bytes of whole blocks are compared, because the last 4 are
    // decrypted as this shorter input's tail.
    MemoryStream prefix(Bytes(stored.begin(), stored.begin() + 308)), out;
    container.DecryptStreamToStream(prefix, out);
    ASSERT_EQ(out.Size(), 292);
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + 288),
              Bytes(plain.begin(), plain.begin() + 288));

    // Reading at most 308 bytes from the file gives the same 292 bytes as decrypting the 308-byte
    // stream.
    const Bytes fromFile = container.DecryptFilePrefix(file, 308);
    ASSERT_EQ(fromFile.size(), 292u);
    EXPECT_EQ(Bytes(fromFile.begin(), fromFile.begin() + 288), Bytes(plain.begin(), plain.begin() + 288));
    ExpectUnkeyed();

    // A file shorter than the prefix gives all its plaintext, tail included.
    const Bytes small = test::PatternBytes(100, 4);
    MemoryStream smallSource(small);
    container.EncryptStreamToFile(smallSource, dir / "small.dat");
    // The 116-byte file is shorter than 308 bytes, so the whole container is decrypted, including
    // the 4-byte tail of its 100 bytes (12 blocks and 4).
    EXPECT_EQ(container.DecryptFilePrefix(dir / "small.dat", 308), small);
}

TEST_F(ContainerTest, TooShortContainerIsAReadErrorNamingTheFile) {
    // No bytes at all, a salt alone, and one byte short of the 16-byte header.
    for (std::size_t length : {0u, 8u, 15u}) {
        SCOPED_TRACE(length);
        const std::string file = dir / "short.dat";
        test::WriteFileBytes(file, test::PatternBytes(length, 1));
        const std::string target = dir / "export.jpg";
        // An existing target whose three bytes must survive a refused DecryptFileToFile.
        test::WriteFileBytes(target, {1, 2, 3});
        // The descriptor count is taken before the readers run, so a descriptor left open by any
        // failing path shows up at the end.
        const int filesBefore = test::OpenFileCount();

        const std::vector<std::function<void()>> readers = {
            [&] {
                MemoryStream out;
                container.DecryptFileToStream(file, out);
            },
            [&] { container.DecryptFileToFile(file, target); },
            [&] { container.DecryptFilePrefix(file, 308); },
        };
        for (const auto& read : readers) {
            try {
                read();
                FAIL() << "a short container was accepted";
            } catch (const ReadError& e) {
                // The message must name the file in double quotes.
                EXPECT_NE(std::string(e.what()).find("\"" + file + "\""), std::string::npos) << e.what();
            }
            ExpectUnkeyed();
        }
        // After all three readers have failed: no descriptor is left open, the target is
        // unchanged, and no extra entry is left in the folder.
        EXPECT_EQ(test::OpenFileCount(), filesBefore);
        EXPECT_EQ(test::ReadFileBytes(target), (Bytes{1, 2, 3}));
        EXPECT_EQ(dir.Names(), (std::vector<std::string>{"export.jpg", "short.dat"}));
    }
    // From a stream the run-time's own read error comes through.
    MemoryStream tooShort(Bytes(10, 0)), out;
    EXPECT_THROW(container.DecryptStreamToStream(tooShort, out), ReadError);
    ExpectUnkeyed();

    // Sixteen bytes are an empty plaintext.
    MemoryStream headerOnly(Bytes(16, 0)), empty;
    container.DecryptStreamToStream(headerOnly, empty);
    EXPECT_EQ(empty.Size(), 0);
}

// Delivers some bytes, then fails like a disk that cannot be read.
class FailingStream : public MemoryStream {
public:
    using MemoryStream::MemoryStream;
    // Reads are cut off so they stop exactly at byte 10000, and any read from there on throws; a
    // 50000-byte source therefore fails part way through.
    std::int64_t Read(void* buffer, std::int64_t count) override {
        if (Position() >= 10000) throw ReadError("Stream read error");
        return MemoryStream::Read(buffer, std::min<std::int64_t>(count, 10000 - Position()));
    }
};

TEST_F(ContainerTest, FailedWriteLeavesNoFileAndTheOldTargetIntact) {
    const std::string target = dir / "record.dat";
    const Bytes old = {7, 7, 7, 7};
    test::WriteFileBytes(target, old);
    const std::string valid = dir / "valid.dat";
    MemoryStream plain(test::PatternBytes(100, 2));
    container.EncryptStreamToFile(plain, valid);
    // The folder listing before the failures; every failure below must leave it exactly like this.
    const std::vector<std::string> names = {"record.dat", "valid.dat"};
    const int filesBefore = test::OpenFileCount();

    FailingStream failing(test::PatternBytes(50000, 6));
    // The source fails after 10000 bytes, and the existing target must still hold its four old
    // bytes with no temporary file left in the folder.
    EXPECT_THROW(container.EncryptStreamToFile(failing, target), ReadError);
    ExpectUnkeyed();
    EXPECT_EQ(test::OpenFileCount(), filesBefore);
    EXPECT_EQ(dir.Names(), names);
    EXPECT_EQ(test::ReadFileBytes(target), old);

    // A destination folder that does not exist.
    const std::string nowhere = dir / "gone/record.dat";
    MemoryStream source(test::PatternBytes(100, 1));
    try {
        container.EncryptStreamToFile(source, nowhere);
        FAIL() << "wrote into a missing folder";
    } catch (const FileCreateError& e) {
        // The error message must contain the path that could not be created.
        EXPECT_NE(std::string(e.what()).find(nowhere), std::string::npos);
    }
    // The same missing folder is refused for file-to-file encryption and decryption too, with
    // FileCreateError.
    EXPECT_THROW(container.EncryptFileToFile(target, nowhere), FileCreateError);
    EXPECT_THROW(container.DecryptFileToFile(valid, nowhere), FileCreateError);
    ExpectUnkeyed();
    EXPECT_EQ(test::OpenFileCount(), filesBefore);
    EXPECT_EQ(dir.Names(), names);

    // A missing source creates nothing.
    EXPECT_THROW(container.EncryptFileToFile(dir / "missing.jpg", dir / "new.dat"), FileOpenError);
    EXPECT_THROW(container.DecryptFileToFile(dir / "missing.dat", dir / "new.jpg"), FileOpenError);
    EXPECT_EQ(dir.Names(), names);
}

TEST_F(ContainerTest, ReadOnlyFolderRefusesTheFileAndKeepsTheOldOne) {
    // The root user ignores folder permissions, so the refusal cannot be checked as root.
    if (::geteuid() == 0) GTEST_SKIP() << "folder permissions do not bind root";
    const std::string target = dir / "record.dat";
    test::WriteFileBytes(target, {1, 2, 3});
    // Mode 0500 takes away write permission on the folder while record.dat itself stays writable;
    // the expected FileCreateError shows the operation needs a new entry in the folder rather than
    // only writing into record.dat.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0500), 0);
    MemoryStream source(test::PatternBytes(100, 1));
    EXPECT_THROW(container.EncryptStreamToFile(source, target), FileCreateError);
    ::chmod(dir.Path().c_str(), 0700);
    // Permissions are restored just before this, so the listing and the read below, and the
    // folder's cleanup, can work.
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"record.dat"});
    EXPECT_EQ(test::ReadFileBytes(target), (Bytes{1, 2, 3}));
    ExpectUnkeyed();
}

// --- two containers at once ----------------------------------------------

constexpr std::size_t kChunk = Container::PairChunkSize;

// Each of the two containers written in one call must be a full container with its own salt and
// IV, decryptable by the single operation.
TEST_F(ContainerTest, PairWritesEachContainerAsItsOwn) {
    // Both empty, one empty, tails, chunk boundaries met exactly and crossed,
    // and one source going on alone for chunks after the other ended.
    const std::pair<std::size_t, std::size_t> lengths[] = {
        {0, 0},
        {0, 5},
        {77, 0},
        {5, 13},
        {291, 292},
        {kChunk, kChunk},
        {kChunk + 3, 100},
        {100, 2 * kChunk + 5},
        {3 * kChunk + 7, kChunk - 1},
    };
    for (const auto& [lengthA, lengthB] : lengths) {
        SCOPED_TRACE(std::to_string(lengthA) + " and " + std::to_string(lengthB));
        const Bytes plainA = test::PatternBytes(lengthA, static_cast<std::uint32_t>(lengthA) + 1);
        const Bytes plainB = test::PatternBytes(lengthB, static_cast<std::uint32_t>(lengthB) + 2);
        MemoryStream sourceA(plainA), sourceB(plainB), destA, destB;
        // Both sources are read and both destinations written in one call, with lengths that
        // differ by whole chunks.
        container.EncryptStreamsToStreams(sourceA, destA, sourceB, destB);
        ExpectUnkeyed();
        ASSERT_EQ(destA.Size(), static_cast<std::int64_t>(16 + lengthA));
        ASSERT_EQ(destB.Size(), static_cast<std::int64_t>(16 + lengthB));
        // Each from its own salt and IV, as the single operation writes it.
        EXPECT_EQ(destA.Bytes(), Expected(destA.Bytes(), plainA));
        EXPECT_EQ(destB.Bytes(), Expected(destB.Bytes(), plainB));
        // The two lanes must not share a salt or an IV.
        EXPECT_NE(SaltOf(destA.Bytes()), SaltOf(destB.Bytes()));
        EXPECT_NE(IVOf(destA.Bytes()), IVOf(destB.Bytes()));

        // Each destination is rewound and decrypted alone to give back its own plaintext.
        for (auto [stored, plain] : {std::pair{&destA, &plainA}, std::pair{&destB, &plainB}}) {
            stored->SetPosition(0);
            MemoryStream restored;
            container.DecryptStreamToStream(*stored, restored);
            EXPECT_EQ(restored.Bytes(), *plain);
        }
    }
}

// Claims more bytes than it has and hands them out a few at a time: a source
// that ends early, read piecemeal.
class StingyStream : public MemoryStream {
public:
    // claimed is the size Size reports, and step is the most any one Read returns.
    StingyStream(test::Bytes bytes, std::int64_t claimed, std::int64_t step)
        : MemoryStream(std::move(bytes)), claimed_(claimed), step_(step) {}
    std::int64_t Size() const override { return claimed_; }
    // Returns the smallest of the requested count, step and the bytes really left, so reads come
    // in 999-byte pieces and stop at the real end, not at the claimed size.
    std::int64_t Read(void* buffer, std::int64_t count) override {
        // The plain read would trust the claimed size.
        const std::int64_t left = static_cast<std::int64_t>(Bytes().size()) - Position();
        return MemoryStream::Read(buffer, std::min({count, step_, left}));
    }

private:
    std::int64_t claimed_, step_;
};

TEST_F(ContainerTest, PairReadsAndWritesAsTheSingleOperationDoes) {
    // A from its current position into a stream that already holds bytes.
    const Bytes plainA = test::PatternBytes(kChunk + 300, 8);
    MemoryStream sourceA(plainA), destA(Bytes(7, 0xAA));
    sourceA.SetPosition(100);
    destA.SetPosition(7);
    // B ends 1000 bytes before its claimed size, in the middle of a block:
    // what came is encrypted, tail rule included, and that is all.
    const Bytes plainB = test::PatternBytes(kChunk + 5, 9);
    // Two identical streams, one for the pair call and one for the single call; each claims kChunk
    // + 1005 bytes but holds kChunk + 5.
    StingyStream sourceB(plainB, kChunk + 1005, 999), aloneB(plainB, kChunk + 1005, 999);
    MemoryStream destB, destAlone;

    container.EncryptStreamsToStreams(sourceA, destA, sourceB, destB);
    container.EncryptStreamToStream(aloneB, destAlone);
    ExpectUnkeyed();

    // The 7 bytes already in destA are left untouched in front of the new container.
    EXPECT_EQ(Bytes(destA.Bytes().begin(), destA.Bytes().begin() + 7), Bytes(7, 0xAA));
    const Bytes storedA(destA.Bytes().begin() + 7, destA.Bytes().end());
    EXPECT_EQ(storedA, Expected(storedA, Bytes(plainA.begin() + 100, plainA.end())));
    // A's source is read all the way to its end.
    EXPECT_EQ(sourceA.Position(), sourceA.Size());
    // Pair and single both encrypt exactly the kChunk + 5 bytes that came, and both match the
    // oracle built from those bytes.
    EXPECT_EQ(destB.Bytes(), Expected(destB.Bytes(), plainB));
    EXPECT_EQ(destAlone.Bytes(), Expected(destAlone.Bytes(), plainB));
}

// Pair encryption to files writes two full containers, and B's file gets mode 0600 (owner read and
// write only).
TEST_F(ContainerTest, PairFilesArePutInPlaceAFirst) {
    const Bytes plainA = test::PatternBytes(kChunk + 11, 10), plainB = test::PatternBytes(3000, 11);
    const std::string fileA = dir / "a.tmb", fileB = dir / "a.dat";
    MemoryStream sourceA(plainA), sourceB(plainB);
    container.EncryptStreamsToFiles(sourceA, fileA, sourceB, fileB);
    ExpectUnkeyed();
    const Bytes storedA = test::ReadFileBytes(fileA), storedB = test::ReadFileBytes(fileB);
    EXPECT_EQ(storedA, Expected(storedA, plainA));
    EXPECT_EQ(storedB, Expected(storedB, plainB));
    struct stat info {};
    ASSERT_EQ(::stat(fileB.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // B cannot be put in place (a folder holds its name): A is, B is not,
    // and no temporary file is left behind.
    const std::string taken = dir / "taken";
    // A folder with a file in it holds B's name, so B cannot be put in place there.
    ASSERT_EQ(::mkdir(taken.c_str(), 0700), 0);
    test::WriteFileBytes(taken + "/inside", {1});
    const std::string fileC = dir / "c.tmb";
    MemoryStream sourceC(plainA), sourceD(plainB);
    // A is put in place before B fails, so c.tmb exists and holds a valid container.
    EXPECT_THROW(container.EncryptStreamsToFiles(sourceC, fileC, sourceD, taken), FileCreateError);
    ExpectUnkeyed();
    const Bytes storedC = test::ReadFileBytes(fileC);
    EXPECT_EQ(storedC, Expected(storedC, plainA));
    // Only the two files from the first call, C's file and the folder remain; no temporary file
    // from either lane is left.
    EXPECT_EQ(dir.Names(), (std::vector<std::string>{"a.dat", "a.tmb", "c.tmb", "taken"}));
}

TEST_F(ContainerTest, FailedPairLeavesNeitherFileAndBothCiphersWiped) {
    const std::string fileA = dir / "a.tmb", fileB = dir / "a.dat";
    test::WriteFileBytes(fileA, {1, 1});
    test::WriteFileBytes(fileB, {2, 2});
    const std::vector<std::string> names = {"a.dat", "a.tmb"};
    const int filesBefore = test::OpenFileCount();

    // Either source failing part-way.
    for (int failing = 0; failing < 2; ++failing) {
        SCOPED_TRACE(failing == 0 ? "A fails" : "B fails");
        // The good source runs to three chunks while the bad one throws after 10000 bytes, so the
        // failure comes while the other lane still has data.
        MemoryStream good(test::PatternBytes(3 * kChunk, 12));
        FailingStream bad(test::PatternBytes(50000, 13));
        // The casts give both branches the type Stream&, so one conditional can pick either
        // stream.
        Stream& sourceA = failing == 0 ? static_cast<Stream&>(bad) : good;
        Stream& sourceB = failing == 0 ? static_cast<Stream&>(good) : bad;
        // Neither existing file is replaced, whichever source fails.
        EXPECT_THROW(container.EncryptStreamsToFiles(sourceA, fileA, sourceB, fileB), ReadError);
        ExpectUnkeyed();
        EXPECT_EQ(test::OpenFileCount(), filesBefore);
        EXPECT_EQ(dir.Names(), names);
        EXPECT_EQ(test::ReadFileBytes(fileA), (Bytes{1, 1}));
        EXPECT_EQ(test::ReadFileBytes(fileB), (Bytes{2, 2}));
    }

    // B's folder is missing: A is not written either.
    MemoryStream sourceA(test::PatternBytes(100, 1)), sourceB(test::PatternBytes(100, 2));
    // Unlike the folder-named target above, here neither container is placed, not even A.
    EXPECT_THROW(container.EncryptStreamsToFiles(sourceA, dir / "new.tmb", sourceB, dir / "gone/new.dat"),
                 FileCreateError);
    ExpectUnkeyed();
    EXPECT_EQ(test::OpenFileCount(), filesBefore);
    EXPECT_EQ(dir.Names(), names);
}

// --- up to four containers at once ----------------------------------------

TEST_F(ContainerTest, UpToFourContainersAtOnceEachAsItsOwn) {
    // Four, three, one and none; empty sources, tails, chunk boundaries, and
    // lanes ending in every order, some chunks after the others.
    const std::vector<std::size_t> cases[] = {
        {},
        {5},
        {0, 0, 0},
        {291, kChunk + 3, 292},
        {kChunk, 3, kChunk + 1, 0},
        {100, 2 * kChunk + 5, 291, kChunk - 1},
        {3 * kChunk + 7, kChunk, 2 * kChunk, 17},
    };
    for (const std::vector<std::size_t>& lengths : cases) {
        std::string trace;
        for (std::size_t length : lengths) trace += std::to_string(length) + " ";
        SCOPED_TRACE(trace);
        std::vector<Bytes> plains;
        // The lanes refer to these elements, and a deque does not move its existing elements when
        // new ones are added at the back.
        std::deque<MemoryStream> sources, dests;
        std::vector<Container::StreamLane> lanes;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            plains.push_back(test::PatternBytes(lengths[i], static_cast<std::uint32_t>(lengths[i] + i)));
            sources.emplace_back(plains.back());
            dests.emplace_back();
            lanes.push_back({sources.back(), dests.back()});
        }
        // The case with no lanes is included, and the call must simply return.
        container.EncryptStreamsToStreams(lanes);
        ExpectUnkeyed();
        std::vector<Bytes> salts;
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            SCOPED_TRACE("lane " + std::to_string(i));
            const Bytes& stored = dests[i].Bytes();
            ASSERT_EQ(stored.size(), 16 + lengths[i]);
            EXPECT_EQ(stored, Expected(stored, plains[i]));
            // Every source is read to its end, including sources that end chunks before the
            // others.
            EXPECT_EQ(sources[i].Position(), sources[i].Size());
            dests[i].SetPosition(0);
            MemoryStream restored;
            container.DecryptStreamToStream(dests[i], restored);
            EXPECT_EQ(restored.Bytes(), plains[i]);
            // Each lane's salt must differ from the salt of every lane before it.
            for (const Bytes& salt : salts) EXPECT_NE(SaltOf(stored), salt);
            salts.push_back(SaltOf(stored));
        }
    }
}

TEST_F(ContainerTest, FourContainersFailingPartWayLeaveNoFileAndAllCiphersWiped) {
    test::WriteFileBytes(dir / "kept.dat", {1, 2});
    const std::vector<std::string> names = {"kept.dat"};
    const int filesBefore = test::OpenFileCount();
    // The first, third or last source fails while the others have chunks to
    // come.
    for (std::size_t failing : {0u, 2u, 3u}) {
        SCOPED_TRACE(failing);
        std::deque<MemoryStream> good;
        FailingStream bad(test::PatternBytes(50000, 13));
        {
            // The FileStreams are destroyed at the end of this block, before the descriptor count
            // and the folder listing are checked.
            std::deque<FileStream> dests;
            std::vector<Container::StreamLane> lanes;
            for (std::size_t i = 0; i < 4; ++i) {
                // Each lane writes to its own new file; the listing after the block must still
                // show only kept.dat.
                dests.emplace_back(dir / "new" + std::to_string(i) + ".dat", FileStream::Mode::Create);
                // The good sources are slightly different lengths, each of them more than two
                // chunks long.
                good.emplace_back(test::PatternBytes(2 * kChunk + i, static_cast<std::uint32_t>(i)));
                // The failing lane is the bad stream; the cast gives both branches a common
                // Stream& type.
                lanes.push_back({i == failing ? static_cast<Stream&>(bad) : good.back(), dests.back()});
            }
            EXPECT_THROW(container.EncryptStreamsToStreams(lanes), ReadError);
            ExpectUnkeyed();
        }
        EXPECT_EQ(test::OpenFileCount(), filesBefore);
        EXPECT_EQ(dir.Names(), names);
    }

    // Five lanes are refused before anything is written.
    std::deque<MemoryStream> sources, dests;
    std::vector<Container::StreamLane> lanes;
    for (int i = 0; i < 5; ++i) {
        sources.emplace_back(test::PatternBytes(100, 1));
        dests.emplace_back();
        lanes.push_back({sources.back(), dests.back()});
    }
    // Five lanes are refused with CipherError.
    EXPECT_THROW(container.EncryptStreamsToStreams(lanes), CipherError);
    ExpectUnkeyed();
    // No destination received a single byte, not even a salt.
    for (const MemoryStream& dest : dests) EXPECT_EQ(dest.Size(), 0);
}

}  // namespace
}  // namespace qm
