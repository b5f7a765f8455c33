/*
 * Checks how a folder of pictures is listed: each .tmb thumbnail is paired with the .dat record of
 * the same stem, and each pair becomes an entry with a top text (the source file name), a bottom
 * text (width x height), a tag and, optionally, the thumbnail bytes. The fixture gives each test a
 * scratch folder and a reader built from the test user key. test::WritePair writes a pair under a
 * stamp name; the tests then rename, remove, truncate or replace files to show which entries still
 * list, and what each one shows.
 */
#include "vault/catalogue.h"

#include <gtest/gtest.h>

#include "picture_test_support.h"
#include "platform/errors.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

using test::TempDir;

// Sets only the fields the listing reads back; all others keep ImageHeader's defaults.
ImageHeader Header(const std::string& path, std::uint32_t w, std::uint32_t h, std::uint32_t size = 0) {
    ImageHeader header;
    header.sourcePath = path;
    header.sourceSize = size;
    header.pictureWidth = w;
    header.pictureHeight = h;
    return header;
}

const std::vector<std::uint8_t> kPicture(100, 0x5A);
// The smallest JPEG-looking thumbnail, compared back byte for byte.
const std::vector<std::uint8_t> kThumb = {0xFF, 0xD8, 0xFF, 0xD9};

class CatalogueTest : public ::testing::Test {
protected:
    TempDir dir;
    VaultKey key{test::kTestUserKey};
    CatalogueReader reader{key};
    // Declared after dir, so dir already exists when this path inside it is formed.
    std::string folder = dir / "Images";
};

// For this header the top text is cat.png and the bottom text 640x480; the tag's text joins the
// thumbnail path and the source path with '|'.
TEST_F(CatalogueTest, ListsEachPairWithItsTextsTagAndThumbnail) {
    test::WritePair(folder, "133000000000000001", Header("/home/ann/Pics/cat.png", 640, 480, 100), kPicture,
                    kThumb);
    const auto entries = ListImages(key, folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].TopText(), "cat.png");
    EXPECT_EQ(entries[0].BottomText(), "640x480");
    EXPECT_EQ(entries[0].tag.thumbnailPath, folder + "/133000000000000001.tmb");
    EXPECT_EQ(entries[0].tag.sourcePath, "/home/ann/Pics/cat.png");
    EXPECT_EQ(entries[0].tag.Text(), folder + "/133000000000000001.tmb|/home/ann/Pics/cat.png");
    EXPECT_EQ(entries[0].thumbnail, kThumb);
}

// Pairs match by stem: 30 lacks its record, 40 its thumbnail, .x is a dot name and y.tmb is a
// folder, so only 10 and 20 list, 10 first although it was written second.
TEST_F(CatalogueTest, ListsOnlyWholePairsInEnumerationOrder) {
    test::WritePair(folder, "20", Header("/p/b.jpg", 1, 2), kPicture);
    test::WritePair(folder, "10", Header("/p/a.jpg", 3, 4), kPicture);
    // Half pairs, dot names and a folder with the thumbnail's extension.
    test::WritePair(folder, "30", Header("/p/c.jpg", 5, 6), kPicture);
    std::filesystem::remove(folder + "/30.dat");
    test::WritePair(folder, "40", Header("/p/d.jpg", 7, 8), kPicture);
    std::filesystem::remove(folder + "/40.tmb");
    test::WritePair(folder, ".x", Header("/p/x.jpg", 9, 9), kPicture);
    std::filesystem::create_directories(folder + "/y.tmb");
    test::WriteText(folder + "/y.dat", "not a record");

    EXPECT_EQ(PairedThumbnailNames(folder), (std::vector<std::string>{"10.tmb", "20.tmb"}));
    const auto first = ListImages(key, folder);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].TopText(), "a.jpg");
    EXPECT_EQ(first[1].TopText(), "b.jpg");

    // Again: the same entries in the same order.
    const auto second = ListImages(key, folder);
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].tag.Text(), first[0].tag.Text());
    EXPECT_EQ(second[1].tag.Text(), first[1].tag.Text());
}

// Only the names tie a thumbnail to its record: after both files become 77 the entry lists, but
// once the record alone is 78 there are two half pairs and nothing lists.
TEST_F(CatalogueTest, PairRenamedTogetherStillListsButNotOneFileAlone) {
    test::WritePair(folder, "10", Header("/p/a.jpg", 3, 4), kPicture);
    std::filesystem::rename(folder + "/10.tmb", folder + "/77.tmb");
    std::filesystem::rename(folder + "/10.dat", folder + "/77.dat");
    auto entries = ListImages(key, folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].TopText(), "a.jpg");
    EXPECT_EQ(entries[0].BottomText(), "3x4");

    std::filesystem::rename(folder + "/77.dat", folder + "/78.dat");
    EXPECT_TRUE(ListImages(key, folder).empty());
}

// 2147483648 is past the signed 32-bit range, so the bottom text must print it unsigned; the file
// name is split off at backslashes as well as slashes.
TEST_F(CatalogueTest, NumbersAreUnsignedAndPathsAreFileNamePartsOnly) {
    test::WritePair(folder, "1", Header("/p/huge.tif", 2147483648u, 4294967295u), kPicture);
    test::WritePair(folder, "2", Header("C:\\Pics\\old.bmp", 0, 0), kPicture);
    const auto entries = ListImages(key, folder);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].BottomText(), "2147483648x4294967295");
    EXPECT_EQ(entries[1].TopText(), "old.bmp");
    EXPECT_EQ(entries[1].BottomText(), "0x0");
}

