/*
 * Tests how DOS-style attribute bits are read from and written to the user.DOSATTRIB extended
 * attribute. The parsing and resolving steps in detail are checked first, then GetAttributes,
 * SetAttributes and AddHiddenAttribute on a real scratch folder. The on-disk fixture skips
 * wherever the scratch file system refuses user extended attributes. The expected values give the
 * bit layout: 0x2 hidden, 0x4 system, 0x10 directory, so a hidden folder is stored as "0x12".
 * Links are handled as themselves, never through to their target, and a missing path reads as
 * kInvalidAttributes.
 */
#include "platform/attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

#include "file_helpers.h"

namespace qm::platform {
namespace {

using test::StoreAttributeText;
using test::StoredAttributeText;
using test::TempDir;

// An optional 0x or 0X prefix is accepted and the digits are always read as hex, so "16" is 0x16.
// Parsing stops at the first NUL, which is how the binary form with trailing bytes still yields
// 0x22. A value above 32 bits, an empty number, a non-hex digit or a leading space gives nullopt.
TEST(AttributeText, ParsesHexTextAsSambaAndWineStoreIt) {
    struct Case {
        std::string text;
        std::optional<std::uint32_t> value;
    };
    const Case cases[] = {
        {"0x12", 0x12},
        {"0X2", 0x2},
        {"0x0", 0x0},
        {"16", 0x16},                                      // hex even without the prefix
        {std::string("0x22\0\x03\x00\x04\x00", 9), 0x22},  // Samba's binary form starts with the text
        {"0xffffffff", 0xFFFFFFFFu},
        {"0x100000000", std::nullopt},
        {"0x", std::nullopt},
        {"", std::nullopt},
        {"0x1g", std::nullopt},
        {" 0x2", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::ParseAttributeText(c.text), c.value) << "text: " << c.text;
    }
}

// The directory bit never comes from the stored text, only from isDirectory: "0x12" on a file
// gives just hidden, and "0x6" on a folder gains 0x10. A folder whose file system refuses the
// attribute (Unsupported) also counts as hidden. Unparseable text falls back to the bare directory
// bit.
TEST(AttributeText, DirectoryBitFollowsTheEntryAndRefusingFileSystemsHideFolders) {
    using detail::StoredState;
    struct Case {
        bool isDirectory;
        StoredState state;
        std::string text;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {true, StoredState::Absent, "", kAttrDirectory},
        {false, StoredState::Absent, "", 0},
        {true, StoredState::Unsupported, "", kAttrDirectory | kAttrHidden},
        {false, StoredState::Unsupported, "", 0},
        {true, StoredState::Text, "0x2", kAttrDirectory | kAttrHidden},
        {false, StoredState::Text, "0x12", kAttrHidden},
        {true, StoredState::Text, "0x6", kAttrDirectory | kAttrHidden | kAttrSystem},
        {true, StoredState::Text, "garbage", kAttrDirectory},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(detail::ResolveAttributes(c.isDirectory, c.state, c.text), c.expected)
            << "directory " << c.isDirectory << ", text " << c.text;
    }
}

// Fixture for tests that need a stored attribute. SetUp probes the scratch folder first, and
// GTEST_SKIP there skips the test body.
class AttributesOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::SupportsUserAttributes(temp.Path()))
            GTEST_SKIP() << temp.Path() << " has no user extended attributes";
    }
    TempDir temp;
};

// A folder with nothing stored reads as kAttrDirectory alone. Adding hidden writes "0x12" (0x10
// plus 0x2), and a second add keeps that exact text.
TEST_F(AttributesOnDisk, NewFolderIsJustADirectoryUntilHidden) {
    std::string folder = temp / "Images";
    test::MakeFolder(folder);
    EXPECT_EQ(GetAttributes(folder), kAttrDirectory);

    EXPECT_TRUE(AddHiddenAttribute(folder));
    EXPECT_EQ(StoredAttributeText(folder), "0x12");
    EXPECT_EQ(GetAttributes(folder), kAttrDirectory | kAttrHidden);

    // Adding again changes nothing.
    EXPECT_TRUE(AddHiddenAttribute(folder));
    EXPECT_EQ(StoredAttributeText(folder), "0x12");
}

