/*
 * Checks that ImportImages and ImportFolder leave out a picture the target folder already holds
 * under the same name with the same bytes, counting it in duplicates rather than done, unless
 * allowDuplicates is set. Each test writes source files under the fixture's temp directory,
 * imports them into the vault's Images folder, imports again and compares the OperationResult
 * counts with what is on disk. Stored pictures are counted through PairedThumbnailNames, so a
 * record whose thumbnail is missing is neither counted nor, as one test shows, taken as a
 * duplicate.
 */
#include "vault/duplicates.h"

#include <gtest/gtest.h>

#include "picture_test_support.h"
#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

using test::TempDir;

// The initializers run in declaration order, and opened and vault both read dir, so dir must stay
// declared first.
class DuplicatesTest : public ::testing::Test {
protected:
    TempDir dir;
    Vault opened = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
    std::string vault = dir / "Images";

    // The content can be plain text: the name-and-bytes test shows such a file still imports with
    // done equal to 1.
    std::string File(const std::string& name, const std::string& content) {
        const std::string path = dir / ("src/" + name);
        test::WriteText(path, content);
        return path;
    }
    // Counts only the names PairedThumbnailNames lists, so stray files in the folder do not raise
    // the count.
    std::size_t Pictures(const std::string& folder) { return PairedThumbnailNames(folder).size(); }
};

TEST_F(DuplicatesTest, ImportingTheSameFilesAgainAddsNothing) {
    std::vector<std::string> files;
    for (const char* name : {"a.jpg", "b.png", "c.gif"}) {
        files.push_back(dir / ("src/" + std::string(name)));
        test::MakePicture(files.back(), 30, 20);
    }
    ASSERT_EQ(ImportImages(opened, key, files, vault).done, 3u);
    const std::vector<std::string> before = test::FileNames(vault);

    // A total of 0 shows duplicates are dropped before the total is counted; the unchanged file
    // list shows nothing was written.
    const OperationResult again = ImportImages(opened, key, files, vault);
    EXPECT_EQ(again.done, 0u);
    EXPECT_EQ(again.total, 0u);
    EXPECT_EQ(again.duplicates, 3u);
    EXPECT_TRUE(again.failures.empty());
    EXPECT_EQ(test::FileNames(vault), before);

    // Asked for, they come a second time.
    const OperationResult allowed = ImportImages(opened, key, files, vault, {}, {.allowDuplicates = true});
    // With allowDuplicates the same three files import again, so the folder ends with 3 + 3 = 6
    // pictures.
    EXPECT_EQ(allowed.done, 3u);
    EXPECT_EQ(allowed.duplicates, 0u);
    EXPECT_EQ(Pictures(vault), 6u);
}

// Only a picture of the same name and the same bytes in the same folder
// counts; anything less is imported.
TEST_F(DuplicatesTest, OnlyTheSameNameAndBytesInTheSameFolderAreLeftOut) {
    const std::string kept = File("kept/photo.jpg", "the picture's bytes");
    ASSERT_EQ(ImportImages(opened, key, {kept}, vault).done, 1u);
    const std::string other = vault + "/Other";
    // The same picture in another folder is no duplicate: this second import must still give done
    // 1.
    ASSERT_EQ(ImportImages(opened, key, {kept}, other).done, 1u);

    struct Case {
        const char* what;
        std::string file;
        std::string folder;
        std::size_t duplicates;
    };
    // The x/photo.jpg case keeps the name and the 19-byte length and changes only letter case, so
    // the check must compare the bytes themselves, not only the size.
    const std::vector<Case> cases = {
        {"the same file", kept, vault, 1},
        {"a copy elsewhere", File("copy/photo.jpg", "the picture's bytes"), vault, 1},
        {"same name and size, other bytes", File("x/photo.jpg", "the picture's BYTES"), vault, 0},
        {"same name, other size", File("y/photo.jpg", "the picture's bytes, longer"), vault, 0},
        {"same bytes, other name", File("z/renamed.jpg", "the picture's bytes"), vault, 0},
        {"the same file into a folder without it", kept, vault + "/New", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted again for each case, because earlier cases add pictures to the same folder.
        const std::size_t before = Pictures(c.folder);
        const OperationResult result = ImportImages(opened, key, {c.file}, c.folder);
        EXPECT_EQ(result.duplicates, c.duplicates);
        // duplicates is 0 or 1 here, so 1 - duplicates gives 1 or 0 without unsigned wrap-around.
        EXPECT_EQ(result.done, 1 - c.duplicates);
        EXPECT_EQ(Pictures(c.folder), before + 1 - c.duplicates);
    }
}

TEST_F(DuplicatesTest, APictureThatIsNotListedIsNoReasonToLeaveOneOut) {
    const std::string file = File("a.jpg", "bytes");
    ASSERT_EQ(ImportImages(opened, key, {file}, vault).done, 1u);
    // Its thumbnail gone: the record alone is not listed.
    const std::string name = PairedThumbnailNames(vault).at(0);
    // The name listed is the thumbnail's, and removing it leaves the .dat record alone and
    // unlisted.
    std::filesystem::remove(vault + "/" + name);
    const OperationResult result = ImportImages(opened, key, {file}, vault);
    EXPECT_EQ(result.duplicates, 0u);
    EXPECT_EQ(result.done, 1u);
}

TEST_F(DuplicatesTest, AFolderImportedAgainAddsNothingAndCountsWhatIsNoPicture) {
    const std::string source = dir / "src/Trip";
    test::MakePicture(source + "/a.jpg", 30, 20);
    test::MakePicture(source + "/day2/b.png", 30, 20);
    test::WriteText(source + "/notes.txt", "not a picture");
    test::WriteText(source + "/day2/clip.mp4", "not a picture either");

    // ImportFolder walks sub-folders and mirrors them under the vault as Trip and Trip/day2; the
    // .txt and .mp4 files go to notPictures, not failures.
    const OperationResult first = ImportFolder(opened, key, source, vault);
    EXPECT_EQ(first.done, 2u);
    EXPECT_EQ(first.notPictures, 2u);
    EXPECT_EQ(first.duplicates, 0u);

    const OperationResult again = ImportFolder(opened, key, source, vault);
    EXPECT_EQ(again.done, 0u);
    EXPECT_EQ(again.duplicates, 2u);
    // Files that are no pictures are counted again on every run and never as duplicates.
    EXPECT_EQ(again.notPictures, 2u);
    EXPECT_EQ(Pictures(vault + "/Trip"), 1u);
    EXPECT_EQ(Pictures(vault + "/Trip/day2"), 1u);
}

}  // namespace
}  // namespace qm
