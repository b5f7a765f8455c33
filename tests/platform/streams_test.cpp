/*
 * Tests the in-memory and file-backed streams. MemoryStream keeps a byte buffer with a position
 * and grows as it is written. In Create mode, FileStream writes into a hidden temporary file
 * beside the target, and only Commit puts it under the target name; OpenRead reads an existing
 * file. Short reads throw ReadError, writing to a read stream throws WriteError, and opening
 * failures throw FileOpenError or FileCreateError naming the path and the reason.
 */
#include "platform/streams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "platform/errors.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

TEST(MemoryStream, ReadWriteAndPositions) {
    MemoryStream stream;
    const Bytes a = {1, 2, 3, 4, 5};
    stream.WriteBuffer(a.data(), 5);
    EXPECT_EQ(stream.Size(), 5);
    EXPECT_EQ(stream.Position(), 5);

    stream.SetPosition(8);  // writing past the end fills the gap with zeros
    stream.WriteBuffer(a.data(), 2);
    EXPECT_EQ(stream.Bytes(), (Bytes{1, 2, 3, 4, 5, 0, 0, 0, 1, 2}));

    // From position 3 only 7 of the 10 bytes remain, so Read returns 7 and then 0 at the end.
    // ReadBuffer instead demands the whole amount and throws ReadError when only 2 of 3 are left.
    stream.SetPosition(3);
    Bytes got(10);
    EXPECT_EQ(stream.Read(got.data(), 10), 7);
    EXPECT_EQ(stream.Read(got.data(), 10), 0);
    stream.SetPosition(8);
    try {
        stream.ReadBuffer(got.data(), 3);
        FAIL() << "read past the end";
    } catch (const ReadError& e) {
        EXPECT_STREQ(e.what(), "Stream read error");
    }

    // Shrinking to 2 pulls the position back to the new end. TakeBytes hands over the buffer and
    // leaves the stream empty.
    stream.SetSize(2);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(stream.TakeBytes(), (Bytes{1, 2}));
    EXPECT_EQ(stream.Size(), 0);
}

// A count of 0 copies the whole source from its start, whatever its position. A positive count
// copies from the current position, and asking for more than remains throws ReadError.
TEST(MemoryStream, CopyFromWholeSourceOrPart) {
    MemoryStream source(test::PatternBytes(200000, 1));
    source.SetPosition(50);
    MemoryStream all;
    EXPECT_EQ(all.CopyFrom(source, 0), 200000);  // 0: all of it, from the start
    EXPECT_EQ(all.Bytes(), source.Bytes());

    source.SetPosition(10);
    MemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 5), 5);
    EXPECT_EQ(part.Bytes(), Bytes(source.Bytes().begin() + 10, source.Bytes().begin() + 15));
    EXPECT_THROW(part.CopyFrom(source, 300000), ReadError);
}

// The temporary name is the target name behind a dot with a .part suffix, and the file has mode
// 0600. After Commit it is gone and only the target remains, holding the written bytes.
TEST(FileStream, CreatedFileAppearsOnlyWhenCommitted) {
    test::TempDir dir;
    const std::string target = dir / "record.dat";
    const Bytes bytes = test::PatternBytes(3000, 2);
    {
        FileStream out(target, FileStream::Mode::Create);
        out.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
        EXPECT_EQ(out.Size(), 3000);
        // Meanwhile the only entry is a hidden temporary file.
        const auto names = dir.Names();
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(names[0].starts_with(".record.dat.")) << names[0];
        EXPECT_TRUE(names[0].ends_with(".part")) << names[0];
        struct stat st {};
        ASSERT_EQ(stat((dir / names[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        out.Commit();
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"record.dat"});
    EXPECT_EQ(test::ReadFileBytes(target), bytes);

    FileStream in(target, FileStream::Mode::OpenRead);
    EXPECT_EQ(in.Size(), 3000);
    in.SetPosition(1000);
    Bytes tail(2000);
    in.ReadBuffer(tail.data(), 2000);
    EXPECT_EQ(tail, Bytes(bytes.begin() + 1000, bytes.end()));
    EXPECT_EQ(in.Read(tail.data(), 10), 0);
    EXPECT_THROW(in.ReadBuffer(tail.data(), 1), ReadError);
    EXPECT_THROW(in.WriteBuffer(tail.data(), 1), WriteError);
}

// Dropping a Create stream without Commit removes its temporary file and leaves an existing target
// as it was. A committed stream replaces that target.
TEST(FileStream, UncommittedFileLeavesTheOldTargetAlone) {
    test::TempDir dir;
    const std::string target = dir / "thumb.tmb";
    test::WriteFileBytes(target, {9, 9, 9});
    {
        FileStream out(target, FileStream::Mode::Create);
        out.WriteBuffer("new bytes", 9);
    }  // dropped without Commit
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"thumb.tmb"});
    EXPECT_EQ(test::ReadFileBytes(target), (Bytes{9, 9, 9}));

    {
        FileStream out(target, FileStream::Mode::Create);
        out.WriteBuffer("new", 3);
        out.Commit();
    }
    EXPECT_EQ(test::ReadFileBytes(target), (Bytes{'n', 'e', 'w'}));
}

// Open and create failures throw while the FileStream is being constructed. A folder standing at
// the target is found only at Commit, which throws FileCreateError and leaves no temporary file
// behind.
TEST(FileStream, ErrorsNameTheFileAndTheReason) {
    test::TempDir dir;
    const std::string missing = dir / "missing.dat";
    try {
        FileStream in(missing, FileStream::Mode::OpenRead);
        FAIL() << "opened a missing file";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + missing + "\". No such file or directory");
    }
    try {
        FileStream in(dir.Path(), FileStream::Mode::OpenRead);
        FAIL() << "opened a folder";
    } catch (const FileOpenError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + dir.Path() + "\". Is a directory");
    }
    const std::string nowhere = dir / "no/such/folder/file.dat";
    try {
        FileStream out(nowhere, FileStream::Mode::Create);
        FAIL() << "created in a missing folder";
    } catch (const FileCreateError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file \"" + nowhere + "\". No such file or directory");
    }
    // A folder in the way of the target: nothing is replaced or left behind.
    std::filesystem::create_directory(dir / "taken");
    {
        FileStream out(dir / "taken", FileStream::Mode::Create);
        out.WriteBuffer("x", 1);
        EXPECT_THROW(out.Commit(), FileCreateError);
    }
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"taken"});
}

}  // namespace
}  // namespace qm
