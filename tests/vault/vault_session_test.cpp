// The vault session: what a new vault keeps of its password (nothing that
// gives the key without guessing), the classic verifier file opened and
// upgraded, locking, and the change of password.

#include "vault/vault_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "password_vault.h"
#include "platform/file_lock.h"
#include "vault/import.h"
#include "vault/password_change.h"
#include "vault/picture_ops.h"
#include "vault/settings.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::KeyOfPassword;
using test::TempDir;

std::string VerifierLine(const std::string& dataDir) {
    std::string content = test::ReadText(VerifierFilePath(dataDir));
    return content.substr(0, content.find("\r\n"));
}

// True when needle occurs anywhere in a file below folder.
bool FoundBelow(const std::string& folder, const std::string& needle) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const auto bytes = test::ReadBytes(entry.path());
        if (std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end()) return true;
    }
    return false;
}

TEST(VaultSession, ANewVaultKeepsNeitherTheKeyNorThePassword) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const std::string password = "correct horse battery staple";
    const std::string key = KeyOfPassword(password);
    {
        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        EXPECT_FALSE(session.HasPassword());
        session.ChoosePassword(password);
        EXPECT_EQ(session.Key().Text(), key);
        test::MakePicture(dir / "in/photo.jpg", 300, 200);
        const auto imported =
            ImportImages(session.vault(), session.Key(), {dir / "in/photo.jpg"}, session.vault().RootPath());
        ASSERT_EQ(imported.done, 1u);
        test::WriteText(SettingsFilePath(dataDir), "[Screen]\nLeft=1\n");
    }
    EXPECT_TRUE(VerifierLine(dataDir).starts_with("$argon2id$v=19$")) << VerifierLine(dataDir);
    // Nothing in the data folder holds the key or the password as they are.
    EXPECT_FALSE(FoundBelow(dataDir, key));
    EXPECT_FALSE(FoundBelow(dataDir, password));

    VaultSession later(dataDir, kCheapestVerifierHashCost);
    later.Open(Vault::Access::Read);
    EXPECT_TRUE(later.HasPassword());
    EXPECT_FALSE(later.Unlock("Correct horse battery staple"));
    EXPECT_FALSE(later.Unlocked());
    EXPECT_TRUE(later.Unlock(password));
    EXPECT_EQ(later.Key().Text(), key);
}

TEST(VaultSession, InitialConfigurationRefusesAnEmptyPasswordAndWritesNothing) {
    TempDir dir;
    VaultSession session(dir / "data", kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    EXPECT_THROW(session.ChoosePassword(""), PasswordError);
    EXPECT_FALSE(fs::exists(VerifierFilePath(dir / "data")));
    EXPECT_FALSE(session.Unlocked());
}

// A verifier file of an older version holds the key itself. It opens as
// before, and the first unlock that may write rewrites it hashed, unless the
// settings keep it classic for those older versions.
TEST(VaultSession, ClassicVerifierFilesOpenAndAreRewrittenHashedUnlessKept) {
    struct Case {
        const char* name;
        bool keepClassic;
        bool lockHeldElsewhere;
        bool rewritten;
    };
    const Case cases[] = {
        {"upgraded", false, false, true},
        {"kept by ClassicVerifier=1", true, false, false},
        {"left while another program writes", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string dataDir = dir / "data";
        PrepareDataDir(dataDir);
        const std::string key = KeyOfPassword("old secret");
        test::WriteText(VerifierFilePath(dataDir), key + "\r\nanything after the first line\r\n");
        if (c.keepClassic) test::WriteText(SettingsFilePath(dataDir), "[Security]\nClassicVerifier=1\n");
        const std::string before = test::ReadText(VerifierFilePath(dataDir));

        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(c.lockHeldElsewhere ? Vault::Access::Read : Vault::Access::Write);
        std::optional<platform::FileLock> other;
        if (c.lockHeldElsewhere)
            other = platform::FileLock::Acquire(dataDir + "/quillmoor.lock", std::chrono::milliseconds(0));
        EXPECT_FALSE(session.Unlock("Old secret"));
        EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), before);
        EXPECT_TRUE(session.Unlock("old secret"));
        EXPECT_EQ(session.Key().Text(), key);
        if (c.rewritten) {
            EXPECT_TRUE(VerifierLine(dataDir).starts_with("$argon2id$")) << VerifierLine(dataDir);
            EXPECT_FALSE(FoundBelow(dataDir, key));
        } else {
            EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), before);
        }
        // Either way the same password opens it next time, with the same key.
        other.reset();
        VaultSession next(dataDir, kCheapestVerifierHashCost);
        EXPECT_FALSE(next.Unlock("old secreT"));
        EXPECT_TRUE(next.Unlock("old secret"));
        EXPECT_EQ(next.Key().Text(), key);
    }
}

