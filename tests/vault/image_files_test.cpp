/*
 * Tests how picture files are recognised and collected for import. IsImageExt accepts only the
 * exact lower-case extensions with their dot. RelativeFolder gives a file's folder below the
 * chosen folder, with the chosen folder's own name as the first level. RecursiveGetImages appends
 * the files it can take in listing order and counts the files it cannot take. Both the extension
 * check and the walk go by the shown cases alone.
 */
#include "vault/image_files.h"

#include <gtest/gtest.h>

#include "picture_test_support.h"
#include "platform/paths.h"

namespace qm {
namespace {

TEST(IsImageExt, TakesWhatTheProgramReadsInEverySpelling) {
    for (const char* ext :
         {".tif", ".gif", ".jpg", ".pcx",  ".bmp", ".png",  ".wmf",  ".tga",  ".pxm",  ".wbmp",
          ".jp2", ".crw", ".psd", ".jpeg", ".jpe", ".tiff", ".heic", ".heif", ".avif", ".webp",
          ".jxl", ".cr2", ".cr3", ".nef",  ".arw", ".dng",  ".orf",  ".rw2",  ".raf"}) {
        EXPECT_TRUE(IsImageExt(ext)) << ext;
    }
    // The check is exact: upper-case spellings, a missing dot and a trailing space are all
    // rejected.
    for (const char* ext : {".JPG", "jpg", ".jpg ", "", ".", ".ico", ".ppm", ".txt", ".dat", ".tmb", ".HEIC",
                            ".hei", ".mp4", ".avi", ".xmp"}) {
        EXPECT_FALSE(IsImageExt(ext)) << ext;
    }
}

TEST(RelativeFolder, ChosenFolderNameBecomesTheFirstLevel) {
    struct Case {
        const char* chosen;
        const char* file;
        const char* expected;
    };
    // A trailing slash on the chosen folder changes nothing. When "/" is chosen, a file directly
    // below it gives "", and a deeper file gives the name of its first folder.
    const Case cases[] = {
        {"/home/ann/Photos", "/home/ann/Photos/b.jpg", "Photos"},
        {"/home/ann/Photos", "/home/ann/Photos/2019/Summer/a.jpg", "Photos/2019/Summer"},
        {"/home/ann/Photos/", "/home/ann/Photos/2019/a.jpg", "Photos/2019"},
        {"/", "/c.jpg", ""},
        {"/", "/Scans/d.png", "Scans"},
        {"/Photos", "/Photos/x.gif", "Photos"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RelativeFolder(c.chosen, c.file), c.expected) << c.chosen << " " << c.file;
    }
}

TEST(RecursiveGetImages, FindsImportableFilesDepthFirstAndSkipsDotNamesAndLinks) {
    test::TempDir dir;
    const std::string root = dir / "Photos";
    for (const char* name : {"a.jpg", "photo.JPG", "photo.jpeg", "scan.tiff", ".hidden.jpg", "notes.txt",
                             "b/inner.png", "b/deeper/x.gif", ".cache/c.jpg", "z.bmp"}) {
        test::WriteText(root + "/" + name, "x");
    }
    std::filesystem::create_directories(dir / "elsewhere");
    test::WriteText(dir / "elsewhere/outside.jpg", "x");
    // Both the folder link and the file link point outside the walked folder, and neither may
    // appear in found.
    std::filesystem::create_directory_symlink(dir / "elsewhere", root + "/linked");
    std::filesystem::create_symlink(dir / "elsewhere/outside.jpg", root + "/link.jpg");

    std::vector<std::string> found;
    std::size_t notPictures = 0;
    // photo.JPG is expected even though IsImageExt rejects ".JPG", so the walk's extension test
    // does not depend on case. Upper-cased, the order is A.JPG, then B (with DEEPER before
    // INNER.PNG), then PHOTO.JPEG before PHOTO.JPG because E sorts before G.
    RecursiveGetImages(root, found, &notPictures);
    // Listing order: names compared upper-cased; a sub-folder's files come at
    // its place in the order.
    const std::vector<std::string> expected = {
        root + "/a.jpg",     root + "/b/deeper/x.gif", root + "/b/inner.png", root + "/photo.jpeg",
        root + "/photo.JPG", root + "/scan.tiff",      root + "/z.bmp"};
    EXPECT_EQ(found, expected);
    // notes.txt alone: hidden names and links are passed over without a count.
    EXPECT_EQ(notPictures, 1u);
}

TEST(RecursiveGetImages, FolderThatCannotBeReadAddsNothing) {
    // found starts non-empty to show that the walk appends and never clears it.
    std::vector<std::string> found{"kept"};
    RecursiveGetImages("/nonexistent/quillmoor/folder", found);
    EXPECT_EQ(found, std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace qm
