/*
 * Tests the string-only path helpers, none of which touch the disk: splitting a path into folder
 * and name, joining, trimming trailing slashes, and taking a lower-cased extension.
 */
#include "platform/paths.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(Paths, FolderAndNameOfAPath) {
    struct Case {
        const char* path;
        const char* folder;
        const char* name;
    };
    // A bare name gives the folder ".", a file at the root gives "/", and a trailing slash leaves
    // the name empty.
    for (const Case& c : {Case{"/home/ann/a.jpg", "/home/ann", "a.jpg"}, Case{"/a.jpg", "/", "a.jpg"},
                          Case{"a.jpg", ".", "a.jpg"}, Case{"/home/ann/", "/home/ann", ""}}) {
        EXPECT_EQ(platform::FolderOf(c.path), c.folder) << c.path;
        EXPECT_EQ(platform::NameOf(c.path), c.name) << c.path;
    }
}

TEST(Paths, JoiningNeverDoublesASlashAndTrailingSlashesGo) {
    EXPECT_EQ(platform::JoinPath("/data", "x.tmb"), "/data/x.tmb");
    EXPECT_EQ(platform::JoinPath("/", "x.tmb"), "/x.tmb");
    // An empty folder is joined as if it were the root. When trimming, only the root keeps its
    // slash.
    EXPECT_EQ(platform::JoinPath("", "x.tmb"), "/x.tmb");
    EXPECT_EQ(platform::WithoutTrailingSlash("/data///"), "/data");
    EXPECT_EQ(platform::WithoutTrailingSlash("/"), "/");
}

TEST(Paths, ExtensionIsTheLastComponentsLowerCasedOnlyInAsciiLetters) {
    EXPECT_EQ(platform::LowerExtension("photo.JPG"), ".jpg");
    // The extension starts at the last dot of the final component only. A leading dot counts, so
    // ".hidden" is its own extension.
    EXPECT_EQ(platform::LowerExtension("/a.b/photo"), "");  // the dot is in a folder's name
    EXPECT_EQ(platform::LowerExtension("/a/archive.tar.GZ"), ".gz");
    EXPECT_EQ(platform::LowerExtension("\xC3\x89T\xC3\x89.\xC3\x89PG"), ".\xC3\x89pg");  // only A-Z change
    EXPECT_EQ(platform::LowerExtension(".hidden"), ".hidden");
    EXPECT_EQ(platform::LowerExtension("noext"), "");
}

}  // namespace
}  // namespace qm::platform