TEST(VaultSession, ClassicVerifierSettingWritesTheClassicFormAtInitialConfiguration) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    fs::create_directories(dataDir);
    test::WriteText(SettingsFilePath(dataDir), "[Security]\nClassicVerifier=1\n");
    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    session.ChoosePassword("abc");
    EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), "LIvd\r\n");
}

TEST(VaultSession, LockDropsTheKeyAndUnlockTakesItAgain) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    test::MakeVaultWithPictures(dataDir, "secret");
    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    ASSERT_TRUE(session.Unlock("secret"));
    EXPECT_TRUE(session.Unlocked());
    session.Lock();
    EXPECT_FALSE(session.Unlocked());
    EXPECT_THROW(session.Key(), Error);
    EXPECT_FALSE(session.Unlock("wrong"));
    EXPECT_FALSE(session.Unlocked());
    EXPECT_TRUE(session.Unlock("secret"));
    EXPECT_EQ(session.Key().Text(), KeyOfPassword("secret"));
}

TEST(ChangeOfPassword, EveryPictureComesOutTheSameUnderTheNewPasswordOnly) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const auto pictures = test::MakeVaultWithPictures(dataDir, "old secret");
    const std::string oldKey = KeyOfPassword("old secret"), newKey = KeyOfPassword("new secret");

    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    std::vector<std::pair<std::size_t, std::size_t>> told;
    const ProgressFn progress = [&](std::size_t done, std::size_t total) {
        told.emplace_back(done, total);
        return false;  // asking to stop does not stop a change of password
    };
    ASSERT_TRUE(session.ChangePassword("old secret", "new secret", progress));
    EXPECT_EQ(session.Key().Text(), newKey);
    EXPECT_EQ(session.PasswordChangeResult().total, 4u);
    EXPECT_EQ(session.PasswordChangeResult().done, 4u);
    EXPECT_TRUE(session.PasswordChangeResult().failures.empty());
    EXPECT_EQ(told.front(), std::make_pair(std::size_t{0}, std::size_t{4}));
    EXPECT_EQ(told.back(), std::make_pair(std::size_t{4}, std::size_t{4}));

    test::ExpectAllUnder(pictures, newKey);
    EXPECT_TRUE(test::StrayFiles(dataDir, pictures).empty());
    EXPECT_TRUE(VerifierLine(dataDir).starts_with("$argon2id$"));
    EXPECT_FALSE(FoundBelow(dataDir, newKey));
    EXPECT_FALSE(FoundBelow(dataDir, oldKey));
    // The picture itself, as the viewer reads it.
    const ItemTag tag{pictures[1].thumbnailPath, {}};
    const std::vector<std::uint8_t> picture(pictures[1].record.begin() + kImageHeaderSize,
                                            pictures[1].record.end());
    EXPECT_EQ(ReadPicture(session.Key(), tag), picture);

    VaultSession next(dataDir, kCheapestVerifierHashCost);
    EXPECT_FALSE(next.Unlock("old secret"));
    EXPECT_TRUE(next.Unlock("new secret"));
    EXPECT_FALSE(next.FinishedCutOffChange());
}

TEST(ChangeOfPassword, IsRefusedWithNothingChangedWhenThePasswordsWillNotDo) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const auto pictures = test::MakeVaultWithPictures(dataDir, "old secret");
    const std::string verifier = test::ReadText(VerifierFilePath(dataDir));

    VaultSession reader(dataDir, kCheapestVerifierHashCost);
    reader.Open(Vault::Access::Read);
    EXPECT_THROW(reader.ChangePassword("old secret", "new secret"), Error);

    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    EXPECT_FALSE(session.ChangePassword("Old secret", "new secret"));
    EXPECT_THROW(session.ChangePassword("old secret", ""), PasswordError);
    EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), verifier);
    test::ExpectAllUnder(pictures, KeyOfPassword("old secret"));
    EXPECT_TRUE(test::StrayFiles(dataDir, pictures).empty());

    // The same password again: nothing to re-encrypt, and it still opens.
    EXPECT_TRUE(session.ChangePassword("old secret", "old secret"));
    test::ExpectAllUnder(pictures, KeyOfPassword("old secret"));
    EXPECT_TRUE(VaultSession(dataDir, kCheapestVerifierHashCost).Unlock("old secret"));
}

TEST(ChangeOfPassword, KeepsAClassicVerifierClassicWhenTheSettingsSaySo) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const auto pictures = test::MakeVaultWithPictures(dataDir, "old secret");
    test::WriteText(SettingsFilePath(dataDir), "[Security]\nClassicVerifier=1\n");
    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    ASSERT_TRUE(session.ChangePassword("old secret", "abcd"));
    EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), "LIvdsA==\r\n");
    test::ExpectAllUnder(pictures, "LIvdsA==");
}

