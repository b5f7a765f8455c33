// The vault session: what a new vault keeps of its password (nothing that
// gives the key without guessing), the classic verifier file opened and
// upgraded, locking, and the change of password.

#include "vault/vault_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "../crypto/openssl_oracle.h"
#include "password_vault.h"
#include "platform/fault_injection.h"
#include "platform/file_lock.h"
#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/interrupted_import.h"
#include "vault/password_change.h"
#include "vault/picture_ops.h"
#include "vault/recovery_key.h"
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
    // Walks every regular file under the folder at any depth and searches its raw bytes. The tests
    // use it to show that a secret never appears anywhere on disk in plain text, whatever the
    // file.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const auto bytes = test::ReadBytes(entry.path());
        if (std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end()) return true;
    }
    return false;
}

// ChoosePassword needs a session opened for writing. An empty password throws PasswordError before
// anything reaches disk, so there is no verifier file and the session stays locked.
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
    // keepClassic writes ClassicVerifier=1 to the settings. lockHeldElsewhere opens the session
    // read-only and takes quillmoor.lock, as another writing program would. rewritten is whether
    // the unlock is expected to replace the file with its hashed form.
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
    // Each case gets its own TempDir, so a file rewritten in one case cannot decide the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string dataDir = dir / "data";
        PrepareDataDir(dataDir);
        const std::string key = KeyOfPassword("old secret");
        // The classic form is the key text itself on the first line. The extra line shows that
        // only the first line counts, and that it is dropped once the file is rewritten.
        test::WriteText(VerifierFilePath(dataDir), key + "\r\nanything after the first line\r\n");
        if (c.keepClassic) test::WriteText(SettingsFilePath(dataDir), "[Security]\nClassicVerifier=1\n");
        const std::string before = test::ReadText(VerifierFilePath(dataDir));

        VaultSession session(dataDir, kCheapestVerifierHashCost);
        // A read-only session does not hold the lock file, so the test can take it here with a
        // zero wait. Without write access, the session must leave the classic file as it is.
        session.Open(c.lockHeldElsewhere ? Vault::Access::Read : Vault::Access::Write);
        std::optional<platform::FileLock> other;
        if (c.lockHeldElsewhere)
            other = platform::FileLock::Acquire(dataDir + "/quillmoor.lock", std::chrono::milliseconds(0));
        // A wrong password, here differing only in letter case, fails and must not touch the file.
        // Only a successful unlock may rewrite it.
        EXPECT_FALSE(session.Unlock("Old secret"));
        EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), before);
        EXPECT_TRUE(session.Unlock("old secret"));
        EXPECT_EQ(session.Key().Text(), key);
        // After the upgrade, the first line is an Argon2id hash and the key text appears in no
        // file below the data folder. In the other two cases the file is byte for byte what it
        // was.
        if (c.rewritten) {
            EXPECT_TRUE(VerifierLine(dataDir).starts_with("$argon2id$")) << VerifierLine(dataDir);
            EXPECT_FALSE(FoundBelow(dataDir, key));
        } else {
            EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), before);
        }
        // Either way the same password opens it next time, with the same key.
        other.reset();
        VaultSession next(dataDir, kCheapestVerifierHashCost);
        // Changing one letter's case must fail against the hashed form too.
        EXPECT_FALSE(next.Unlock("old secreT"));
        EXPECT_TRUE(next.Unlock("old secret"));
        EXPECT_EQ(next.Key().Text(), key);
    }
}

// With ClassicVerifier=1 set before the first password, ChoosePassword writes the classic form.
// For "abc" that is "LIvd", the verifier text pinned in verifier_test, followed by CR LF.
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

// Lock forgets the key: Key() then throws Error. A wrong password keeps the session locked, and
// the right one gives back the same key as before.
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