// Bits already stored are merged rather than replaced: 0x14 plus hidden 0x2 becomes 0x16.
TEST_F(AttributesOnDisk, AddingHiddenKeepsTheOtherBits) {
    std::string folder = temp / "f";
    test::MakeFolder(folder);
    StoreAttributeText(folder, "0x14");  // system, set by someone else
    EXPECT_TRUE(AddHiddenAttribute(folder));
    EXPECT_EQ(GetAttributes(folder), kAttrDirectory | kAttrSystem | kAttrHidden);
    EXPECT_EQ(StoredAttributeText(folder), "0x16");
}

// Unlike AddHiddenAttribute, SetAttributes stores the mask as given. Setting kAttrDirectory on a
// hidden folder therefore stores "0x10" and drops hidden. A plain file with nothing stored reads
// 0.
TEST_F(AttributesOnDisk, SetStoresExactlyTheValueGiven) {
    std::string folder = temp / "f";
    std::string file = temp / "file.dat";
    test::MakeFolder(folder);
    test::WriteFile(file, "x");
    StoreAttributeText(folder, "0x12");

    EXPECT_TRUE(SetAttributes(folder, kAttrDirectory));  // clears hidden
    EXPECT_EQ(StoredAttributeText(folder), "0x10");
    EXPECT_EQ(GetAttributes(folder), kAttrDirectory);

    EXPECT_EQ(GetAttributes(file), 0u);
    EXPECT_TRUE(SetAttributes(file, kAttrHidden | kAttrSystem));
    EXPECT_EQ(StoredAttributeText(file), "0x6");
    EXPECT_EQ(GetAttributes(file), kAttrHidden | kAttrSystem);
}

// The 16-byte value starts with the text "0x12" and a NUL, followed by binary fields; only the
// text part decides the result.
TEST_F(AttributesOnDisk, ReadsTheBinaryFormSambaWrites) {
    std::string folder = temp / "f";
    test::MakeFolder(folder);
    StoreAttributeText(folder, std::string("0x12\0\x03\x00\x03\x00\x00\x00\x12\x00\x00\x00", 16));
    EXPECT_EQ(GetAttributes(folder), kAttrDirectory | kAttrHidden);
}

// Every call acts on the link itself. The read gives 0 because the link is neither a directory nor
// carries an attribute, both writes return false, and the target's "0x12" stays untouched.
TEST_F(AttributesOnDisk, LinksAreNeitherReadThroughNorWrittenThrough) {
    std::string target = temp / "target";
    std::string link = temp / "link";
    test::MakeFolder(target);
    StoreAttributeText(target, "0x12");
    ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);

    EXPECT_EQ(GetAttributes(link), 0u);  // the link itself: not a directory, not hidden
    EXPECT_FALSE(SetAttributes(link, kAttrDirectory));
    EXPECT_FALSE(AddHiddenAttribute(link));
    EXPECT_EQ(StoredAttributeText(target), "0x12");
}

// A missing path reads as kInvalidAttributes rather than 0, and both writers return false.
TEST(Attributes, NothingAtThePath) {
    TempDir temp;
    EXPECT_EQ(GetAttributes(temp / "missing"), kInvalidAttributes);
    EXPECT_FALSE(AddHiddenAttribute(temp / "missing"));
    EXPECT_FALSE(SetAttributes(temp / "missing", kAttrHidden));
}

// /proc is a real file system that refuses user extended attributes.
TEST(Attributes, FoldersOnAFileSystemWithoutUserAttributesCountAsHidden) {
    // The test runs only when lgetxattr fails with ENOTSUP or EOPNOTSUPP, so the refusal is real.
    // A refused folder then reads as directory plus hidden, a refused file reads 0, and adding
    // hidden stores nothing.
    const std::string folder = "/proc/self/task";
    char probe[8];
    if (lgetxattr(folder.c_str(), "user.DOSATTRIB", probe, sizeof probe) >= 0 ||
        (errno != ENOTSUP && errno != EOPNOTSUPP)) {
        GTEST_SKIP() << "/proc accepts user extended attributes here";
    }
    EXPECT_EQ(GetAttributes(folder), kAttrDirectory | kAttrHidden);
    EXPECT_EQ(GetAttributes("/proc/self/status"), 0u);
    EXPECT_FALSE(AddHiddenAttribute(folder));
}

}  // namespace
}  // namespace qm::platform
