/*
 * Checks how the folder tree is built from the vault's image folders on disk and how tree paths
 * resolve to folders. BuildFolderTree is compared as a whole through Shape against folders that
 * carry stored attribute text. FindFolder walks the disk and FindFolderByTreePath searches a built
 * tree; the tests require both to give the same answer for the same path. The remaining tests pin
 * the path helpers: TreePath, DiskPath, SameTreePath and IsRootTreePath. Each path is the root
 * name "Images" followed by the child names, and letter case counts only for ASCII letters.
 */
#include "vault/folder_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "../platform/file_helpers.h"
#include "folder_shape.h"
#include "platform/filesystem.h"
#include "vault/layout.h"

namespace qm {
namespace {

using test::Shape;

// Skips every test when the temporary file system cannot store user extended attributes, since
// hidden folders are marked only through them. dataDir is built from temp and root from dataDir,
// so these members must stay declared in this order.
class FolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::SupportsUserAttributes(temp.Path())) GTEST_SKIP() << "no user extended attributes";
        PrepareDataDir(dataDir);
    }

    // A folder below the vault root with the given stored attributes ("" for none).
    void Folder(const std::string& relative, const std::string& attributes = "0x12") {
        // An empty attribute string leaves the folder with no stored attributes, which the tests
        // treat as a folder that is not hidden.
        std::string path = root + "/" + relative;
        test::MakeFolder(path);
        if (!attributes.empty()) test::StoreAttributeText(path, attributes);
    }

    test::TempDir temp;
    test::TempDir outside;
    std::string dataDir = temp / "Quillmoor";
    std::string root = dataDir + "/Images";
};

// Of all the entries made here, only beta, Alpha, Alpha/inner and alpha2 carry the default hidden
// attributes, are real folders and have no dot name. Every other folder, and everything below one
// that is left out, must be missing from the tree.
TEST_F(FolderTreeTest, ShowsHiddenFoldersOnlyInListingOrder) {
    Folder("beta");
    Folder("Alpha");
    Folder("Alpha/inner");
    Folder("Alpha/shown", "");  // not hidden: left out with all below it
    Folder("Alpha/shown/deep");
    Folder("alpha2");
    Folder("plain", "0x10");  // directory bit only
    Folder("plain/hid");
    Folder(".dot");         // hidden, but a dot name
    Folder("sys", "0x16");  // hidden and system
    Folder("sys/child");
    test::WriteFile(root + "/133500000000000000.tmb", "t");
    test::MakeFolder(outside / "far");
    test::StoreAttributeText(outside / "far", "0x12");
    // The link points to a hidden folder outside the vault, and the expected shape still leaves it
    // out.
    ASSERT_EQ(symlink((outside / "far").c_str(), (root + "/linked").c_str()), 0);

    EXPECT_EQ(Shape(BuildFolderTree(dataDir)), "Images{Alpha{inner},alpha2,beta}");
}

TEST_F(FolderTreeTest, MissingRootGivesTheRootAlone) {
    // When the data folder does not exist, the tree is the root node alone, with no children.
    FolderNode tree = BuildFolderTree(temp / "nowhere");
    EXPECT_EQ(Shape(tree), "Images");
}

TEST_F(FolderTreeTest, EveryNodesDiskPathIsItsFolder) {
    Folder("Trips");
    Folder("Trips/2024");
    Folder("Trips/2024/Coast");
    Folder("Family");
    FolderNode tree = BuildFolderTree(dataDir);
    ASSERT_EQ(Shape(tree), "Images{Family,Trips{2024{Coast}}}");

    std::vector<std::string> seen;
    // Walks the tree depth first, pushing each child's name before the recursive call and popping
    // it after, so names always holds the path from the root to the current node.
    std::function<void(const FolderNode&, std::vector<std::string>&)> walk =
        [&](const FolderNode& node, std::vector<std::string>& names) {
            EXPECT_TRUE(platform::IsRealDirectory(DiskPath(dataDir, names))) << DiskPath(dataDir, names);
            seen.push_back(TreePath(names));
            for (const FolderNode& child : node.children) {
                names.push_back(child.name);
                walk(child, names);
                names.pop_back();
            }
        };
    std::vector<std::string> names;
    walk(tree, names);
    const std::vector<std::string> expected = {"Images", "Images/Family", "Images/Trips", "Images/Trips/2024",
                                               "Images/Trips/2024/Coast"};
    EXPECT_EQ(seen, expected);
}

