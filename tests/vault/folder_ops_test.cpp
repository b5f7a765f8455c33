/*
 * Exercises CreateFolder, RenameFolder, DeleteFolder and EmptyFolder on a real vault under a
 * temporary directory, judging each result by file contents, platform attributes and the shape
 * string BuildFolderTree yields. The fixture skips every test where the filesystem has no user
 * extended attributes, since folder attributes are stored as attribute text. A second temporary
 * directory, outside, holds link targets and files that must survive every operation. The cases
 * cover names that try to leave their parent, symbolic links, a system sub-folder and a file that
 * cannot be deleted.
 */
#include "vault/folder_ops.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "../platform/file_helpers.h"
#include "folder_shape.h"
#include "platform/attributes.h"
#include "platform/filesystem.h"
#include "vault/folder_tree.h"
#include "vault/layout.h"
#include "vault/vault.h"

namespace qm {
namespace {

using platform::GetAttributes;
using platform::kAttrDirectory;
using platform::kAttrHidden;
using test::Exists;
using test::ReadFile;
using test::WriteFile;

using test::Shape;

class FolderOpsTest : public ::testing::Test {
protected:
    // The skip comes before the vault is opened, which is why vault is an optional and stays empty
    // in a skipped test.
    void SetUp() override {
        if (!test::SupportsUserAttributes(temp.Path())) GTEST_SKIP() << "no user extended attributes";
        vault.emplace(Vault::Open(dataDir, Vault::Access::Write));
    }

    // A vault folder (hidden) with a picture pair in it.
    std::string VaultFolder(const std::string& relative) {
        std::string path = root + "/" + relative;
        test::MakeFolder(path);
        test::StoreAttributeText(path, "0x12");
        WriteFile(path + "/133500000000000000.dat", "record of " + relative);
        WriteFile(path + "/133500000000000000.tmb", "thumbnail of " + relative);
        return path;
    }

    // The shape nests children in braces, as in "Images{Trips{2024}}".
    std::string TreeShape() { return Shape(BuildFolderTree(dataDir)); }

