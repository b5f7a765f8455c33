/*
 * Tests the large thumbnail entries the vault keeps for each picture. Import makes an entry
 * holding a smaller JPEG and the EXIF date, and no file outside the sources holds their plaintext.
 * Entries follow their pictures through deletes, moves, folder renames and folder deletes.
 * Damaged, stale, missing or orphaned entries read as missing until RebuildLargeThumbnails remakes
 * or removes them. The fixture opens a vault for writing, imports pictures made under src/, and
 * finds the records an import made by comparing .dat files before and after.
 */
#include "vault/large_thumbnails.h"

#include <gtest/gtest.h>

#include "exif_date.h"
#include "imaging/picture.h"
#include "picture_test_support.h"
#include "platform/paths.h"
#include "vault/folder_ops.h"
#include "vault/import.h"
#include "vault/picture_ops.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

class LargeThumbnailsTest : public ::testing::Test {
protected:
    // Imports the pictures (names below src/) into folder (below the root)
    // and returns their records, in import order.
    std::vector<std::string> Import(const std::vector<std::string>& names, const std::string& folder = "") {
        std::vector<std::string> files;
        for (const std::string& name : names) files.push_back(dir / ("src/" + name));
        const std::string target = folder.empty() ? root : root + "/" + folder;
        if (!folder.empty()) MakeVaultFolders(target);
        // New records are the .dat files that were not in the folder before, so pictures imported
        // into it earlier are left out.
        const auto before = Records(target);
        // Every file must import; done counts the ones that did.
        EXPECT_EQ(ImportImages(opened, key, files, target).done, files.size());
        std::vector<std::string> made;
        for (const std::string& record : Records(target)) {
            if (std::find(before.begin(), before.end(), record) == before.end()) made.push_back(record);
        }
        return made;
    }

    // Full paths of the folder's .dat files; a missing folder gives an empty list.
    static std::vector<std::string> Records(const std::string& folder) {
        std::vector<std::string> records;
        if (!fs::exists(folder)) return records;
        for (const std::string& name : test::FileNames(folder)) {
            if (name.ends_with(".dat")) records.push_back(folder + "/" + name);
        }
        return records;
    }

    std::optional<LargeThumbnail> Read(const std::string& record, bool withPicture = true) {
        return LargeThumbnailStore(dir.Path(), key).Read(record, withPicture);
    }

    static ItemTag TagOf(const std::string& record) {
        // Points at the thumbnail beside the record and leaves the source path empty.
        return ItemTag{ReplaceExtension(record, kThumbnailExt), {}};
    }

    TempDir dir;
    Vault opened = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
    std::string root = dir / "Images";
};

std::vector<std::uint8_t> JpegWithDate(const std::string& path, int width, int height, test::ExifDateTag tag,
                                       const std::string& date) {
    // The bytes written back are the generated picture with the given EXIF date tag set to date.
    test::MakePicture(path, width, height);
    auto bytes = test::WithExifDate(test::ReadBytes(path), tag, date);
    test::WriteBytes(path, bytes);
    return bytes;
}

// Whether needle occurs anywhere in haystack.
bool Contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
    return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) != haystack.end();
}

