/*
 * Tests the directory and file helpers: the order listings are sorted in, the three listing calls,
 * ReadFileStart, MoveNoReplace, CreateDirectories and the existence checks. ListDirectory gives
 * kinds and attributes, ListEntries gives raw entry types, and ListSubfolders gives folders only.
 * Each test builds its own tree in a TempDir, often with a second TempDir outside it as a link
 * target, so a followed link would show up as a folder or as extra entries. Failures are checked
 * both as returned errno values and as FileOpenError or WriteError messages that name the path and
 * the reason.
 */
#include "platform/filesystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "file_helpers.h"
#include "platform/attributes.h"
#include "platform/errors.h"

namespace qm::platform {
namespace {

using test::Exists;
using test::MakeFolder;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Reduces entries to their names, in listing order, so a listing can be compared with one expected
// vector.
std::vector<std::string> Names(const std::vector<DirEntry>& entries) {
    std::vector<std::string> names;
    for (const DirEntry& e : entries) names.push_back(e.name);
    return names;
}

// ASCII letters compare as upper case, so "b", "B10" and "b2" interleave by their later
// characters. A tie such as "A" and "a" is broken by the raw bytes: 0x41 comes before 0x61.
TEST(ListingOrder, CaseInsensitiveForAsciiThenByteWise) {
    std::vector<std::string> names = {"b2", "_x", "a", "B10", "\xC3\x84rger", "A", "b", "Zoo", "~"};
    std::sort(names.begin(), names.end(), ListingOrderLess);
    // "_" (0x5F) sorts after the upper-cased letters; bytes above 0x7F last.
    const std::vector<std::string> expected = {"A", "a", "b", "B10", "b2", "Zoo", "_x", "~", "\xC3\x84rger"};
    EXPECT_EQ(names, expected);
}

// Stamp names all have the same length, so character order is numeric order. With equal stamps the
// extension decides, and .dat comes before .tmb.
TEST(ListingOrder, StampsListInImportOrder) {
    std::vector<std::string> names = {"133500000000000010.tmb", "133500000000000002.tmb",
                                      "133500000000000001.dat", "133500000000000001.tmb"};
    std::sort(names.begin(), names.end(), ListingOrderLess);
    const std::vector<std::string> expected = {"133500000000000001.dat", "133500000000000001.tmb",
                                               "133500000000000002.tmb", "133500000000000010.tmb"};
    EXPECT_EQ(names, expected);
}

// The non-UTF-8 name comes last because its bytes are above 0x7F. Both links, one to a real folder
// and one dangling, are reported as links with neither the directory nor the hidden bit, so the
// listing uses each link's own status.
TEST(ListDirectory, ReportsEntriesSortedWithTheirKindWithoutFollowingLinks) {
    TempDir temp;
    TempDir outside;
    MakeFolder(temp / "beta");
    MakeFolder(temp / "Alpha");
    WriteFile(temp / "alpha.txt", "x");
    WriteFile(temp / std::string("\xFF\xFE-not-utf8"), "x");
    MakeFolder(outside / "far");
    ASSERT_EQ(symlink((outside / "far").c_str(), (temp / "gamma").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/quillmoor", (temp / "dangling").c_str()), 0);

    std::vector<DirEntry> entries = ListDirectory(temp.Path());
    const std::vector<std::string> expected = {"Alpha",    "alpha.txt", "beta",
                                               "dangling", "gamma",     "\xFF\xFE-not-utf8"};
    ASSERT_EQ(Names(entries), expected);

    EXPECT_TRUE(entries[0].isDirectory);
    EXPECT_FALSE(entries[0].isSymlink);
    EXPECT_NE(entries[0].attributes & kAttrDirectory, 0u);
    EXPECT_FALSE(entries[1].isDirectory);
    EXPECT_EQ(entries[1].attributes & kAttrDirectory, 0u);
    for (int i : {3, 4}) {
        EXPECT_TRUE(entries[i].isSymlink) << entries[i].name;
        EXPECT_FALSE(entries[i].isDirectory) << entries[i].name;
        EXPECT_EQ(entries[i].attributes & (kAttrDirectory | kAttrHidden), 0u) << entries[i].name;
    }
}

// "shown" sorts before "vault", so the hidden bit must be on the second entry, while the plain
// folder keeps only kAttrDirectory.
TEST(ListDirectory, CarriesTheHiddenAttribute) {
    TempDir temp;
    if (!test::SupportsUserAttributes(temp.Path())) GTEST_SKIP() << "no user extended attributes";
    MakeFolder(temp / "shown");
    MakeFolder(temp / "vault");
    ASSERT_TRUE(AddHiddenAttribute(temp / "vault"));
    std::vector<DirEntry> entries = ListDirectory(temp.Path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].attributes, kAttrDirectory);
    EXPECT_EQ(entries[1].attributes, kAttrDirectory | kAttrHidden);
}

// A missing path and a regular file both give an empty list, not an error. The last check confirms
// that listing the real folder works and finds its one file.
TEST(ListDirectory, UnreadableFolderGivesNothing) {
    TempDir temp;
    WriteFile(temp / "file", "x");
    EXPECT_TRUE(ListDirectory(temp / "missing").empty());
    EXPECT_TRUE(ListDirectory(temp / "file").empty());
    EXPECT_TRUE(ListDirectory(temp.Path()).size() == 1);
}

// ListEntries neither sorts nor filters, so the test sorts by bytes itself. Dot files are
// included, links stay Symlink whether or not they resolve, and a FIFO is Other. A missing path or
// a regular file gives nothing.
TEST(ListEntries, GivesEveryEntryWithTheTypeItsFolderTells) {
    TempDir temp;
    TempDir outside;
    MakeFolder(temp / "Folder");
    WriteFile(temp / "133500000000000001.tmb", "t");
    WriteFile(temp / ".hidden.part", "p");
    MakeFolder(outside / "far");
    ASSERT_EQ(symlink((outside / "far").c_str(), (temp / "link").c_str()), 0);
    ASSERT_EQ(symlink("/nonexistent/quillmoor", (temp / "dangling").c_str()), 0);
    ASSERT_EQ(::mkfifo((temp / "fifo.dat").c_str(), 0600), 0);

    std::vector<NamedEntry> entries = ListEntries(temp.Path());
    std::sort(entries.begin(), entries.end(),
              [](const NamedEntry& a, const NamedEntry& b) { return a.name < b.name; });
    const std::vector<std::pair<std::string, EntryType>> expected = {
        {".hidden.part", EntryType::Regular}, {"133500000000000001.tmb", EntryType::Regular},
        {"Folder", EntryType::Directory},     {"dangling", EntryType::Symlink},
        {"fifo.dat", EntryType::Other},       {"link", EntryType::Symlink},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].name, expected[i].first);
        EXPECT_EQ(entries[i].type, expected[i].second) << entries[i].name;
    }
    EXPECT_TRUE(ListEntries(temp / "missing").empty());
    EXPECT_TRUE(ListEntries(temp / "133500000000000001.tmb").empty());
}

TEST(ListSubfolders, FindsFoldersAmongFilesAtEveryDepthAndNoLinks) {
    // Leaf folders are skipped by their link count where the file system
    // keeps it; the answers must be those of reading every folder.
    TempDir temp;
    // The link points at an outside folder that has a child of its own; neither may appear in any
    // answer. The top level is sorted before comparing.
    TempDir outside;
    for (int i = 0; i < 200; ++i) WriteFile(temp / ("f" + std::to_string(i)), "x");
    MakeFolder(temp / "one");
    MakeFolder(temp / "one/inner");
    MakeFolder(temp / "one/inner/deepest");
    MakeFolder(temp / "two");
    for (int i = 0; i < 50; ++i) WriteFile(temp / ("two/p" + std::to_string(i)), "x");
    MakeFolder(outside / "far");
    MakeFolder(outside / "far/below");
    ASSERT_EQ(symlink((outside / "far").c_str(), (temp / "link").c_str()), 0);

    const auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(ListSubfolders(temp.Path())), (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(ListSubfolders(temp / "one"), std::vector<std::string>{"inner"});
    EXPECT_EQ(ListSubfolders(temp / "one/inner"), std::vector<std::string>{"deepest"});
    EXPECT_TRUE(ListSubfolders(temp / "one/inner/deepest").empty());
    EXPECT_TRUE(ListSubfolders(temp / "two").empty());
    EXPECT_TRUE(ListSubfolders(temp / "missing").empty());
    EXPECT_TRUE(ListSubfolders(temp / "f1").empty());

    // A folder made below a leaf is seen at once.
    MakeFolder(temp / "two/new");
    // Moments ago "two" had no subfolders. Asking again must find "new", so nothing from the
    // earlier answer may be reused.
    EXPECT_EQ(ListSubfolders(temp / "two"), std::vector<std::string>{"new"});
}

TEST(ReadFileStart, ReadsTheFirstBytesOfARegularFileOnlyAndNamesWhatItIsNot) {
    TempDir temp;
    WriteFile(temp / "long", std::string(1000, 'L') + "tail");
    WriteFile(temp / "short", "0123456789");
    MakeFolder(temp / "folder");
    ASSERT_EQ(::mkfifo((temp / "fifo").c_str(), 0600), 0);  // nothing writes to it: never waited on

    // 308 bytes is less than the long file's 1004, so the read returns exactly the buffer size.
    // The short file returns its 10 bytes and that count.
    char buffer[308];
    EXPECT_EQ(ReadFileStart(temp / "long", buffer, sizeof buffer), sizeof buffer);
    EXPECT_EQ(std::string(buffer, sizeof buffer), std::string(sizeof buffer, 'L'));
    EXPECT_EQ(ReadFileStart(temp / "short", buffer, sizeof buffer), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");

    struct Case {
        std::string name;
        std::string reason;
    };
    // Each failure throws FileOpenError. Its message is the fixed prefix, the quoted path and the
    // reason, and Path and Reason give those two parts separately. The FIFO reason is the code's
    // own text rather than a system message.
    for (const Case& c : {Case{"missing", "No such file or directory"}, Case{"folder", "Is a directory"},
                          Case{"fifo", "A FIFO, not a regular file"}}) {
        try {
            ReadFileStart(temp / c.name, buffer, sizeof buffer);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const FileOpenError& e) {
            EXPECT_EQ(std::string(e.what()), "Cannot open file \"" + (temp / c.name) + "\". " + c.reason);
            EXPECT_EQ(e.Path(), temp / c.name);
            EXPECT_EQ(e.Reason(), c.reason);
        }
    }
}

// A return of 0 means success. A folder moves whole, so its file is read back under the new name.
TEST(MoveNoReplace, MovesFilesAndFoldersWithTheirContents) {
    TempDir temp;
    WriteFile(temp / "a.dat", "record");
    EXPECT_EQ(MoveNoReplace(temp / "a.dat", temp / "b.dat"), 0);
    EXPECT_FALSE(Exists(temp / "a.dat"));
    EXPECT_EQ(ReadFile(temp / "b.dat"), "record");

    MakeFolder(temp / "old");
    WriteFile(temp / "old/p.tmb", "thumb");
    EXPECT_EQ(MoveNoReplace(temp / "old", temp / "new"), 0);
    EXPECT_EQ(ReadFile(temp / "new/p.tmb"), "thumb");
}

// Failures come back as errno values. EEXIST is returned for an existing file or even an empty
// folder at the target, with both sides left as they were. ENOENT is returned for a missing
// source, and nothing is created.
TEST(MoveNoReplace, NeverReplacesWhatIsAtTheTarget) {
    TempDir temp;
    WriteFile(temp / "a.dat", "mine");
    WriteFile(temp / "b.dat", "theirs");
    EXPECT_EQ(MoveNoReplace(temp / "a.dat", temp / "b.dat"), EEXIST);
    EXPECT_EQ(ReadFile(temp / "a.dat"), "mine");
    EXPECT_EQ(ReadFile(temp / "b.dat"), "theirs");

    // An empty folder at the target would be silently replaced by rename(2).
    MakeFolder(temp / "x");
    WriteFile(temp / "x/p.dat", "p");
    MakeFolder(temp / "y");
    EXPECT_EQ(MoveNoReplace(temp / "x", temp / "y"), EEXIST);
    EXPECT_EQ(ReadFile(temp / "x/p.dat"), "p");
    EXPECT_TRUE(IsRealDirectory(temp / "y"));

    EXPECT_EQ(MoveNoReplace(temp / "missing", temp / "z"), ENOENT);
    EXPECT_FALSE(Exists(temp / "z"));
}

TEST(Filesystem, CreateDirectoriesAndTheExistenceTests) {
    TempDir temp;
    // CreateDirectories returns 0 when the folder already exists. It returns ENOTDIR when a file
    // stands on the path, whether as the target itself or as a parent.
    EXPECT_EQ(CreateDirectories(temp / "a/b/c"), 0);
    EXPECT_TRUE(IsRealDirectory(temp / "a/b/c"));
    EXPECT_EQ(CreateDirectories(temp / "a/b/c"), 0);  // already there
    WriteFile(temp / "file", "x");
    EXPECT_EQ(CreateDirectories(temp / "file"), ENOTDIR);
    EXPECT_EQ(CreateDirectories(temp / "file/sub"), ENOTDIR);

    ASSERT_EQ(symlink((temp / "a").c_str(), (temp / "dirlink").c_str()), 0);
    ASSERT_EQ(symlink((temp / "file").c_str(), (temp / "filelink").c_str()), 0);
    ASSERT_EQ(symlink((temp / "gone").c_str(), (temp / "dangling").c_str()), 0);

    struct Case {
        std::string name;
        bool realDirectory;
        bool fileExists;
    };
    // IsRealDirectory does not follow links, so dirlink is false. FileExists does follow them:
    // filelink counts, dangling does not, and a folder never counts as a file.
    const Case cases[] = {
        {"a", true, false},        {"file", false, true},      {"dirlink", false, false},
        {"filelink", false, true}, {"dangling", false, false}, {"missing", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsRealDirectory(temp / c.name), c.realDirectory) << c.name;
        EXPECT_EQ(FileExists(temp / c.name), c.fileExists) << c.name;
    }
    // Syncing a real folder must not throw. The missing folder shows the WriteError message
    // format, with SystemReason(ENOENT) as the reason.
    SyncDirectory(temp.Path());
    // A folder that cannot be synced fails the step that needed it, named.
    try {
        SyncDirectory(temp / "missing");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot sync the folder \"" + (temp / "missing") + "\". " + SystemReason(ENOENT));
    }
}

}  // namespace
}  // namespace qm::platform