TEST_F(FolderTreeTest, ResolvingAPathAlongTheDiskFindsWhatTheWholeTreeFinds) {
    // "Same" comes first but only "same" holds "Deep": the walk along the
    // path must go back and try the next match, as a search of the whole
    // tree does.
    Folder("Same");
    Folder("Same/Inner");
    Folder("same");
    Folder("same/Deep");
    Folder("same/Deep/x");
    Folder("Images");
    Folder("plain", "");  // not hidden: neither it nor what is below it
    Folder("plain/hid");
    Folder("sys", "0x16");
    Folder(".dot");
    Folder("Pictures");
    for (int i = 0; i < 30; ++i) test::WriteFile(root + "/Pictures/" + std::to_string(i) + ".tmb", "t");

    const FolderNode tree = BuildFolderTree(dataDir);
    // Each path is resolved twice, by walking the disk and by searching the built tree. The list
    // covers case variants, folders that are not hidden, a system folder, a dot name, a file, a
    // trailing slash, a doubled slash, a path without the root, and the empty path.
    for (const char* path :
         {"Images", "images", "Images/same", "Images/SAME/inner", "images/same/deep", "Images/Same/Deep/X",
          "Images/Images", "Images/plain", "Images/plain/hid", "Images/sys", "Images/.dot", "Images/Pictures",
          "Images/Pictures/0.tmb", "Images/nowhere", "Images/Same/", "Images//Same", "Pictures", ""}) {
        EXPECT_EQ(FindFolder(dataDir, path), FindFolderByTreePath(tree, path)) << path;
    }
    // "SAME" matches "Same" first, but only "same" holds "Deep", so the walk has to go back and
    // try the next match.
    EXPECT_EQ(FindFolder(dataDir, "images/SAME/deep"), (std::vector<std::string>{"same", "Deep"}));
    // Without a data folder, only the root itself resolves, to an empty list of names; anything
    // deeper gives nullopt.
    EXPECT_FALSE(FindFolder(temp / "nowhere", "Images/Same").has_value());
    EXPECT_EQ(FindFolder(temp / "nowhere", "Images"), std::vector<std::string>{});
}

TEST(FolderPaths, TreeAndDiskPathsOfANode) {
    EXPECT_EQ(TreePath({}), "Images");
    EXPECT_EQ(TreePath({"Trips", "2024"}), "Images/Trips/2024");
    EXPECT_EQ(DiskPath("/d/Quillmoor", {}), "/d/Quillmoor/Images");
    EXPECT_EQ(DiskPath("/d/Quillmoor", {"Trips", "2024"}), "/d/Quillmoor/Images/Trips/2024");
}

TEST(FolderPaths, CaseIsIgnoredForAsciiLettersOnly) {
    EXPECT_TRUE(SameTreePath("Images/Trips", "IMAGES/trips"));
    // The two names differ only in a non-ASCII letter, so they must not match.
    EXPECT_FALSE(SameTreePath("Images/\xC3\x84pfel", "Images/\xC3\xA4pfel"));  // Ä and ä differ
    EXPECT_FALSE(SameTreePath("Images/Trips", "Images/Trip"));
    EXPECT_TRUE(IsRootTreePath("images"));
    EXPECT_TRUE(IsRootTreePath("IMAGES"));
    EXPECT_FALSE(IsRootTreePath("Images/images"));
    EXPECT_FALSE(IsRootTreePath("Image"));
}

TEST(FolderPaths, FindsTheFirstNodeWithATreePathInTreeOrder) {
    // As the listing orders it: "Same" before "same".
    FolderNode tree{"Images",
                    {{"Images", {{"x", {}}}}, {"Same", {{"Inner", {}}}}, {"same", {}}, {"\xC3\x84pfel", {}}}};
    using Names = std::vector<std::string>;
    struct Case {
        std::string treePath;
        std::optional<Names> expected;
    };
    // The expected names exclude the root. An empty list means the root itself, and nullopt means
    // nothing matched. "Images/same" resolves to "Same" because that is the first match in tree
    // order.
    const Case cases[] = {
        {"Images", Names{}},
        {"iMaGeS", Names{}},
        {"images/images", Names{"Images"}},  // a folder named like the root is still a folder
        {"Images/Images/X", Names{"Images", "x"}},
        {"Images/SAME", Names{"Same"}},
        {"Images/same", Names{"Same"}},
        {"images/same/inner", Names{"Same", "Inner"}},
        {"Images/\xC3\x84pfel", Names{"\xC3\x84pfel"}},
        {"Images/\xC3\xA4pfel", std::nullopt},
        {"Images/Same/", std::nullopt},
        {"Images/Nowhere", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindFolderByTreePath(tree, c.treePath), c.expected) << c.treePath;
    }
}

}  // namespace
}  // namespace qm
