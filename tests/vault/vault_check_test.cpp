/*
 * Tests CheckVault against a vault built in a temporary folder. The fixture imports a real picture
 * and a text file named like one into Images, then the picture again into Images/Trips, giving
 * three pairs of .dat record and .tmb thumbnail. Each test damages files on disk and compares the
 * findings, each of which names a kind and a path. One test also checks that the file names in
 * Images stay as they were.
 */
#include "vault/vault_check.h"

#include <gtest/gtest.h>

#include "picture_test_support.h"
#include "vault/import.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

using test::TempDir;
using Kind = VaultFinding::Kind;

class VaultCheckTest : public ::testing::Test {
protected:
    TempDir dir;
    // Declared after dir so the folder exists when the vault opens there, since members are built
    // in declaration order.
    Vault vault = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
    std::string root = dir / "Images";

    void SetUp() override {
        test::MakePicture(dir / "src/a.jpg", 64, 48);
        test::WriteText(dir / "src/note.jpg", "text, not a picture");
        // note.jpg is not a picture, yet it still makes one of the three pairs.
        ImportImages(vault, key, {dir / "src/a.jpg", dir / "src/note.jpg"}, root);
        ImportImages(vault, key, {dir / "src/a.jpg"}, root + "/Trips");
    }

    std::vector<std::string> Records(const std::string& folder) {
        std::vector<std::string> records;
        for (const auto& name : test::FileNames(folder)) {
            if (name.ends_with(".dat")) records.push_back(folder + "/" + name);
        }
        return records;
    }
};

TEST_F(VaultCheckTest, SoundVaultHasNoFindings) {
    const auto report = CheckVault(vault, key);
    EXPECT_EQ(report.pairsChecked, 3u);
    // The message is streamed only when the check fails, so findings[0] is read only when a
    // finding exists.
    EXPECT_TRUE(report.findings.empty()) << report.findings[0].path << ": " << report.findings[0].detail;
}

TEST_F(VaultCheckTest, ReportsDamageSplitPairsAndLeftoversWithoutDeletingAnything) {
    const auto records = Records(root);
    ASSERT_EQ(records.size(), 2u);
    // A record cut short, and the thumbnail of a pair replaced by junk.
    std::filesystem::resize_file(records[0], std::filesystem::file_size(records[0]) - 8);
    // A record cut 8 bytes short and a pair whose thumbnail is junk are both reported as damage
    // under the pair's .tmb path.
    test::WritePair(root, "5", ImageHeader{"/p/x.jpg", 3, 10, 10}, {'a', 'b', 'c'}, {'j', 'u', 'n', 'k'});
    // A split pair each way, and a temporary file.
    const auto trips = Records(root + "/Trips");
    ASSERT_EQ(trips.size(), 1u);
    std::filesystem::remove(ReplaceExtension(trips[0], ".tmb"));
    test::WritePair(root + "/Trips", "7", ImageHeader{"/p/y.jpg", 0, 0, 0}, {});
    std::filesystem::remove(root + "/Trips/7.dat");
    // The leftover of an interrupted write is reported as a temporary file, not as part of a pair.
    test::WriteText(root + "/.123.dat.Ab12Cd.part", "half written");

    const auto before = test::FileNames(root);
    const auto report = CheckVault(vault, key);
    EXPECT_EQ(test::FileNames(root), before);

    std::vector<std::pair<Kind, std::string>> found;
    for (const auto& f : report.findings) found.emplace_back(f.kind, f.path);
    // Both lists are sorted, so the findings may come in any order.
    std::sort(found.begin(), found.end());
    std::vector<std::pair<Kind, std::string>> expected = {
        {Kind::DamagedPair, ReplaceExtension(records[0], ".tmb")}, {Kind::DamagedPair, root + "/5.tmb"},
        {Kind::ThumbnailWithoutRecord, root + "/Trips/7.tmb"},     {Kind::RecordWithoutThumbnail, trips[0]},
        {Kind::TemporaryFile, root + "/.123.dat.Ab12Cd.part"},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected);
}

TEST_F(VaultCheckTest, AGiantThumbnailIsDamageNotAGigabyteRead) {
    const auto records = Records(root + "/Trips");
    ASSERT_EQ(records.size(), 1u);
    const std::string thumbnail = ReplaceExtension(records[0], ".tmb");
    std::filesystem::resize_file(thumbnail, std::uintmax_t{3} << 30);  // sparse: 3 GB that cost no disk
    // Whether or not the first option is set, the thumbnail's size alone gives the one finding.
    for (bool deep : {false, true}) {
        const auto report = CheckVault(vault, key, {deep, false});
        ASSERT_EQ(report.findings.size(), 1u);
        EXPECT_EQ(report.findings[0].path, thumbnail);
        EXPECT_NE(report.findings[0].detail.find("far too large"), std::string::npos);
    }
}

TEST_F(VaultCheckTest, RecordsUnderAnotherPasswordAreDamaged) {
    const auto report = CheckVault(vault, VaultKey("another verifier text"));
    // A wrong key turns each of the three pairs into damage and gives no other kind of finding.
    EXPECT_EQ(report.findings.size(), 3u);
    for (const auto& f : report.findings) EXPECT_EQ(f.kind, Kind::DamagedPair);
}

}  // namespace
}  // namespace qm