// The change re-encrypts every picture under the new key. total and done count pictures, not
// files: the damaged-files test below ends with done 3 of 4 while reporting two failed files of a
// single picture.
TEST(ChangeOfPassword, EveryPictureComesOutTheSameUnderTheNewPasswordOnly) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const auto pictures = test::MakeVaultWithPictures(dataDir, "old secret");
    const std::string oldKey = KeyOfPassword("old secret"), newKey = KeyOfPassword("new secret");

    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    std::vector<std::pair<std::size_t, std::size_t>> told;
    // Records every (done, total) pair it is told. The first must be (0, 4), before any work, and
    // the last (4, 4).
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

    // Every picture now decrypts under the new key, and no temporary or leftover file remains. The
    // verifier is hashed, and neither key text is stored anywhere.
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

    // A fresh session accepts only the new password. FinishedCutOffChange is false because the
    // change ran to its end, leaving nothing for an unlock to finish.
    VaultSession next(dataDir, kCheapestVerifierHashCost);
    EXPECT_FALSE(next.Unlock("old secret"));
    EXPECT_TRUE(next.Unlock("new secret"));
    EXPECT_FALSE(next.FinishedCutOffChange());
}

// Three refusals, none of which may touch the verifier or any picture. A read-only session throws
// Error. A wrong old password returns false. An empty new password throws PasswordError.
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
    // Replaces the hashed verifier with the classic form: the key text itself and CR LF.
    test::WriteText(VerifierFilePath(dataDir), KeyOfPassword("old secret") + "\r\n");  // the classic form
    test::WriteText(SettingsFilePath(dataDir), "[Security]\nClassicVerifier=1\n");
    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    // With the setting, the new password's verifier text "LIvdsA==" is written as it is. That same
    // text is now the key of every picture, which is why the literal is passed to ExpectAllUnder.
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
    // Each file starts with an 8-byte salt and an 8-byte IV, so plaintext byte 265 sits at file
    // byte 281. Flipping it leaves a record that the old key still opens but whose header no
    // longer checks out. damagedPlain keeps what the old key gives, to compare after
    // re-encryption.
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
    // The change still succeeds. Picture 1's two files are reported, thumbnail first, and are left
    // byte for byte as they were, while the other three pictures are counted done.
    ASSERT_TRUE(session.ChangePassword("old secret", "new secret"));
    const OperationResult& result = session.PasswordChangeResult();
    EXPECT_EQ(result.total, 4u);
    EXPECT_EQ(result.done, 3u);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].path, pictures[1].thumbnailPath);
    EXPECT_EQ(result.failures[1].path, pictures[1].recordPath);
    EXPECT_EQ(test::ReadBytes(pictures[1].thumbnailPath), damagedThumbnail);
    EXPECT_EQ(test::ReadBytes(pictures[1].recordPath), damagedRecord);

    // Picture 0's damaged record followed its intact thumbnail, which was still under the old key,
    // so it was re-encrypted as it was. Pictures 2 and 3 are re-encrypted normally.
    EXPECT_TRUE(test::DecryptsTo(pictures[0].thumbnailPath, newKey, pictures[0].thumbnail));
    EXPECT_TRUE(test::DecryptsTo(pictures[0].recordPath, newKey, damagedPlain));
    for (std::size_t i : {2u, 3u}) {
        EXPECT_TRUE(test::DecryptsTo(pictures[i].recordPath, newKey, pictures[i].record));
    }
}

