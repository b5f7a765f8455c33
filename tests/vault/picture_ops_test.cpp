#include "vault/picture_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "picture_test_support.h"
#include "platform/errors.h"
#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/picture_errors.h"

namespace qm {
namespace {

using test::TempDir;

ImageHeader Header(const std::string& path, std::uint32_t size) {
    ImageHeader header;
    header.sourcePath = path;
    header.sourceSize = size;
    return header;
}

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

class PictureOpsTest : public ::testing::Test {
protected:
    TempDir dir;
    Container container{test::kTestUserKey};
    std::string folder = dir / "Images";
    std::string out = dir / "out";

    ItemTag Pair(const std::string& stamp, const std::string& sourcePath, const std::string& content,
                 const std::string& where = "") {
        const std::string f = where.empty() ? folder : where;
        test::WritePair(f, stamp, Header(sourcePath, static_cast<std::uint32_t>(content.size())),
                        Bytes(content));
        return ItemTag{f + "/" + stamp + ".tmb", sourcePath};
    }
};

TEST_F(PictureOpsTest, ReadPictureGivesTheImportedBytes) {
    const auto tag = Pair("1", "/p/a.jpg", "the picture's own bytes");
    EXPECT_EQ(ReadPicture(container, tag), Bytes("the picture's own bytes"));
}

TEST_F(PictureOpsTest, ExportWritesEachPictureUnderItsOwnNameAndTheLaterWins) {
    const auto a = Pair("1", "/first/same.png", "first");
    const auto b = Pair("2", "/second/same.png", "second");
    const auto c = Pair("3", "C:\\Pics\\win.bmp", "from windows");
    test::WriteText(out + "/win.bmp", "an older file of that name");

    const auto result = ExportImages(container, {a, b, c}, out + "/");
    EXPECT_EQ(result.done, 3u);
    EXPECT_EQ(test::ReadBytes(out + "/same.png"), Bytes("second"));
    EXPECT_EQ(test::ReadBytes(out + "/win.bmp"), Bytes("from windows"));
    EXPECT_EQ(test::FileNames(out), (std::vector<std::string>{"same.png", "win.bmp"}));
}

TEST_F(PictureOpsTest, ExportedFileIsAnOrdinaryFileOfTheUser) {
    const auto a = Pair("1", "/p/shared.jpg", "to be shared");
    std::filesystem::create_directories(out);
    const mode_t old = ::umask(027);
    ExportImages(container, {a}, out);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((out + "/shared.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PictureOpsTest, ExportRefusesNamesThatWouldLeaveTheTargetFolder) {
    std::filesystem::create_directories(out);
    for (const std::string source : {"/p/..", "/p/.", "/p/", "C:\\"}) {
        const auto tag = Pair("1", source, "x");
        EXPECT_THROW(ExportImages(container, {tag}, out), PictureError) << source;
    }
    EXPECT_TRUE(test::FileNames(out).empty());
    EXPECT_EQ(test::FileNames(dir.str()), (std::vector<std::string>{"Images", "out"}));

    EXPECT_EQ(ExportTargetPath("/t", "a.jpg"), "/t/a.jpg");
    EXPECT_EQ(ExportTargetPath("/t/", "..a.jpg"), "/t/..a.jpg");
    EXPECT_THROW(ExportTargetPath("/t", "a/b.jpg"), PictureError);
}

TEST_F(PictureOpsTest, FailedExportNamesTheRecordAndKeepsTheOldFile) {
    const auto good = Pair("1", "/p/good.jpg", "good");
    const auto missing = ItemTag{folder + "/9.tmb", "/p/keep.jpg"};
    test::WriteText(out + "/keep.jpg", "old");
    try {
        ExportImages(container, {good, missing}, out);
        FAIL() << "no error";
    } catch (const FileOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(folder + "/9.dat"), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::ReadBytes(out + "/good.jpg"), Bytes("good"));
    EXPECT_EQ(test::ReadBytes(out + "/keep.jpg"), Bytes("old"));
    EXPECT_EQ(test::FileNames(out), (std::vector<std::string>{"good.jpg", "keep.jpg"}));
}

TEST_F(PictureOpsTest, RecordTooShortForItsHeaderIsRefused) {
    const auto tag = Pair("1", "/p/cut.jpg", "x");
    std::filesystem::resize_file(tag.RecordPath(), 100);
    EXPECT_THROW(ExportImages(container, {tag}, out), PictureError);
    EXPECT_THROW(ReadPicture(container, tag), PictureError);
    EXPECT_FALSE(std::filesystem::exists(out + "/cut.jpg"));
}

TEST_F(PictureOpsTest, DeleteRemovesBothFilesAndToleratesOneAlreadyGone) {
    const auto a = Pair("1", "/p/a.jpg", "a");
    const auto b = Pair("2", "/p/b.jpg", "b");
    const auto c = Pair("3", "/p/c.jpg", "c");
    std::filesystem::remove(b.thumbnailPath);
    const auto result = DeleteImages({a, b});
    EXPECT_EQ(result.done, 2u);
    EXPECT_EQ(test::FileNames(folder), (std::vector<std::string>{"3.dat", "3.tmb"}));
}

TEST_F(PictureOpsTest, DeleteThatFailsNamesTheFile) {
    const auto a = Pair("1", "/p/a.jpg", "a");
    std::filesystem::remove(a.thumbnailPath);
    std::filesystem::create_directories(a.thumbnailPath + "/inside");  // unlink refuses a folder
    try {
        DeleteImages({a});
        FAIL() << "no error";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find(a.thumbnailPath), std::string::npos) << e.what();
    }
    EXPECT_TRUE(std::filesystem::exists(a.RecordPath()));  // the record was not touched
}

TEST_F(PictureOpsTest, MoveTakesBothFilesAndLeavesPicturesAlreadyThere) {
    const std::string target = folder + "/Trips";
    const auto a = Pair("1", "/p/a.jpg", "a");
    const auto b = Pair("2", "/p/b.jpg", "b", target);
    const auto result = MoveImages({a, b}, target);
    EXPECT_EQ(result.done, 2u);
    EXPECT_EQ(test::FileNames(folder), std::vector<std::string>{"Trips"});
    EXPECT_EQ(test::FileNames(target), (std::vector<std::string>{"1.dat", "1.tmb", "2.dat", "2.tmb"}));
    EXPECT_EQ(ReadPicture(container, ItemTag{target + "/1.tmb", "/p/a.jpg"}), Bytes("a"));
}

TEST_F(PictureOpsTest, MoveWhoseRecordCannotFollowPutsTheThumbnailBack) {
    const std::string target = folder + "/Trips";
    const auto a = Pair("1", "/p/a.jpg", "mine");
    test::WriteText(target + "/1.dat", "someone else's record");
    try {
        MoveImages({a}, target);
        FAIL() << "no error";
    } catch (const PictureError& e) {
        EXPECT_NE(std::string(e.what()).find(a.RecordPath()), std::string::npos) << e.what();
    }
    EXPECT_EQ(test::FileNames(target), std::vector<std::string>{"1.dat"});
    EXPECT_EQ(test::ReadBytes(target + "/1.dat"), Bytes("someone else's record"));
    EXPECT_EQ(ReadPicture(container, a), Bytes("mine"));
    EXPECT_EQ(ListImages(container, folder).size(), 1u);
}

TEST_F(PictureOpsTest, MoveNeverReplacesAThumbnailInTheTarget) {
    const std::string target = folder + "/Trips";
    const auto a = Pair("1", "/p/a.jpg", "mine");
    const auto there = Pair("1", "/p/there.jpg", "theirs", target);
    EXPECT_THROW(MoveImages({a}, target), PictureError);
    EXPECT_EQ(ReadPicture(container, a), Bytes("mine"));
    EXPECT_EQ(ReadPicture(container, there), Bytes("theirs"));
}

// Every picture fixture of the imaging tests goes into the vault and comes
// back out byte for byte.
TEST_F(PictureOpsTest, FixturePicturesRoundTripThroughImportAndExport) {
    const std::string fixtures = std::string(QM_TEST_DATA_DIR) + "/pictures";
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no picture fixtures yet";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        if (entry.is_regular_file() && entry.path().extension() != ".py") {
            files.push_back(entry.path().string());
        }
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    ImportImages(container, files, folder);
    const auto entries = ListImages(container, folder);
    ASSERT_EQ(entries.size(), files.size());
    std::vector<ItemTag> tags;
    for (const auto& entry : entries) {
        tags.push_back(entry.tag);
        EXPECT_GT(entry.header.pictureWidth, 0u) << entry.TopText();
        EXPECT_FALSE(entry.thumbnail.empty()) << entry.TopText();
    }
    std::filesystem::create_directories(out);
    ExportImages(container, tags, out);
    for (const auto& file : files) {
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_EQ(test::ReadBytes(out + "/" + name), test::ReadBytes(file)) << name;
    }
}

}  // namespace
}  // namespace qm