    test::TempDir temp;
    test::TempDir outside;
    // temp is declared before dataDir and root, which are built from it.
    std::string dataDir = temp / "Quillmoor";
    std::string root = dataDir + "/Images";
    std::optional<Vault> vault;
};

TEST_F(FolderOpsTest, CreateMakesAHiddenFolderThatTheTreeShows) {
    VaultFolder("Trips");
    EXPECT_EQ(CreateFolder(*vault, root + "/Trips", "2024"), CreateFolderResult::Created);
    // The new folder gets exactly the directory and hidden bits, nothing more.
    EXPECT_EQ(GetAttributes(root + "/Trips/2024"), kAttrDirectory | kAttrHidden);
    EXPECT_EQ(TreeShape(), "Images{Trips{2024}}");
}

TEST_F(FolderOpsTest, CreateRefusesAFolderThatExistsAlready) {
    VaultFolder("Trips");
    EXPECT_EQ(CreateFolder(*vault, root, "Trips"), CreateFolderResult::AlreadyExists);
    // The refused create leaves the existing folder's record as it was.
    EXPECT_EQ(ReadFile(root + "/Trips/133500000000000000.dat"), "record of Trips");
    // An empty name names the parent itself.
    EXPECT_EQ(CreateFolder(*vault, root + "/Trips", ""), CreateFolderResult::AlreadyExists);
    // A link to a folder counts as an existing folder; its target is not hidden.
    test::MakeFolder(outside / "far");
    ASSERT_EQ(symlink((outside / "far").c_str(), (root + "/far").c_str()), 0);
    EXPECT_EQ(CreateFolder(*vault, root, "far"), CreateFolderResult::AlreadyExists);
    // The link target keeps only the directory bit, so CreateFolder did not mark anything through
    // the link.
    EXPECT_EQ(GetAttributes(outside / "far"), kAttrDirectory);
}

TEST_F(FolderOpsTest, CreateOverAFileChangesNothing) {
    WriteFile(root + "/notes", "mine");
    // The result is not checked; what matters is that the file keeps its text and gains no
    // attributes.
    CreateFolder(*vault, root, "notes");
    EXPECT_EQ(ReadFile(root + "/notes"), "mine");
    EXPECT_EQ(GetAttributes(root + "/notes"), 0u);
}

TEST_F(FolderOpsTest, RenameKeepsContentsAndHiddenAttribute) {
    VaultFolder("Trips");
    EXPECT_TRUE(RenameFolder(*vault, root + "/Trips", "Journeys"));
    EXPECT_FALSE(Exists(root + "/Trips"));
    EXPECT_EQ(ReadFile(root + "/Journeys/133500000000000000.dat"), "record of Trips");
    EXPECT_EQ(TreeShape(), "Images{Journeys}");
    // Only the case changes: a different name on Linux.
    EXPECT_TRUE(RenameFolder(*vault, root + "/Journeys/", "JOURNEYS"));
    EXPECT_EQ(TreeShape(), "Images{JOURNEYS}");
}

TEST_F(FolderOpsTest, RenameOntoASiblingOrToNothingChangesNothing) {
    VaultFolder("Trips");
    VaultFolder("Family");
    EXPECT_FALSE(RenameFolder(*vault, root + "/Trips", "Family"));
    EXPECT_EQ(ReadFile(root + "/Trips/133500000000000000.dat"), "record of Trips");
    EXPECT_EQ(ReadFile(root + "/Family/133500000000000000.dat"), "record of Family");

    // Not even onto an empty sibling, which a plain rename would replace.
    test::MakeFolder(root + "/Empty");
    test::StoreAttributeText(root + "/Empty", "0x12");
    // An empty sibling is refused like a full one, and so are an empty name and the folder's own
    // name; all three folders remain in the tree.
    EXPECT_FALSE(RenameFolder(*vault, root + "/Trips", "Empty"));
    EXPECT_FALSE(RenameFolder(*vault, root + "/Trips", ""));
    EXPECT_FALSE(RenameFolder(*vault, root + "/Trips", "Trips"));
    EXPECT_EQ(TreeShape(), "Images{Empty,Family,Trips}");
}

TEST_F(FolderOpsTest, ANameNeverTakesAFolderOutOfItsParent) {
    VaultFolder("Trips");
    VaultFolder("Trips/2019");
    // Each name either climbs out of Trips or reaches into a sub-path; all must fail.
    for (const char* name : {"..", ".", "../Away", "x/../../Away", "a/b"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(RenameFolder(*vault, root + "/Trips/2019", name));
    }
    // ".." resolves to the existing parent, so it reports AlreadyExists, while "../../Away" and
    // "a/b" report InvalidName.
    EXPECT_EQ(CreateFolder(*vault, root + "/Trips", ".."), CreateFolderResult::AlreadyExists);
    EXPECT_EQ(CreateFolder(*vault, root + "/Trips", "../../Away"), CreateFolderResult::InvalidName);
    EXPECT_EQ(CreateFolder(*vault, root + "/Trips", "a/b"), CreateFolderResult::InvalidName);
    // Nothing was created above the vault or inside Trips by any of the refused names.
    EXPECT_FALSE(Exists(dataDir + "/Away"));
    EXPECT_FALSE(Exists(root + "/Trips/a"));
    EXPECT_EQ(ReadFile(root + "/Trips/2019/133500000000000000.dat"), "record of Trips/2019");
    EXPECT_EQ(TreeShape(), "Images{Trips{2019}}");
}

TEST_F(FolderOpsTest, DeleteRemovesTheFolderWithEverythingBelow) {
    VaultFolder("Trips");
    VaultFolder("Trips/2024");
    VaultFolder("Trips/2024/Coast");
    test::MakeFolder(root + "/Trips/plain/deeper");  // not hidden: deleted all the same
    WriteFile(root + "/Trips/plain/deeper/.hidden-file", "x");
    VaultFolder("Family");

    // The whole subtree goes, hidden or not, while the sibling Family is left alone.
    DeleteFolder(*vault, root + "/Trips");
    EXPECT_FALSE(Exists(root + "/Trips"));
    EXPECT_EQ(ReadFile(root + "/Family/133500000000000000.dat"), "record of Family");
    EXPECT_EQ(TreeShape(), "Images{Family}");
}

TEST_F(FolderOpsTest, DeleteRemovesLinksAndLeavesWhatTheyPointAt) {
    VaultFolder("Trips");
    test::MakeFolder(outside / "photos");
    WriteFile(outside / "photos/keep.jpg", "precious");
    WriteFile(outside / "single.jpg", "precious too");
    ASSERT_EQ(symlink((outside / "photos").c_str(), (root + "/Trips/dirlink").c_str()), 0);
    ASSERT_EQ(symlink((outside / "single.jpg").c_str(), (root + "/Trips/filelink").c_str()), 0);

    // The links themselves are removed; the files and folder they point at keep their contents and
    // gain no hidden bit.
    DeleteFolder(*vault, root + "/Trips");
    EXPECT_FALSE(Exists(root + "/Trips"));
    EXPECT_EQ(ReadFile(outside / "photos/keep.jpg"), "precious");
    EXPECT_EQ(ReadFile(outside / "single.jpg"), "precious too");
    EXPECT_EQ(GetAttributes(outside / "photos"), kAttrDirectory);
}

TEST_F(FolderOpsTest, DeleteOnlyActsOnRealFoldersBelowTheRoot) {
    test::MakeFolder(outside / "photos/sub");
    WriteFile(outside / "photos/keep.jpg", "precious");
    WriteFile(outside / "photos/sub/keep.jpg", "precious");
    ASSERT_EQ(symlink((outside / "photos").c_str(), (root + "/linked").c_str()), 0);
    VaultFolder("Trips");

    // DeleteFolder returns nothing checked here; every refusal is proven by the files still being
    // present afterwards.
    const std::string refused[] = {
        root + "/linked",              // the folder is itself a link
        root + "/linked/sub",          // reached through a link
        root,                          // the root itself
        root + "/",                    //
        root + "/Trips/../../Images",  // climbs out
        outside / "photos",            // not in the vault at all
        root + "/missing",
    };
    for (const std::string& path : refused) DeleteFolder(*vault, path);

    EXPECT_EQ(ReadFile(outside / "photos/keep.jpg"), "precious");
    EXPECT_EQ(ReadFile(outside / "photos/sub/keep.jpg"), "precious");
    EXPECT_TRUE(Exists(root + "/linked"));
    EXPECT_EQ(ReadFile(root + "/Trips/133500000000000000.dat"), "record of Trips");
}

TEST_F(FolderOpsTest, SystemSubFolderIsNeitherEmptiedNorRemoved) {
    VaultFolder("Trips");
    VaultFolder("Trips/sys");
    // This sub-folder carries different attribute text from the other vault folders.
    test::StoreAttributeText(root + "/Trips/sys", "0x16");

    // Trips is emptied of its own files but survives because sys is kept, and the tree then lists
    // Trips without sys.
    DeleteFolder(*vault, root + "/Trips");
    EXPECT_FALSE(Exists(root + "/Trips/133500000000000000.dat"));
    EXPECT_EQ(ReadFile(root + "/Trips/sys/133500000000000000.dat"), "record of Trips/sys");
    EXPECT_EQ(TreeShape(), "Images{Trips}");
}

TEST_F(FolderOpsTest, AFileThatCannotBeDeletedKeepsItsFoldersOnDisk) {
    VaultFolder("Trips");
    VaultFolder("Trips/2024");
    VaultFolder("Trips/2024/Coast");
    VaultFolder("Trips/Other");
    const std::string locked = root + "/Trips/2024/Coast/locked.dat";
    WriteFile(locked, "locked");
    test::ImmutableFile immutable(locked);
    // Skipped where the filesystem cannot mark a file undeletable.
    if (!immutable.Ok()) GTEST_SKIP() << "cannot make a file undeletable here";

    // Deletion goes on past the locked file: Other and every removable record go, while the
    // folders leading to the locked file stay on disk.
    DeleteFolder(*vault, root + "/Trips");
    EXPECT_EQ(ReadFile(locked), "locked");
    EXPECT_FALSE(Exists(root + "/Trips/Other"));
    EXPECT_FALSE(Exists(root + "/Trips/133500000000000000.dat"));
    EXPECT_FALSE(Exists(root + "/Trips/2024/Coast/133500000000000000.dat"));
    // The sub-folders on the way lost their hidden bit; the deleted folder kept its own.
    EXPECT_EQ(GetAttributes(root + "/Trips/2024"), kAttrDirectory);
    EXPECT_EQ(GetAttributes(root + "/Trips/2024/Coast"), kAttrDirectory);
    // The kept folders 2024 and Coast do not show in the tree, matching their lost hidden bit.
    EXPECT_EQ(TreeShape(), "Images{Trips}");
}

TEST_F(FolderOpsTest, EmptyFolderWithoutRecursionTakesFilesOnly) {
    std::string trips = VaultFolder("Trips");
    VaultFolder("Trips/2024");
    // With recursion off only files directly in Trips go; the sub-folder keeps its record and its
    // hidden bit.
    EmptyFolder(trips, false);
    EXPECT_FALSE(Exists(trips + "/133500000000000000.dat"));
    EXPECT_FALSE(Exists(trips + "/133500000000000000.tmb"));
    EXPECT_EQ(ReadFile(trips + "/2024/133500000000000000.dat"), "record of Trips/2024");
    EXPECT_EQ(GetAttributes(trips + "/2024"), kAttrDirectory | kAttrHidden);
}

TEST_F(FolderOpsTest, EmptyFolderDoesNotEnterALinkGivenToIt) {
    test::MakeFolder(outside / "photos");
    WriteFile(outside / "photos/keep.jpg", "precious");
    ASSERT_EQ(symlink((outside / "photos").c_str(), (root + "/linked").c_str()), 0);
    // Even with recursion on, a link passed as the folder is not entered, so the target's file
    // survives.
    EmptyFolder(root + "/linked", true);
    EXPECT_EQ(ReadFile(outside / "photos/keep.jpg"), "precious");
}

}  // namespace
}  // namespace qm