TEST_F(CatalogueTest, ShortRecordsListFromTheBytesTheyHave) {
    // A picture of 5 bytes: a record of 16 + 281 bytes, shorter than the
    // 308-byte prefix the listing reads.
    test::WritePair(folder, "1", Header("/p/tiny.png", 1, 1, 5), {1, 2, 3, 4, 5});
    // Not even a container: 10 bytes.
    test::WritePair(folder, "2", Header("/p/gone.png", 1, 1), kPicture);
    // Replaced by 10 bytes, the record cannot be read, yet the pair still lists with an empty top
    // text and 0x0, and the pair after it is unaffected.
    test::WriteText(folder + "/2.dat", "0123456789");
    test::WritePair(folder, "3", Header("/p/after.png", 2, 2), kPicture);

    const auto entries = ListImages(key, folder);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].TopText(), "tiny.png");
    EXPECT_EQ(entries[0].BottomText(), "1x1");
    EXPECT_EQ(entries[0].header.sourceSize, 5u);
    EXPECT_EQ(entries[1].TopText(), "");
    EXPECT_EQ(entries[1].BottomText(), "0x0");
    EXPECT_EQ(entries[2].TopText(), "after.png");
}

// An empty thumbnail, one holding junk, and one overwritten with plain text: the junk still comes
// back as its 4 bytes, while the other two give no thumbnail but keep their entry.
TEST_F(CatalogueTest, ThumbnailThatDoesNotDecodeStillLists) {
    test::WritePair(folder, "1", Header("/p/a.jpg", 0, 0), kPicture, {});
    test::WritePair(folder, "2", Header("/p/b.jpg", 5, 5), kPicture, {'j', 'u', 'n', 'k'});
    test::WritePair(folder, "3", Header("/p/c.jpg", 5, 5), kPicture, kThumb);
    test::WriteText(folder + "/3.tmb", "short");
    const auto entries = ListImages(key, folder);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].thumbnail.empty());
    EXPECT_EQ(entries[1].thumbnail.size(), 4u);
    EXPECT_TRUE(entries[2].thumbnail.empty());
    EXPECT_EQ(entries[2].TopText(), "c.jpg");
}

// A folder named 1.dat counts as no record, so the pair drops out; a missing record given to
// RecordHeader throws FileOpenError whose message carries the path.
TEST_F(CatalogueTest, RecordThatIsAFolderIsAbsentAndOneThatCannotBeOpenedIsNamed) {
    test::WritePair(folder, "1", Header("/p/a.jpg", 1, 1), kPicture);
    std::filesystem::remove(folder + "/1.dat");
    std::filesystem::create_directories(folder + "/1.dat");  // a folder: listed as absent
    EXPECT_TRUE(ListImages(key, folder).empty());

    test::WritePair(folder, "2", Header("/p/b.jpg", 1, 1), kPicture);
    try {
        reader.RecordHeader(folder + "/3.dat");
        FAIL() << "no error";
    } catch (const FileOpenError& e) {
        EXPECT_NE(std::string(e.what()).find(folder + "/3.dat"), std::string::npos);
    }
}

TEST_F(CatalogueTest, MissingFolderListsAsEmpty) {
    EXPECT_TRUE(ListImages(key, dir / "nowhere").empty());
    EXPECT_TRUE(PairedThumbnailNames(dir / "nowhere").empty());
}

TEST_F(CatalogueTest, EntriesCanBeReadOneByOneWithoutTheirThumbnails) {
    test::WritePair(folder, "1", Header("/p/a.jpg", 8, 9), kPicture, kThumb);
    const auto names = PairedThumbnailNames(folder);
    ASSERT_EQ(names.size(), 1u);
    // false leaves the thumbnail unread; Thumbnail fetches it later from the tag's path.
    const auto entry = reader.Entry(folder, names[0], false);
    ASSERT_TRUE(entry.has_value());
    EXPECT_EQ(entry->BottomText(), "8x9");
    EXPECT_TRUE(entry->thumbnail.empty());
    EXPECT_EQ(reader.Thumbnail(entry->tag.thumbnailPath), kThumb);

    // Deleted or moved by another program between the two steps: the entry
    // drops out of the listing, whichever file went first.
    std::filesystem::remove(folder + "/1.tmb");
    // With either file of the pair gone, Entry returns no value rather than throwing.
    EXPECT_FALSE(reader.Entry(folder, names[0]).has_value());
    test::WritePair(folder, "2", Header("/p/b.jpg", 8, 9), kPicture, kThumb);
    std::filesystem::remove(folder + "/2.dat");
    EXPECT_FALSE(reader.Entry(folder, "2.tmb").has_value());
}

TEST_F(CatalogueTest, AThumbnailFarTooLargeListsWithoutItsPictureAndIsNeverReadWhole) {
    test::WritePair(folder, "1", Header("/p/a.jpg", 8, 9), kPicture, kThumb);
    // A length of kMaxThumbnailFileSize + 17 with no bytes written: the listing must turn it away
    // by size, keeping the entry but no thumbnail.
    std::filesystem::resize_file(folder + "/1.tmb", kMaxThumbnailFileSize + 17);  // a sparse file
    const auto entries = ListImages(key, folder);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].TopText(), "a.jpg");
    EXPECT_TRUE(entries[0].thumbnail.empty());
}

TEST_F(CatalogueTest, CancelledListingKeepsTheEntriesReadSoFar) {
    for (const char* stamp : {"1", "2", "3"}) test::WritePair(folder, stamp, Header("/p/a", 1, 1), kPicture);
    // The callback gets the count done so far; returning false once it reaches 2 ends the listing
    // with the 2 entries already read.
    const auto entries = ListImages(key, folder, [](std::size_t done, std::size_t) { return done < 2; });
    EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace qm
