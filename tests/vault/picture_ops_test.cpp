/*
 * Tests the picture operations on a scratch vault: reading a record back, exporting under free
 * names, deleting and moving pairs of .tmb and .dat files, and how each copes with damaged records
 * and failed file steps. The fixture opens a writable vault in a temp folder. Pair writes
 * encrypted pairs by hand, so each test sets headers and contents exactly. Failures are injected
 * through platform::SetStepHook, whose callback returns an errno for a named step such as "unlink"
 * or "rename", and 0 to let it pass. Results report a done count, failures with path and reason,
 * and warnings.
 */
#include "vault/picture_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "picture_test_support.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/picture_errors.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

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
    // The hook is cleared even when a test stops before its own reset, so an injected failure
    // cannot reach the next test.
    void TearDown() override { platform::SetStepHook(nullptr); }

    TempDir dir;
    // dir is declared first, so it exists before the vault opens in it.
    Vault vault = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
    std::string folder = dir / "Images";
    std::string out = dir / "out";

    // Writes an encrypted pair named by stamp into folder, or into where if it is given, with a
    // header that states content's size. It returns a tag made of the thumbnail path and the
    // source path.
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
    EXPECT_EQ(ReadPicture(key, tag), Bytes("the picture's own bytes"));
}

// Export never replaces nor merges: a name taken by a file of the user's, or
// by an earlier picture of the same export, gets the next free " (n)".
TEST_F(PictureOpsTest, ExportGivesATakenNameTheNextFreeNumber) {
    // renamed counts the pictures that did not land under their plain name. In the second case
    // these are "same (2)" and "same (3)", so renamed is 2.
    struct Case {
        const char* what;
        std::vector<std::string> existing;  // the user's files in the target, before
        std::vector<std::string> sources;   // the pictures' source paths, in export order
        std::vector<std::string> expected;  // the file each picture lands in, in that order
        std::size_t renamed;
    };
    // The cases include a Windows-style source, whose last backslash part becomes the name. They
    // also include an already numbered name, which gets a second number rather than a raised one,
    // and a dangling link, which keeps its name taken.
    const std::vector<Case> cases = {
        {"a user's file", {"photo1.jpg"}, {"/p/photo1.jpg"}, {"photo1 (2).jpg"}, 1},
        {"same names in one export",
         {},
         {"/first/same.png", "/second/same.png", "C:\\Pics\\same.png", "/p/other.png"},
         {"same.png", "same (2).png", "same (3).png", "other.png"},
         2},
        {"a numbered name taken too", {"a.jpg", "a (2).jpg"}, {"/p/a.jpg"}, {"a (3).jpg"}, 1},
        {"a numbered name itself",
         {"a (2).jpg"},
         {"/p/a (2).jpg", "/p/a.jpg"},
         {"a (2) (2).jpg", "a.jpg"},
         1},
        {"no extension, a leading dot",
         {"README", ".hidden"},
         {"/p/README", "/p/.hidden"},
         {"README (2)", ".hidden (2)"},
         2},
        {"two dots", {"x.tar.gz"}, {"/p/x.tar.gz"}, {"x.tar (2).gz"}, 1},
        {"a dangling link holds its name", {"@link.jpg"}, {"/p/link.jpg"}, {"link (2).jpg"}, 1},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // round++ leaves round one higher for the stamps below. Case 0 exports into out/0 with
        // stamp 100, and case 1 into out/1 with stamps 200 to 203, so stamps never repeat in the
        // shared vault folder.
        const std::string target = out + "/" + std::to_string(round++);
        std::filesystem::create_directories(target);
        std::vector<std::string> before;
        for (const std::string& name : c.existing) {
            // A leading @ marks a dangling symlink to target/nowhere.
            if (name.front() == '@') {
                std::filesystem::create_symlink(target + "/nowhere", target + "/" + name.substr(1));
                before.push_back(name.substr(1));
            } else {
                test::WriteText(target + "/" + name, "the user's own " + name);
                before.push_back(name);
            }
        }
        std::vector<ItemTag> tags;
        for (std::size_t i = 0; i < c.sources.size(); ++i) {
            tags.push_back(Pair(std::to_string(round) + "0" + std::to_string(i), c.sources[i],
                                "picture " + std::to_string(i)));
        }
        const auto result = ExportImages(key, tags, target);
        EXPECT_EQ(result.done, tags.size());
        EXPECT_EQ(result.renamed, c.renamed);
        EXPECT_TRUE(result.failures.empty());
        for (const std::string& name : c.existing) {
            // A dangling link has no content to compare, so it is skipped here; its name is still
            // checked in the listing below.
            if (name.front() == '@') continue;
            EXPECT_EQ(test::ReadBytes(target + "/" + name), Bytes("the user's own " + name)) << name;
        }
        for (std::size_t i = 0; i < c.expected.size(); ++i)
            EXPECT_EQ(test::ReadBytes(target + "/" + c.expected[i]), Bytes("picture " + std::to_string(i)));
        // The target must hold exactly the user's names plus the expected ones, so the export left
        // no temporary or extra file behind.
        std::vector<std::string> all = before;
        all.insert(all.end(), c.expected.begin(), c.expected.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(test::FileNames(target), all);
    }
}

// The number goes before the last dot. A name with no dot, or whose only dot leads it, gets the
// number at the end. A trailing dot stays after the number.
TEST(NumberedNameTest, GoesBeforeTheExtension) {
    EXPECT_EQ(NumberedName("IMG_0001.jpg", 2), "IMG_0001 (2).jpg");
    EXPECT_EQ(NumberedName("a (2).jpg", 3), "a (2) (3).jpg");
    EXPECT_EQ(NumberedName("notes", 10), "notes (10)");
    EXPECT_EQ(NumberedName(".profile", 2), ".profile (2)");
    EXPECT_EQ(NumberedName("x.", 2), "x (2).");
}

TEST_F(PictureOpsTest, ExportedFileIsAnOrdinaryFileOfTheUser) {
    const auto a = Pair("1", "/p/shared.jpg", "to be shared");
    std::filesystem::create_directories(out);
    // With umask 027 the file comes out 0640, which is 0666 with group write and all of other's
    // bits masked. So export creates the file with ordinary permissions and no narrower mode of
    // its own.
    const mode_t old = ::umask(027);
    ExportImages(key, {a}, out);
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat((out + "/shared.jpg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(PictureOpsTest, ExportRefusesNamesThatWouldLeaveTheTargetFolder) {
    std::filesystem::create_directories(out);
    std::vector<ItemTag> tags;
    // None of these sources ends in a plain file name: the last part is "..", ".", or nothing
    // after the last slash or backslash.
    for (const std::string source : {"/p/..", "/p/.", "/p/", "C:\\"}) {
        tags.push_back(Pair(std::to_string(tags.size()), source, "x"));
    }
    const auto result = ExportImages(key, tags, out);
    EXPECT_EQ(result.done, 0u);
    EXPECT_EQ(result.failures.size(), tags.size());
    EXPECT_TRUE(test::FileNames(out).empty());
    // Nothing landed beside out either, so a refused name did not reach the folder above the
    // target.
    EXPECT_EQ(test::FileNames(dir.Path()), (std::vector<std::string>{"Images", "out", "quillmoor.lock"}));

    EXPECT_EQ(ExportTargetPath("/t", "a.jpg"), "/t/a.jpg");
    // A name that only starts with dots is ordinary and is kept. A separator inside the name
    // throws.
    EXPECT_EQ(ExportTargetPath("/t/", "..a.jpg"), "/t/..a.jpg");
    EXPECT_THROW(ExportTargetPath("/t", "a/b.jpg"), PictureError);
}

// A folder export with damaged records among good ones: each bad one is
// named with its reason and skipped, the rest are exported, and nothing is
// written beyond what a header states.
TEST_F(PictureOpsTest, ExportSkipsDamagedRecordsByNameAndGoesOn) {
    const auto good = Pair("1", "/p/good.jpg", "good");
    // The tag names stamp 2, whose files were never written.
    const auto missing = ItemTag{folder + "/2.tmb", "/p/missing.jpg"};
    const auto empty = Pair("3", "/p/empty.jpg", "e");
    // The record is replaced by an empty plain file, so it holds no header to read.
    test::WriteText(empty.RecordPath(), "");
    const auto cut = Pair("4", "/p/cut.jpg", std::string(5000, 'c'));
    // After the cut, only 4000 of the 5000 picture bytes the header states remain, as the expected
    // reason reads.
    std::filesystem::resize_file(cut.RecordPath(), 16 + 276 + 4000);
    const auto grown = Pair("5", "/p/grown.jpg", "grown picture");
    // Three million extra bytes follow the record. The picture is still exported at the size its
    // header states, with one warning instead of a failure.
    std::filesystem::resize_file(grown.RecordPath(),
                                 std::filesystem::file_size(grown.RecordPath()) + 3000000);
    const auto fifo = Pair("6", "/p/fifo.jpg", "f");
    std::filesystem::remove(fifo.RecordPath());
    // The record becomes a FIFO and must be refused by its type.
    ASSERT_EQ(::mkfifo(fifo.RecordPath().c_str(), 0600), 0);
    const auto last = Pair("7", "/p/last.jpg", "last");
    // A user file under cut's name must stay untouched, and the final listing shows that no
    // numbered copy such as "cut (2).jpg" appears beside it.
    test::WriteText(out + "/cut.jpg", "an older file of that name");

    const auto result = ExportImages(key, {good, missing, empty, cut, grown, fifo, last}, out);
    EXPECT_EQ(result.done, 3u);
    std::vector<std::pair<std::string, std::string>> failures;
    for (const Problem& p : result.failures) failures.emplace_back(p.path, p.reason);
    // The four failures come in tag order; good, grown and last are the three done.
    ASSERT_EQ(failures.size(), 4u);
    EXPECT_EQ(failures[0], std::make_pair(missing.RecordPath(), std::string("No such file or directory")));
    EXPECT_EQ(failures[1].first, empty.RecordPath());
    EXPECT_NE(failures[1].second.find("too short to hold a picture"), std::string::npos);
    EXPECT_EQ(failures[2].first, cut.RecordPath());
    EXPECT_NE(failures[2].second.find("states 5000 bytes, but only 4000 are there"), std::string::npos);
    EXPECT_EQ(failures[3], std::make_pair(fifo.RecordPath(), std::string("A FIFO, not a regular file")));
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].path, grown.RecordPath());

    EXPECT_EQ(test::ReadBytes(out + "/good.jpg"), Bytes("good"));
    EXPECT_EQ(test::ReadBytes(out + "/grown.jpg"), Bytes("grown picture"));
    EXPECT_EQ(test::ReadBytes(out + "/last.jpg"), Bytes("last"));
    EXPECT_EQ(test::ReadBytes(out + "/cut.jpg"), Bytes("an older file of that name"));
    EXPECT_EQ(test::FileNames(out),
              (std::vector<std::string>{"cut.jpg", "good.jpg", "grown.jpg", "last.jpg"}));
}

TEST_F(PictureOpsTest, ARecordWrittenUnderAnotherPasswordIsRefusedNotExportedAsGarbage) {
    const auto tag = Pair("1", "/p/a.jpg", "a picture");
    // This key comes from a different verifier text. The reason names another password, and
    // ReadPicture throws instead of returning bytes.
    const auto result = ExportImages(VaultKey("another verifier text"), {tag}, out);
    EXPECT_EQ(result.done, 0u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_NE(result.failures[0].reason.find("another password"), std::string::npos);
    EXPECT_THROW(ReadPicture(VaultKey("another verifier text"), tag), PictureError);
}

TEST_F(PictureOpsTest, DeleteTakesTheRecordFirstAndToleratesOneAlreadyGone) {
    const auto a = Pair("1", "/p/a.jpg", "a");
    const auto b = Pair("2", "/p/b.jpg", "b");
    Pair("3", "/p/c.jpg", "c");
    // b has already lost its thumbnail, yet deleting it still counts as done.
    std::filesystem::remove(b.thumbnailPath);
    const auto result = DeleteImages(vault, {a, b});
    EXPECT_EQ(result.done, 2u);
    EXPECT_EQ(test::FileNames(folder), (std::vector<std::string>{"3.dat", "3.tmb"}));
    // No journal file is left once deletion finishes.
    EXPECT_FALSE(std::filesystem::exists(dir / "quillmoor.journal"));
}

TEST_F(PictureOpsTest, APictureWhoseRecordCannotBeDeletedStaysWholeAndIsNamed) {
    const auto a = Pair("1", "/p/a.jpg", "a");
    const auto b = Pair("2", "/p/b.jpg", "b");
    // The hook lambda captures nothing, so its counter is a static. It is reset here so a repeated
    // run starts from zero.
    static int unlinks = 0;
    unlinks = 0;
    platform::SetStepHook(
        [](std::string_view step) { return step == "unlink" && ++unlinks == 1 ? EACCES : 0; });
    const auto result = DeleteImages(vault, {a, b});
    platform::SetStepHook(nullptr);
    EXPECT_EQ(result.done, 1u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, a.RecordPath());
    EXPECT_EQ(result.failures[0].reason, "Permission denied");
    EXPECT_EQ(ReadPicture(key, a), Bytes("a"));
    EXPECT_EQ(ListImages(key, folder).size(), 1u);
}

TEST_F(PictureOpsTest, MoveTakesBothFilesAndLeavesPicturesAlreadyThere) {
    const std::string target = folder + "/Trips";
    const auto a = Pair("1", "/p/a.jpg", "a");
    // b already sits in target. Moving it there counts as done and leaves it as it is.
    const auto b = Pair("2", "/p/b.jpg", "b", target);
    const auto result = MoveImages(vault, {a, b}, target);
    EXPECT_EQ(result.done, 2u);
    EXPECT_EQ(test::FileNames(folder), std::vector<std::string>{"Trips"});
    EXPECT_EQ(test::FileNames(target), (std::vector<std::string>{"1.dat", "1.tmb", "2.dat", "2.tmb"}));
    EXPECT_EQ(ReadPicture(key, ItemTag{target + "/1.tmb", "/p/a.jpg"}), Bytes("a"));
}

TEST_F(PictureOpsTest, AStampTakenInTheTargetMovesOnToTheNextFreeOne) {
    const std::string target = folder + "/Trips";
    const auto a = Pair("7", "/p/a.jpg", "mine");
    const auto b = Pair("8", "/p/b.jpg", "mine too");
    // Target now holds stamp 7 as a whole pair, and the next line adds 8 as a lone record; a
    // single file is enough to make a stamp taken.
    Pair("7", "/p/there.jpg", "theirs", target);
    test::WriteText(target + "/8.dat", "a record without its thumbnail");
    const auto result = MoveImages(vault, {a, b}, target);
    EXPECT_EQ(result.done, 2u);
    // a, from stamp 7, finds 7 and 8 taken and lands on 9. b, from stamp 8, then finds 8 and 9
    // taken and lands on 10.
    EXPECT_EQ(test::FileNames(target),
              (std::vector<std::string>{"10.dat", "10.tmb", "7.dat", "7.tmb", "8.dat", "9.dat", "9.tmb"}));
    EXPECT_EQ(ReadPicture(key, ItemTag{target + "/7.tmb", ""}), Bytes("theirs"));
    EXPECT_EQ(ReadPicture(key, ItemTag{target + "/9.tmb", ""}), Bytes("mine"));
    EXPECT_EQ(ReadPicture(key, ItemTag{target + "/10.tmb", ""}), Bytes("mine too"));
    // The lone record is not overwritten.
    EXPECT_EQ(test::ReadBytes(target + "/8.dat"), Bytes("a record without its thumbnail"));
}

TEST_F(PictureOpsTest, MoveWhoseRecordCannotFollowPutsTheThumbnailBack) {
    const std::string target = folder + "/Trips";
    std::filesystem::create_directories(target);
    const auto a = Pair("1", "/p/a.jpg", "mine");
    // This counter is reset for the same reason as unlinks above.
    static int renames = 0;
    renames = 0;
    // The journal is put in place, the thumbnail moves, then the record fails.
    platform::SetStepHook([](std::string_view step) { return step == "rename" && ++renames == 3 ? EIO : 0; });
    const auto result = MoveImages(vault, {a}, target);
    platform::SetStepHook(nullptr);
    // The thumbnail went back to folder, so target is empty and a reads and lists as before.
    EXPECT_EQ(result.done, 0u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, a.RecordPath());
    EXPECT_TRUE(test::FileNames(target).empty());
    EXPECT_EQ(ReadPicture(key, a), Bytes("mine"));
    EXPECT_EQ(ListImages(key, folder).size(), 1u);
}

// Every picture fixture of the imaging tests goes into the vault and comes
// back out byte for byte.
TEST_F(PictureOpsTest, FixturePicturesRoundTripThroughImportAndExport) {
    // QM_TEST_DATA_DIR comes from the build. Without a pictures folder the test is skipped rather
    // than failed.
    const std::string fixtures = std::string(QM_TEST_DATA_DIR) + "/pictures";
    if (!std::filesystem::is_directory(fixtures)) GTEST_SKIP() << "no picture fixtures yet";
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(fixtures)) {
        // .py files in the fixture folder are left out; every other regular file is imported.
        if (entry.is_regular_file() && entry.path().extension() != ".py")
            files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    ImportImages(vault, key, files, folder);
    const auto entries = ListImages(key, folder);
    // There is one listed entry per file, so no file was dropped or merged on import.
    ASSERT_EQ(entries.size(), files.size());
    std::vector<ItemTag> tags;
    for (const auto& entry : entries) {
        tags.push_back(entry.tag);
        // A width in the header and a nonempty thumbnail show that the import read each picture.
        EXPECT_GT(entry.header.pictureWidth, 0u) << entry.TopText();
        EXPECT_FALSE(entry.thumbnail.empty()) << entry.TopText();
    }
    std::filesystem::create_directories(out);
    ExportImages(key, tags, out);
    for (const auto& file : files) {
        // Export names each file after its source's last part, so the fixture names, being
        // directory entries, never collide.
        const std::string name = std::filesystem::path(file).filename().string();
        EXPECT_EQ(test::ReadBytes(out + "/" + name), test::ReadBytes(file)) << name;
    }
}

}  // namespace
}  // namespace qm