TEST_F(LargeThumbnailsTest, ImportMakesEachPicturesEntryWithItsDateAndNeverWritesItInTheClear) {
    struct Case {
        std::string name;
        int width, height;
        std::optional<test::ExifDateTag> tag;
        std::string date;           // in the file
        std::string dateTaken;      // as the entry has it
        std::pair<int, int> large;  // the entry's JPEG
    };
    // The large JPEG's longest side is 400 (1600x1200 gives 400x300, 600x1000 gives 240x400), and
    // a smaller picture keeps its size. A date of blanks and colons reads as no date.
    const std::vector<Case> cases = {
        {"landscape.jpg",
         1600,
         1200,
         test::ExifDateTag::DateTimeOriginal,
         "2019:05:01 12:30:45",
         "2019:05:01 12:30:45",
         {400, 300}},
        {"portrait.jpg",
         600,
         1000,
         test::ExifDateTag::DateTime,
         "2011:12:24 08:00:00",
         "2011:12:24 08:00:00",
         {240, 400}},
        {"small.png", 120, 90, std::nullopt, "", "", {120, 90}},
        {"unset.jpg", 800, 800, test::ExifDateTag::DateTimeOriginal, "    :  :     :  :  ", "", {400, 400}},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        const std::string path = dir / ("src/" + c.name);
        if (c.tag)
            JpegWithDate(path, c.width, c.height, *c.tag, c.date);
        else
            test::MakePicture(path, c.width, c.height);
        names.push_back(c.name);
    }
    const std::vector<std::string> records = Import(names);
    ASSERT_EQ(records.size(), cases.size());

    std::vector<std::vector<std::uint8_t>> plaintexts;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::optional<LargeThumbnail> entry = Read(records[i]);
        ASSERT_TRUE(entry);
        EXPECT_EQ(test::JpegSize(entry->jpeg), cases[i].large);
        EXPECT_EQ(entry->dateTaken, cases[i].dateTaken);
        // Reading without the picture still gives the date.
        EXPECT_EQ(Read(records[i], false)->dateTaken, cases[i].dateTaken);
        // The stored thumbnail is what it always was.
        const imaging::Thumbnail alone = imaging::MakeThumbnail(dir / ("src/" + cases[i].name));
        // Large entries leave the ordinary thumbnail exactly as MakeThumbnail makes it from the
        // source alone.
        EXPECT_EQ(test::Decrypted(ReplaceExtension(records[i], kThumbnailExt)), alone.jpeg);
        // Pieces of the large JPEG's plaintext, to look for on the disk.
        plaintexts.emplace_back(entry->jpeg.begin(), entry->jpeg.begin() + 32);
        // A 32-byte piece near the end, stopping 16 bytes short of it.
        plaintexts.emplace_back(entry->jpeg.end() - 48, entry->jpeg.end() - 16);
    }
    const std::string jfif = "JFIF";
    // The JFIF marker with the string's terminating zero, as it sits inside a JPEG.
    plaintexts.emplace_back(jfif.begin(), jfif.end() + 1);  // with its zero
    for (const auto& file : fs::recursive_directory_iterator(dir.Path())) {
        // The sources under src/ are plaintext by design and are skipped.
        if (!file.is_regular_file() || file.path().string().find("/src/") != std::string::npos) continue;
        const std::vector<std::uint8_t> bytes = test::ReadBytes(file.path().string());
        for (const auto& plain : plaintexts) EXPECT_FALSE(Contains(bytes, plain)) << file.path();
    }
}

TEST_F(LargeThumbnailsTest, AnEntryGoesWithItsPictureThroughDeletesMovesAndFolderChanges) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        test::MakePicture(dir / ("src/" + std::string(name)), 500, 400);
    const std::vector<std::string> top = Import({"a.jpg", "b.jpg"});
    const std::vector<std::string> trips = Import({"c.jpg", "d.jpg"}, "Trips");
    for (const auto& record : top) ASSERT_TRUE(Read(record));

    // Deleted: its entry goes too.
    ASSERT_EQ(DeleteImages(opened, {TagOf(top[0])}).done, 1u);
    // LargeThumbnailPath maps a record to its entry's file.
    EXPECT_FALSE(fs::exists(LargeThumbnailPath(dir.Path(), top[0])));

    // Moved: its entry follows it.
    const std::string oldEntry = LargeThumbnailPath(dir.Path(), top[1]);
    ASSERT_EQ(MoveImages(opened, {TagOf(top[1])}, root + "/Trips").done, 1u);
    EXPECT_FALSE(fs::exists(oldEntry));
    const std::string moved = root + "/Trips/" + platform::NameOf(top[1]);
    ASSERT_TRUE(fs::exists(moved));
    EXPECT_TRUE(Read(moved));

    // A folder renamed takes its entries along; deleted, they go with it.
    ASSERT_TRUE(RenameFolder(opened, root + "/Trips", "Holidays"));
    for (const auto& record : trips) {
        EXPECT_TRUE(Read(root + "/Holidays/" + platform::NameOf(record)));
        // The entry under the old folder name is gone, not copied.
        EXPECT_FALSE(fs::exists(LargeThumbnailPath(dir.Path(), record)));
    }
    EXPECT_TRUE(DeleteFolder(opened, root + "/Holidays").empty());
    EXPECT_FALSE(fs::exists(LargeThumbnailFolder(dir.Path(), root + "/Holidays")));
    // With every picture gone, no entry is left anywhere under the entries' root.
    EXPECT_TRUE(fs::is_empty(LargeThumbnailRoot(dir.Path())));
}

