/*
 * Checks where the data folder's paths lead and how PrepareDataDir builds that folder. The Images
 * root comes out hidden while the data folder keeps plain directory bits. Each call sets the
 * hidden bit again and leaves other bits alone. A data folder that cannot be created raises no
 * exception.
 */
#include "vault/layout.h"

#include <gtest/gtest.h>

#include "../platform/file_helpers.h"
#include "platform/attributes.h"

namespace qm {
namespace {

using platform::GetAttributes;
using platform::kAttrDirectory;
using platform::kAttrHidden;
using platform::kAttrSystem;

TEST(Layout, PathsOfTheDataFolder) {
    EXPECT_EQ(VaultRootPath("/home/ann/.local/share/Quillmoor"), "/home/ann/.local/share/Quillmoor/Images");
    EXPECT_EQ(VerifierFilePath("/d/Quillmoor"), "/d/Quillmoor/userdata.dat");
    EXPECT_EQ(SettingsFilePath("/d/Quillmoor"), "/d/Quillmoor/quillmoor.ini");
}

class PrepareDataDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The attributes are kept as user extended attributes, so a filesystem without them cannot
        // run these tests.
        if (!test::SupportsUserAttributes(temp.Path())) GTEST_SKIP() << "no user extended attributes";
    }
    test::TempDir temp;
    // This path is two levels below the scratch folder and does not exist yet, so PrepareDataDir
    // must create its parents too.
    std::string dataDir = temp / "share/Quillmoor";
};

TEST_F(PrepareDataDirTest, CreatesTheDataFolderAndAHiddenRoot) {
    PrepareDataDir(dataDir);
    EXPECT_EQ(GetAttributes(dataDir), kAttrDirectory);  // the data folder is left as created
    EXPECT_EQ(GetAttributes(dataDir + "/Images"), kAttrDirectory | kAttrHidden);
}

TEST_F(PrepareDataDirTest, HidesTheRootAgainAtEveryStartKeepingOtherBits) {
    PrepareDataDir(dataDir);
    test::StoreAttributeText(dataDir + "/Images", "0x14");  // hidden removed by hand, system added
    PrepareDataDir(dataDir);
    EXPECT_EQ(GetAttributes(dataDir + "/Images"), kAttrDirectory | kAttrHidden | kAttrSystem);
}

TEST(Layout, PreparingAnImpossibleDataFolderIsNotAnError) {
    test::TempDir temp;
    test::WriteFile(temp / "file", "x");
    // The data folder would have to sit under a regular file, so it cannot be made; the call must
    // not throw, and the file's content stays as it was.
    EXPECT_NO_THROW(PrepareDataDir(temp / "file/Quillmoor"));
    EXPECT_EQ(test::ReadFile(temp / "file"), "x");
}

}  // namespace
}  // namespace qm