// KeyOfThumbnail and KeyOfRecord decrypt a file under both keys and judge by what each gives. A
// thumbnail is judged by a JPEG start, a record by a header whose stated size fits the data. If
// neither key gives a sign, the answer is Unknown.
TEST(ChangeOfPassword, EachFileIsJudgedUnderBothKeys) {
    TempDir dir;
    const std::string oldKey = KeyOfPassword("old"), newKey = KeyOfPassword("new");
    const auto jpeg = test::FakeJpeg(700, 3);
    auto startOnly = jpeg;
    // Zeroing the last byte removes the JPEG's end but keeps its start.
    startOnly.back() = 0;  // a JPEG's start without its end: still a sign
    const auto record = test::RecordPlaintext("/p/a.jpg", test::Noise(3000, 4));
    auto longer = record;
    // Ten extra bytes past the picture still let the header's size fit, but more loosely.
    longer.resize(longer.size() + 10);  // bytes after the picture: a weaker sign
    auto overstated = test::RecordPlaintext("/p/a.jpg", test::Noise(3000, 4));
    // One byte short, the header states more data than the file has, so no key can give a sign.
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
    // Each case writes a file named after the case, so all of them can share one directory.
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

namespace qm {
namespace {

// The bytes of every file of the vault's pictures, by path.
std::map<std::string, std::vector<std::uint8_t>> PictureFiles(const std::string& dataDir) {
    // Snapshots every regular file under the vault root, mapped by path to its bytes. Comparing
    // two snapshots shows that no picture file was added, removed or changed.
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : fs::recursive_directory_iterator(VaultRootPath(dataDir))) {
        if (entry.is_regular_file()) files[entry.path().string()] = test::ReadBytes(entry.path());
    }
    return files;
}

// Every file of the pictures is, byte for byte, a container made by the
// OpenSSL oracle under the classic verifier text of the recovery key (its
// own salt and IV, from the file): a program that knows only the classic
// keying opens each one given the recovery key as the password.
void ExpectKeyedByTheClassicRulesFrom(const std::string& recoveryKey,
                                      const std::vector<test::KnownPicture>& pictures) {
    // The expected key is the oracle's verifier text of the recovery key under the default phrase.
    // Each file is rebuilt by the oracle from its own salt (bytes 0 to 7) and IV (bytes 8 to 15),
    // then compared whole.
    const std::string key = test::OracleVerifierText(kDefaultVerifierPhrase, recoveryKey);
    for (const test::KnownPicture& picture : pictures) {
        for (const auto& [path, plain] : {std::pair{picture.recordPath, picture.record},
                                          std::pair{picture.thumbnailPath, picture.thumbnail}}) {
            // A path that is absent on disk is skipped rather than failed.
            if (!fs::exists(path)) continue;
            const std::vector<std::uint8_t> file = test::ReadBytes(path);
            // At least 16 bytes are needed so that slicing out the salt and IV stays inside the
            // file.
            ASSERT_GE(file.size(), 16u) << path;
            const test::Bytes salt(file.begin(), file.begin() + 8), iv(file.begin() + 8, file.begin() + 16);
            EXPECT_EQ(test::OracleContainer(salt, iv, key, plain), file) << path;
        }
    }
}

TEST(StrongVault, ANewVaultKeysItsPicturesWithTheRecoveryKeyAndSealsItUnderThePassword) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const std::string password = "correct horse battery staple";
    std::string recoveryKey;
    {
        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        recoveryKey = session.ChoosePassword(password);
        EXPECT_TRUE(session.IsStrong());
        EXPECT_EQ(session.Key().Text(), test::OracleVerifierText(kDefaultVerifierPhrase, recoveryKey));
        test::MakePicture(dir / "in/photo.jpg", 300, 200);
        ASSERT_EQ(
            ImportImages(session.vault(), session.Key(), {dir / "in/photo.jpg"}, session.vault().RootPath())
                .done,
            1u);
    }
    // The sealed verifier file carries the cheapest hash cost, which shows in its parameters.
    EXPECT_EQ(recoveryKey.size(), 29u);
    EXPECT_TRUE(VerifierLine(dataDir).starts_with("$sealed$v=1$m=8,t=1,p=1$")) << VerifierLine(dataDir);
    // Nothing in the data folder holds the password, the recovery key or a key string.
    for (const std::string& secret :
         {password, recoveryKey, KeyOfPassword(recoveryKey), KeyOfPassword(password)})
        EXPECT_FALSE(FoundBelow(dataDir, secret)) << secret;

    // A later session accepts only the password. The recovery key itself does not unlock, and
    // RecoveryKey returns an empty string for a wrong password.
    VaultSession later(dataDir, kCheapestVerifierHashCost);
    later.Open(Vault::Access::Read);
    EXPECT_FALSE(later.Unlock("Correct horse battery staple"));
    EXPECT_FALSE(later.Unlock(recoveryKey));  // the recovery key is no password
    EXPECT_TRUE(later.Unlock(password));
    EXPECT_EQ(later.Key().Text(), KeyOfPassword(recoveryKey));
    EXPECT_EQ(later.RecoveryKey(password), recoveryKey);
    EXPECT_EQ(later.RecoveryKey("wrong"), "");
    std::string recordPath;
    // Only one picture was imported, so the single .dat file found is its record.
    for (const auto& entry : fs::recursive_directory_iterator(VaultRootPath(dataDir)))
        if (entry.path().extension() == ".dat") recordPath = entry.path();
    const auto record = test::Decrypted(recordPath, KeyOfPassword(recoveryKey));
    ASSERT_GE(record.size(), kImageHeaderSize);
    // The record's header names the imported file as its source, which shows the record was
    // decrypted with the right key.
    EXPECT_EQ(DecodeImageHeader(record.data(), kImageHeaderSize).sourcePath, dir / "in/photo.jpg");
}

// In a strong vault, the pictures are keyed from the recovery key, which a change of password
// leaves alone. Only the verifier file is rewritten: nothing is counted for re-encryption, every
// picture file stays identical, and no password-change state file is left.
TEST(StrongVault, AChangeOfPasswordRewritesTheVerifierFileOnly) {
    TempDir dir;
    const std::string dataDir = dir / "data";
    const test::StrongVault vault = test::MakeStrongVaultWithPictures(dataDir, "old secret");
    const auto before = PictureFiles(dataDir);

    VaultSession session(dataDir, kCheapestVerifierHashCost);
    session.Open(Vault::Access::Write);
    ASSERT_TRUE(session.ChangePassword("old secret", "new secret"));
    EXPECT_EQ(session.PasswordChangeResult().total, 0u);
    EXPECT_EQ(session.Key().Text(), KeyOfPassword(vault.recoveryKey));
    EXPECT_EQ(PictureFiles(dataDir), before);
    EXPECT_FALSE(fs::exists(PasswordChangeFilePath(dataDir)));
    ExpectKeyedByTheClassicRulesFrom(vault.recoveryKey, vault.pictures);

    VaultSession next(dataDir, kCheapestVerifierHashCost);
    EXPECT_FALSE(next.Unlock("old secret"));
    EXPECT_TRUE(next.Unlock("new secret"));
    EXPECT_EQ(next.RecoveryKey("new secret"), vault.recoveryKey);
}

TEST(StrongVault, TheRecoveryKeyChoosesANewPassword) {
    struct Case {
        const char* name;
        bool verifierLost;
        bool typedLoosely;
    };
    // The loose case shows that the recovery key is accepted without dashes and in small letters.
    // The lost-verifier case shows that Recover needs no verifier file.
    const Case cases[] = {
        {"as written", false, false},
        {"typed in small letters without dashes", false, true},
        {"with the verifier file lost", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string dataDir = dir / "data";
        const test::StrongVault vault = test::MakeStrongVaultWithPictures(dataDir, "forgotten");
        if (c.verifierLost) fs::remove(VerifierFilePath(dataDir));
        const auto before = PictureFiles(dataDir);
        std::string typed = vault.recoveryKey;
        if (c.typedLoosely) {
            // Converting through unsigned char keeps tolower's argument in its defined range for
            // any byte.
            std::erase(typed, '-');
            for (char& ch : typed) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }

        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        // A well-formed recovery key of another vault, a malformed one and an empty new password
        // are all refused, and the session stays locked. An empty password throws; the others
        // return false.
        EXPECT_FALSE(session.Recover(NewRecoveryKey(), "fresh"));
        EXPECT_FALSE(session.Recover("not a key", "fresh"));
        EXPECT_THROW(session.Recover(typed, ""), PasswordError);
        EXPECT_FALSE(session.Unlocked());
        // Recovery sets the new password but keeps the old recovery-key-based key, so the picture
        // files are left identical.
        ASSERT_TRUE(session.Recover(typed, "fresh"));
        EXPECT_EQ(session.Key().Text(), KeyOfPassword(vault.recoveryKey));
        EXPECT_EQ(PictureFiles(dataDir), before);

        VaultSession next(dataDir, kCheapestVerifierHashCost);
        EXPECT_FALSE(next.Unlock("forgotten"));
        EXPECT_TRUE(next.Unlock("fresh"));
        EXPECT_EQ(next.RecoveryKey("fresh"), vault.recoveryKey);
    }
}

TEST(StrongVault, RekeyingMakesAClassicVaultStrongAndAStrongOneGetsAFreshKey) {
    // In both kinds of vault, Rekey with the right password draws a new recovery key, re-encrypts
    // the four pictures under it and leaves the vault strong.
    for (const bool classic : {true, false}) {
        SCOPED_TRACE(classic ? "classic" : "strong");
        TempDir dir;
        const std::string dataDir = dir / "data";
        std::vector<test::KnownPicture> pictures;
        std::string oldKey;
        if (classic) {
            pictures = test::MakeVaultWithPictures(dataDir, "secret");
            oldKey = KeyOfPassword("secret");
        } else {
            test::StrongVault vault = test::MakeStrongVaultWithPictures(dataDir, "secret");
            pictures = std::move(vault.pictures);
            oldKey = KeyOfPassword(vault.recoveryKey);
        }

        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        // A wrong password returns an empty string and leaves every picture under its old key.
        EXPECT_EQ(session.Rekey("Secret"), "");
        test::ExpectAllUnder(pictures, oldKey);
        const std::string recoveryKey = session.Rekey("secret");
        ASSERT_FALSE(recoveryKey.empty());
        EXPECT_EQ(session.PasswordChangeResult().done, 4u);
        EXPECT_TRUE(session.IsStrong());
        ExpectKeyedByTheClassicRulesFrom(recoveryKey, pictures);
        EXPECT_TRUE(test::StrayFiles(dataDir, pictures).empty());
        // Neither the new key text nor the old one may be stored anywhere below the data folder.
        EXPECT_FALSE(FoundBelow(dataDir, KeyOfPassword(recoveryKey)));
        EXPECT_FALSE(FoundBelow(dataDir, oldKey));

        VaultSession next(dataDir, kCheapestVerifierHashCost);
        EXPECT_TRUE(next.Unlock("secret"));
        EXPECT_EQ(next.Key().Text(), KeyOfPassword(recoveryKey));
        EXPECT_EQ(next.RecoveryKey("secret"), recoveryKey);
    }
}

// ClassicVerifier=1 keeps classic vaults classic and new ones too, but never
// turns a hashed or sealed verifier file back into the key itself.
TEST(StrongVault, ClassicVerifierSettingNeverTurnsAVerifierFileBack) {
    // strong chooses a sealed vault over a hashed one. prefix is the start its verifier line must
    // keep after a change of password.
    struct Case {
        const char* name;
        bool strong;
        const char* prefix;
    };
    const Case cases[] = {{"hashed", false, "$argon2id$"}, {"sealed", true, "$sealed$"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string dataDir = dir / "data";
        std::vector<test::KnownPicture> pictures;
        // A hashed vault's pictures follow the password, while a strong vault's stay under its
        // recovery key.
        std::string key = KeyOfPassword("new secret");
        if (c.strong) {
            test::StrongVault vault = test::MakeStrongVaultWithPictures(dataDir, "old secret");
            pictures = std::move(vault.pictures);
            key = KeyOfPassword(vault.recoveryKey);
        } else {
            pictures = test::MakeVaultWithPictures(dataDir, "old secret");
        }
        test::WriteText(SettingsFilePath(dataDir), "[Security]\nClassicVerifier=1\n");
        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        ASSERT_TRUE(session.ChangePassword("old secret", "new secret"));
        EXPECT_TRUE(VerifierLine(dataDir).starts_with(c.prefix)) << VerifierLine(dataDir);
        EXPECT_FALSE(FoundBelow(dataDir, key));
        test::ExpectAllUnder(pictures, key);
        // With the setting, Rekey throws Error and re-encrypts nothing.
        EXPECT_THROW(session.Rekey("new secret"), Error);
        test::ExpectAllUnder(pictures, key);
    }
}

// gCreates counts the "create" steps seen by the hook. gFailAtCreate picks which one fails.
int gCreates = 0;
int gFailAtCreate = 0;

int FailTheChosenCreate(std::string_view step) {
    // The counter is pre-incremented, so a value of 3 fails the third create. Every other step,
    // and every other create, gets 0.
    return step == "create" && ++gCreates == gFailAtCreate ? ENOSPC : 0;
}

// A picture that cannot be written stops the work at that file: the
// verifier file is left as it was, the state file stays, every picture
// still opens, and the next unlock finishes the work.
TEST(StrongVault, AFileThatCannotBeWrittenStopsARekeyingOrAChangeOfPassword) {
    for (const bool rekey : {true, false}) {
        SCOPED_TRACE(rekey ? "re-keying" : "change of password");
        TempDir dir;
        const std::string dataDir = dir / "data";
        const auto pictures = test::MakeVaultWithPictures(dataDir, "secret");
        const std::string verifier = test::ReadText(VerifierFilePath(dataDir));
        {
            VaultSession session(dataDir, kCheapestVerifierHashCost);
            session.Open(Vault::Access::Write);
            // The counter is reset right before the operation, so only the operation's own creates
            // are counted.
            gCreates = 0;
            gFailAtCreate = 3;  // the state file, the first pair's thumbnail, its record
            platform::SetStepHook(FailTheChosenCreate);
            try {
                if (rekey)
                    session.Rekey("secret");
                else
                    session.ChangePassword("secret", "new secret");
                // Reached only if the operation returned instead of throwing.
                ADD_FAILURE() << "no error";
            } catch (const ReencryptionStopped& stopped) {
                // The stop names the record of the first picture, and its message carries both
                // that path and the system's text for ENOSPC.
                EXPECT_EQ(stopped.Path(), pictures[0].recordPath);
                EXPECT_NE(std::string(stopped.what()).find(pictures[0].recordPath), std::string::npos);
                EXPECT_NE(std::string(stopped.what()).find("No space left on device"), std::string::npos);
            }
            // The hook is removed before the next session, so finishing the work can write
            // normally.
            platform::SetStepHook(nullptr);
            EXPECT_FALSE(session.Unlocked());
        }
        // The verifier is untouched, the state file of the cut-off work remains, and every picture
        // still opens under the old key.
        EXPECT_EQ(test::ReadText(VerifierFilePath(dataDir)), verifier);
        EXPECT_TRUE(fs::exists(rekey ? RekeyFilePath(dataDir) : PasswordChangeFilePath(dataDir)));
        test::ExpectAllUnder(pictures, KeyOfPassword("secret"));

        // Unlocking with write access finishes the cut-off work. Re-keying leaves a strong vault
        // keyed by a recovery key the password now reveals. A change of password leaves every
        // picture under the new password's key.
        VaultSession next(dataDir, kCheapestVerifierHashCost);
        next.Open(Vault::Access::Write);
        ASSERT_TRUE(next.Unlock("secret"));
        EXPECT_TRUE(next.FinishedCutOffChange());
        EXPECT_EQ(next.IsStrong(), rekey);
        if (rekey) {
            ExpectKeyedByTheClassicRulesFrom(next.RecoveryKey("secret"), pictures);
        } else {
            test::ExpectAllUnder(pictures, KeyOfPassword("new secret"));
        }
        EXPECT_TRUE(test::StrayFiles(dataDir, pictures).empty());
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// The list of what cut-off imports brought in names files by digests keyed
// from the vault's key: without the key, nobody can tell from it whether a
// known file was imported.
TEST(InterruptedImports, DigestsAreKeyedFromTheVaultsKey) {
    // A digest is 32 characters long and the same for the same inputs. It changes with the key and
    // with the target folder. For a file that does not exist it is an empty string.
    TempDir dir;
    const std::string file = dir / "photo.jpg";
    test::WriteText(file, "some picture");
    const VaultKey key(KeyOfPassword("one")), other(KeyOfPassword("two"));
    const std::string digest = InterruptedImports::Digest(key, "Images/Trips", file);
    EXPECT_EQ(digest.size(), 32u);
    EXPECT_EQ(InterruptedImports::Digest(key, "Images/Trips", file), digest);
    EXPECT_NE(InterruptedImports::Digest(other, "Images/Trips", file), digest);
    EXPECT_NE(InterruptedImports::Digest(key, "Images", file), digest);
    EXPECT_EQ(InterruptedImports::Digest(key, "Images", dir / "missing.jpg"), "");
}

}  // namespace
}  // namespace qm