TEST_F(LargeThumbnailsTest, ADamagedOrStaleEntryReadsAsMissingAndRepairMakesItAgain) {
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        test::MakePicture(dir / ("src/" + std::string(name)), 900, 600);
    const std::vector<std::string> records = Import({"a.jpg", "b.jpg", "c.jpg", "d.jpg"});
    ASSERT_EQ(records.size(), 4u);
    // Entry paths for records 0 to 3, used to damage each one a different way below.
    const auto entryOf = [&](std::size_t i) { return LargeThumbnailPath(dir.Path(), records[i]); };
    const std::vector<std::uint8_t> first = test::ReadBytes(entryOf(0));

    // One byte changed inside the JPEG; cut short; gone.
    std::vector<std::uint8_t> flipped = first;
    // Flips one bit in the middle of the entry, inside its JPEG.
    flipped[flipped.size() / 2] ^= 0x40;
    test::WriteBytes(entryOf(0), flipped);
    std::vector<std::uint8_t> cut = test::ReadBytes(entryOf(1));
    cut.resize(cut.size() - 100);
    test::WriteBytes(entryOf(1), cut);
    fs::remove(entryOf(2));
    // Another picture's entry, where a picture deleted before left it:
    // never shown for the picture that took its place.
    fs::copy_file(entryOf(3), dir / "spare.ltb");
    // Record 3 now holds record 0's entry: a stale entry left for another picture.
    test::WriteBytes(entryOf(3), first);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(Read(records[i])) << i;
    // The flipped bit lies beyond the part read without the picture, so the date alone still
    // reads.
    EXPECT_TRUE(Read(records[0], false)) << "its first bytes are whole";

    // An entry whose picture is no more.
    const std::string orphan = LargeThumbnailFolder(dir.Path(), root + "/Gone") + "/1.ltb";
    fs::create_directories(fs::path(orphan).parent_path());
    fs::copy_file(dir / "spare.ltb", orphan);

    const LargeThumbnailRepair repair = RebuildLargeThumbnails(dir.Path(), key);
    // Each of the four damaged, missing or stale entries is remade, and the orphan is removed.
    EXPECT_EQ(repair.made, 4u);
    EXPECT_EQ(repair.removed, 1u);
    EXPECT_EQ(repair.failed, 0u);
    EXPECT_FALSE(fs::exists(orphan));
    for (const auto& record : records) {
        const std::optional<LargeThumbnail> entry = Read(record);
        ASSERT_TRUE(entry);
        // 900x600 scaled to a longest side of 400 gives 400x266.67, kept as 267.
        EXPECT_EQ(test::JpegSize(entry->jpeg), std::make_pair(400, 267));
    }
    // Nothing more to do.
    const LargeThumbnailRepair again = RebuildLargeThumbnails(dir.Path(), key);
    // A second pass finds every entry whole and nothing left to remove.
    EXPECT_EQ(again.made + again.removed + again.failed, 0u);
}

}  // namespace
}  // namespace qm