// A damaged file cannot say which key it is under: re-encrypting one
// already under the new key would lose it, so it is left and reported;
// a damaged record whose thumbnail is still under the old key is under the
// old key too (the thumbnail goes first), and is re-encrypted as it is.
TEST(ChangeOfPassword, DamagedFilesAreReportedOrFollowTheirThumbnail) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    auto pictures = test::MakeVaultWithPictures(dataDir, "old secret");
    const std::string newKey = KeyOfPassword("new secret");
    // Picture 0: its record's header is damaged where it states the size
    // (plaintext 264, in the file after the salt and IV).
    auto record = test::ReadBytes(pictures[0].recordPath);
    record[16 + 265] ^= 0x55;
    test::WriteBytes(pictures[0].recordPath, record);
    const auto damagedPlain = test::Decrypted(pictures[0].recordPath, KeyOfPassword("old secret"));
    // Picture 1: both files damaged, the thumbnail at its start.
    for (const auto& [path, at] :
         {std::pair{pictures[1].thumbnailPath, 17}, std::pair{pictures[1].recordPath, 16 + 265}}) {
        auto bytes = test::ReadBytes(path);
        bytes[at] ^= 0x80;
        test::WriteBytes(path, bytes);
    }
    const auto damagedThumbnail = test::ReadBytes(pictures[1].thumbnailPath);
    const auto damagedRecord = test::ReadBytes(pictures[1].recordPath);

    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    ASSERT_TRUE(session.ChangePassword("old secret", "new secret"));
    const OperationResult& result = session.PasswordChangeResult();
    EXPECT_EQ(result.total, 4u);
    EXPECT_EQ(result.done, 3u);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].path, pictures[1].thumbnailPath);
    EXPECT_EQ(result.failures[1].path, pictures[1].recordPath);
    EXPECT_EQ(test::ReadBytes(pictures[1].thumbnailPath), damagedThumbnail);
    EXPECT_EQ(test::ReadBytes(pictures[1].recordPath), damagedRecord);

    EXPECT_TRUE(test::DecryptsTo(pictures[0].thumbnailPath, newKey, pictures[0].thumbnail));
    EXPECT_TRUE(test::DecryptsTo(pictures[0].recordPath, newKey, damagedPlain));
    for (std::size_t i : {2u, 3u}) {
        EXPECT_TRUE(test::DecryptsTo(pictures[i].recordPath, newKey, pictures[i].record));
    }
}

TEST(ChangeOfPassword, EachFileIsJudgedUnderBothKeys) {
    TempDir dir;
    const std::string oldKey = KeyOfPassword("old"), newKey = KeyOfPassword("new");
    const auto jpeg = test::FakeJpeg(700, 3);
    auto startOnly = jpeg;
    startOnly.back() = 0;  // a JPEG's start without its end: still a sign
    const auto record = test::RecordPlaintext("/p/a.jpg", test::Noise(3000, 4));
    auto longer = record;
    longer.resize(longer.size() + 10);  // bytes after the picture: a weaker sign
    auto overstated = test::RecordPlaintext("/p/a.jpg", test::Noise(3000, 4));
    overstated.resize(overstated.size() - 1);  // states more than there is: no sign

    struct Case {
        const char* name;
        bool thumbnail;
        std::vector<std::uint8_t> plain;
        std::string key;
        KeyOfFile expected;
    };
    const Case cases[] = {
        {"thumbnail under the old key", true, jpeg, oldKey, KeyOfFile::Old},
        {"thumbnail under the new key", true, jpeg, newKey, KeyOfFile::New},
        {"thumbnail with its start only", true, startOnly, oldKey, KeyOfFile::Old},
        {"empty thumbnail", true, {}, oldKey, KeyOfFile::Either},
        {"thumbnail that is no JPEG", true, test::Noise(700, 5), oldKey, KeyOfFile::Unknown},
        {"thumbnail under a third key", true, jpeg, KeyOfPassword("third"), KeyOfFile::Unknown},
        {"record under the old key", false, record, oldKey, KeyOfFile::Old},
        {"record under the new key", false, record, newKey, KeyOfFile::New},
        {"record longer than stated", false, longer, newKey, KeyOfFile::New},
        {"record shorter than stated", false, overstated, oldKey, KeyOfFile::Unknown},
        {"record under a third key", false, record, KeyOfPassword("third"), KeyOfFile::Unknown},
        {"record too short for a header", false, test::Noise(100, 6), oldKey, KeyOfFile::Unknown},
    };
    for (const Case& c : cases) {
        const std::string path = dir / (std::string(c.name) + (c.thumbnail ? ".tmb" : ".dat"));
        test::EncryptTo(path, c.plain, c.key);
        const KeyOfFile judged =
            c.thumbnail ? KeyOfThumbnail(path, oldKey, newKey) : KeyOfRecord(path, oldKey, newKey);
        EXPECT_EQ(judged, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qm
