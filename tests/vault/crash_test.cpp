// A program killed at any step of an operation loses no picture: the next
// program that opens the vault finishes or undoes what was cut off, so every
// picture is listed exactly once with both of its files, and nothing half
// written stays behind.
//
// Each case runs the operation in a child process that dies at its n-th
// step (every file created, written, synced, renamed or removed counts, as
// the platform layer announces them), for n = 1, 2, ... until the operation
// gets through; after each kill the vault is opened again and checked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "password_vault.h"
#include "picture_test_support.h"
#include "platform/fault_injection.h"
#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/import.h"
#include "vault/password_change.h"
#include "vault/picture_ops.h"
#include "vault/recovery.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

int gKillAt = 0;
int gSteps = 0;

int DieAtTheChosenStep(std::string_view) {
    if (++gSteps == gKillAt) ::_exit(137);
    return 0;
}

// Runs op in a child process, after arm has set the child up to end at its
// n-th step (exit status 137). True when op got through before that.
bool RunInChildEndingAtStep(int n, const std::function<void()>& arm, const std::function<void()>& op) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        gKillAt = n;
        gSteps = 0;
        arm();
        try {
            op();
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 137)) << status;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs op in a child process that is killed at its n-th step. True when op
// got through before that.
bool RunKilledAtStep(int n, const std::function<void()>& op) {
    return RunInChildEndingAtStep(
        n, [] { platform::SetStepHook(DieAtTheChosenStep); }, op);
}

ImageHeader Header(const std::string& source, std::size_t size) {
    ImageHeader header;
    header.sourcePath = source;
    header.sourceSize = static_cast<std::uint32_t>(size);
    return header;
}

// What the vault lists: each source path with the folders (relative to the
// root) it is listed in; and what must never be there.
struct VaultState {
    std::multimap<std::string, std::string> pictures;  // source path -> folder
    std::vector<std::string> flaws;                    // half pairs, leftovers, a journal
};

void Survey(const std::string& folder, const std::string& relative, const VaultKey& key, VaultState& state) {
    CatalogueReader reader(key);
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    for (const std::string& name : names) {
        const std::string path = folder + "/" + name;
        if (fs::is_directory(fs::symlink_status(path))) {
            if (name.ends_with(".part")) state.flaws.push_back("leftover folder " + path);
            Survey(path, relative.empty() ? name : relative + "/" + name, key, state);
        } else if (name.ends_with(".part")) {
            state.flaws.push_back("leftover " + path);
        } else if (name.ends_with(".tmb") && !names.contains(ReplaceExtension(name, ".dat"))) {
            state.flaws.push_back("thumbnail without record " + path);
        } else if (name.ends_with(".dat") && !names.contains(ReplaceExtension(name, ".tmb"))) {
            state.flaws.push_back("record without thumbnail " + path);
        }
    }
    for (const std::string& name : PairedThumbnailNames(folder)) {
        const auto entry = reader.Entry(folder, name, false);
        ASSERT_TRUE(entry.has_value());
        state.pictures.emplace(entry->header.sourcePath, relative);
    }
}

class CrashTest : public ::testing::Test {
protected:
    // The vault as the next program finds it, after it has opened it: a
    // reader (a listing, an export) recovers as a writer does.
    VaultState Reopen(const std::string& dataDir, Vault::Access access = Vault::Access::Write) {
        VaultState state;
        { Vault vault = Vault::Open(dataDir, access); }
        for (const auto& entry : fs::directory_iterator(dataDir)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".part") || name == "quillmoor.journal") state.flaws.push_back("left " + name);
        }
        Survey(dataDir + "/Images", "", key, state);
        return state;
    }

    // Runs op killed at every step in turn, each time on a fresh vault that
    // setup made; check looks at what the next program found. Returns the
    // number of steps op has.
    int KillAtEveryStep(const std::function<void(const std::string& dataDir)>& setup,
                        const std::function<void(Vault& vault, const std::string& dataDir)>& op,
                        const std::function<void(const VaultState& state, bool finished)>& check) {
        for (int n = 1; n < 2000; ++n) {
            TempDir dir;
            const std::string dataDir = dir / "data";
            setup(dataDir);
            const bool finished = RunKilledAtStep(n, [&] {
                Vault vault = Vault::Open(dataDir, Vault::Access::Write);
                op(vault, dataDir);
            });
            const VaultState state = Reopen(dataDir, n % 2 ? Vault::Access::Read : Vault::Access::Write);
            SCOPED_TRACE("killed at step " + std::to_string(n));
            EXPECT_TRUE(state.flaws.empty()) << state.flaws.front();
            check(state, finished);
            if (HasFailure() || finished) return n;
        }
        ADD_FAILURE() << "the operation never got through";
        return 0;
    }

    // A vault with pictures "a" and "b" in Images/From, and a folder To that
    // already holds a picture whose stamp "a" has too.
    static void TwoFolders(const std::string& dataDir) {
        Vault vault = Vault::Open(dataDir, Vault::Access::Write);
        const std::string root = vault.RootPath();
        for (const char* name : {"From", "To"}) CreateFolder(vault, root, name);
        test::WritePair(root + "/From", "1001", Header("/p/a", 1), {'a'});
        test::WritePair(root + "/From", "1002", Header("/p/b", 1), {'b'});
        test::WritePair(root + "/To", "1001", Header("/p/there", 1), {'t'});
    }

    // A deletion in From ends with both of its pictures there or both gone,
    // and To untouched.
    static void BothOfFromGoneOrNeither(const VaultState& state, bool finished) {
        EXPECT_EQ(Count(state, "/p/there", "To"), 1u);
        EXPECT_EQ(state.pictures.count("/p/a"), state.pictures.count("/p/b"));
        if (finished) {
            EXPECT_EQ(state.pictures.size(), 1u);
        }
    }

    static std::size_t Count(const VaultState& state, const std::string& source, const std::string& folder) {
        std::size_t n = 0;
        const auto [first, last] = state.pictures.equal_range(source);
        for (auto it = first; it != last; ++it) n += it->second == folder;
        return n;
    }

    VaultKey key{test::kTestUserKey};
};

TEST_F(CrashTest, ImportKilledAtAnyStepKeepsThePicturesBeforeAndLeavesNoHalfPair) {
    TempDir sources;
    std::vector<std::string> files;
    // Five: a group of four whose records are encrypted together, then one.
    for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt", "five.txt"}) {
        files.push_back(sources / name);
        test::WriteText(files.back(), std::string("the file ") + name);
    }
    const int steps = KillAtEveryStep(
        [](const std::string&) {},
        [&](Vault& vault, const std::string&) { ImportImages(vault, key, files, vault.RootPath() + "/New"); },
        [&](const VaultState& state, bool finished) {
            // The files before the cut, each once, in their order; none after.
            std::size_t imported = 0;
            while (imported < files.size() && state.pictures.count(files[imported]) == 1) ++imported;
            EXPECT_EQ(state.pictures.size(), imported);
            if (finished) {
                EXPECT_EQ(imported, files.size());
            }
        });
    EXPECT_GT(steps, 20);
}

TEST_F(CrashTest, FolderImportKilledAtAnyStepLeavesEveryFolderWholeAndARerunAddsNothingTwice) {
    TempDir sources;
    std::vector<std::string> files = {sources / "Photos/a.jpg", sources / "Photos/2019/b.jpg",
                                      sources / "Photos/2019/c.jpg"};
    for (const auto& file : files) test::WriteText(file, "not really a picture: " + file);
    const int steps = KillAtEveryStep([](const std::string&) {},
                                      [&](Vault& vault, const std::string&) {
                                          ImportFolder(vault, key, sources / "Photos", vault.RootPath());
                                      },
                                      [&](const VaultState& state, bool) {
                                          for (const auto& file : files)
                                              EXPECT_LE(state.pictures.count(file), 1u) << file;
                                      });

    // Cut off part way, then run again: each file is in the vault once.
    TempDir dir;
    const std::string dataDir = dir / "data";
    RunKilledAtStep(steps * 2 / 3, [&] {
        Vault vault = Vault::Open(dataDir, Vault::Access::Write);
        ImportFolder(vault, key, sources / "Photos", vault.RootPath());
    });
    OperationResult rerun;
    {
        Vault vault = Vault::Open(dataDir, Vault::Access::Write);
        rerun = ImportFolder(vault, key, sources / "Photos", vault.RootPath(), {}, {.allowDuplicates = true});
    }
    EXPECT_GT(rerun.skipped, 0u);
    const VaultState state = Reopen(dataDir);
    for (const auto& file : files) EXPECT_EQ(state.pictures.count(file), 1u) << file;
    // Once whole, the same import again is an import like any other.
    Vault vault = Vault::Open(dataDir, Vault::Access::Write);
    EXPECT_EQ(
        ImportFolder(vault, key, sources / "Photos", vault.RootPath(), {}, {.allowDuplicates = true}).skipped,
        0u);
}

TEST_F(CrashTest, MoveKilledAtAnyStepEndsWithEveryPictureInOnePlace) {
    KillAtEveryStep(
        TwoFolders,
        [&](Vault& vault, const std::string& dataDir) {
            const std::string from = dataDir + "/Images/From/";
            MoveImages(vault, {{from + "1001.tmb", "/p/a"}, {from + "1002.tmb", "/p/b"}},
                       dataDir + "/Images/To");
        },
        [&](const VaultState& state, bool finished) {
            EXPECT_EQ(state.pictures.size(), 3u);
            EXPECT_EQ(Count(state, "/p/there", "To"), 1u);
            // Not moved at all, or moved all the way.
            const bool moved = Count(state, "/p/a", "To") == 1;
            for (const char* source : {"/p/a", "/p/b"}) {
                EXPECT_EQ(Count(state, source, moved ? "To" : "From"), 1u) << source;
            }
            if (finished) {
                EXPECT_TRUE(moved);
            }
        });
}

TEST_F(CrashTest, DeleteKilledAtAnyStepEndsWithAllOrNoneOfThePictures) {
    KillAtEveryStep(
        TwoFolders,
        [&](Vault& vault, const std::string& dataDir) {
            const std::string from = dataDir + "/Images/From/";
            DeleteImages(vault, {{from + "1001.tmb", "/p/a"}, {from + "1002.tmb", "/p/b"}});
        },
        BothOfFromGoneOrNeither);
}

TEST_F(CrashTest, FolderDeletionKilledAtAnyStepEndsWithTheFolderWholeOrGone) {
    KillAtEveryStep(
        TwoFolders,
        [&](Vault& vault, const std::string& dataDir) { DeleteFolder(vault, dataDir + "/Images/From"); },
        BothOfFromGoneOrNeither);
}

TEST_F(CrashTest, FolderCreationKilledAtAnyStepLeavesNoFolderTheTreeCannotShow) {
    KillAtEveryStep(
        TwoFolders,
        [&](Vault& vault, const std::string& dataDir) {
            CreateFolder(vault, dataDir + "/Images/To", "Inner");
        },
        [&](const VaultState& state, bool) { EXPECT_EQ(state.pictures.size(), 3u); });
}

// A power cut: whatever had not been synced is lost. Each file keeps the
// bytes it had at its last sync (or, never synced since the run began, those
// it had then; a new file never synced comes back empty). Names stay as the
// file system journalled them, in order. Files are known by inode and birth
// time, so that a number used again is another file.
std::map<std::string, std::string> gSynced;  // identity -> bytes
std::string gCutFolder;

std::string IdentityOf(int dirfd, const char* path, int flags) {
    struct statx stx {};
    if (::statx(dirfd, path, flags, STATX_INO | STATX_BTIME | STATX_TYPE, &stx) != 0 ||
        !S_ISREG(stx.stx_mode))
        return {};
    return std::to_string(stx.stx_ino) + ":" + std::to_string(stx.stx_btime.tv_sec) + "." +
           std::to_string(stx.stx_btime.tv_nsec);
}

std::string BytesOf(int fd) {
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

void KeepSynced(int fd) {
    const std::string identity = IdentityOf(fd, "", AT_EMPTY_PATH);
    if (!identity.empty()) gSynced[identity] = BytesOf(fd);
}

void KeepAsSynced(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        KeepSynced(fd);
        ::close(fd);
    }
}

int CutThePowerAtTheChosenStep(std::string_view) {
    if (++gSteps != gKillAt) return 0;
    for (const auto& entry : fs::recursive_directory_iterator(gCutFolder)) {
        if (!entry.is_regular_file()) continue;
        const auto synced = gSynced.find(IdentityOf(AT_FDCWD, entry.path().c_str(), AT_SYMLINK_NOFOLLOW));
        const std::string bytes = synced == gSynced.end() ? std::string() : synced->second;
        std::ofstream(entry.path(), std::ios::binary | std::ios::trunc) << bytes;
    }
    ::_exit(137);
}

// Runs op in a child process whose power is cut at its n-th step; the
// files of folder are left as the disk would have them. True when op got
// through before that.
bool RunPowerCutAtStep(int n, const std::string& folder, const std::function<void()>& op) {
    const auto arm = [&] {
        gCutFolder = folder;
        gSynced.clear();
        KeepAsSynced(folder);
        platform::SetSyncHook(KeepSynced);
        platform::SetStepHook(CutThePowerAtTheChosenStep);
    };
    return RunInChildEndingAtStep(n, arm, op);
}

TEST_F(CrashTest, ImportCutByAPowerFailureAtAnyStepAndRunAgainHasEveryFileOnce) {
    TempDir sources;
    std::vector<std::string> files;
    for (const char* name : {"one.txt", "two.txt", "three.txt", "four.txt", "five.txt", "six.txt"}) {
        files.push_back(sources / name);
        test::WriteText(files.back(), std::string("the file ") + name);
    }
    int skippedSomewhere = 0;
    for (int n = 1; n < 2000; ++n) {
        SCOPED_TRACE("the power cut at step " + std::to_string(n));
        TempDir dir;
        const std::string dataDir = dir / "data";
        { Vault made = Vault::Open(dataDir, Vault::Access::Write); }
        const bool finished = RunPowerCutAtStep(n, dataDir, [&] {
            Vault vault = Vault::Open(dataDir, Vault::Access::Write);
            ImportImages(vault, key, files, vault.RootPath() + "/New");
        });
        // Cut after its journal had gone, the import had ended: running it
        // again is another import.
        const bool ended = !fs::exists(dataDir + "/quillmoor.journal") && Reopen(dataDir).pictures.size() > 0;
        OperationResult rerun;
        if (!ended) {
            Vault vault = Vault::Open(dataDir, Vault::Access::Write);
            rerun = ImportImages(vault, key, files, vault.RootPath() + "/New", {}, {.allowDuplicates = true});
        }
        skippedSomewhere += rerun.skipped > 0 && rerun.skipped < files.size();
        const VaultState state = Reopen(dataDir);
        EXPECT_TRUE(state.flaws.empty()) << state.flaws.front();
        for (const std::string& file : files) EXPECT_EQ(state.pictures.count(file), 1u) << file;
        if (HasFailure() || finished) break;
    }
    EXPECT_GT(skippedSomewhere, 5);  // cut part way, many times
}

// While a writer moves pictures, a reader that lists one folder and then
// the other, at any two of its steps, each listing leaving out what the move
// takes away (as the tool's listing and export do), finds no picture twice,
// and the others once.
std::string gDataDir;
const VaultKey* gKey = nullptr;
std::set<std::string> gListedInFrom;  // by any listing made during the move
int gDoubles = 0;
int gListings = 0;

std::multiset<std::string> ListAsAReader(const std::string& folder) {
    const std::vector<std::string> names = ListedPictureNames(gDataDir, folder);
    std::multiset<std::string> sources;
    CatalogueReader reader(*gKey);
    for (const std::string& name : names) {
        if (const auto entry = reader.Entry(folder, name, false)) sources.insert(entry->header.sourcePath);
    }
    return sources;
}

int ListBetweenSteps(std::string_view) {
    if (!fs::exists(gDataDir + "/quillmoor.journal")) return 0;
    const std::multiset<std::string> to = ListAsAReader(gDataDir + "/Images/To");
    for (const std::string& source : to) gDoubles += gListedInFrom.contains(source) || to.count(source) > 1;
    gDoubles += to.count("/p/there") != 1;
    for (const std::string& source : ListAsAReader(gDataDir + "/Images/From")) gListedInFrom.insert(source);
    ++gListings;
    return 0;
}

TEST_F(CrashTest, AReaderWhileAMoveRunsListsNoPictureTwice) {
    TempDir dir;
    gDataDir = dir / "data";
    gKey = &key;
    TwoFolders(gDataDir);
    Vault vault = Vault::Open(gDataDir, Vault::Access::Write);
    gListedInFrom.clear();
    gDoubles = 0;
    gListings = 0;
    platform::SetStepHook(ListBetweenSteps);
    const std::string from = gDataDir + "/Images/From/";
    MoveImages(vault, {{from + "1001.tmb", "/p/a"}, {from + "1002.tmb", "/p/b"}}, gDataDir + "/Images/To");
    platform::SetStepHook(nullptr);
    EXPECT_GT(gListings, 5);
    EXPECT_EQ(gDoubles, 0);
}

// A change of password cut off at any step, in the change or in the unlock
// that finishes it: at that moment every file reads as it was under the old
// password or the new one; once begun, the next unlock with either password
// finishes it, and then every picture is as it was, under the new password,
// which alone opens the vault.
constexpr const char* kOldPassword = "old secret";
constexpr const char* kNewPassword = "new secret";

int gCounted = 0;

int CountStep(std::string_view) {
    ++gCounted;
    return 0;
}

// A vault with pictures under the old password, in a folder of its own.
struct PasswordChangeScene {
    TempDir dir;
    std::string dataDir = dir / "data";
    std::vector<test::KnownPicture> pictures = test::MakeVaultWithPictures(dataDir, kOldPassword);

    bool Begun() const { return fs::exists(PasswordChangeFilePath(dataDir)); }

    void Change() const {
        VaultSession session(dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        if (!session.ChangePassword(kOldPassword, kNewPassword)) throw Error("the old password was refused");
    }

    // The change, or (finishing) an unlock with password, in a child killed
    // at step n. True when it got through.
    bool Killed(int n, bool finishing, const std::string& password = kOldPassword) const {
        return RunKilledAtStep(n, [&] {
            if (!finishing) return Change();
            VaultSession session(dataDir, kCheapestVerifierHashCost);
            session.Open(Vault::Access::Write);
            if (!session.Unlock(password)) throw Error("the password was refused");
        });
    }

    void ExpectEachFileUnderOneOfTheKeys() const {
        const std::string oldKey = test::KeyOfPassword(kOldPassword),
                          newKey = test::KeyOfPassword(kNewPassword);
        for (const test::KnownPicture& picture : pictures) {
            if (picture.hasThumbnail) {
                EXPECT_TRUE(test::DecryptsTo(picture.thumbnailPath, oldKey, picture.thumbnail) ||
                            test::DecryptsTo(picture.thumbnailPath, newKey, picture.thumbnail))
                    << picture.thumbnailPath;
            }
            EXPECT_TRUE(test::DecryptsTo(picture.recordPath, oldKey, picture.record) ||
                        test::DecryptsTo(picture.recordPath, newKey, picture.record))
                << picture.recordPath;
        }
    }

    // The next program, given password, finishes a change that had begun;
    // otherwise it finds it not begun (every file as it was under the old
    // password, which alone opens the vault) or done.
    void ExpectTheNextUnlockToFinish(const std::string& password) const {
        const bool begun = Begun();
        const std::string oldKey = test::KeyOfPassword(kOldPassword),
                          newKey = test::KeyOfPassword(kNewPassword);
        bool done = false;
        {
            VaultSession session(dataDir, kCheapestVerifierHashCost);
            session.Open(Vault::Access::Write);
            const bool right = session.Unlock(password);
            EXPECT_EQ(session.FinishedCutOffChange(), begun);
            if (begun) {
                ASSERT_TRUE(right);
            } else if (!right) {
                ASSERT_TRUE(session.Unlock(password == kOldPassword ? kNewPassword : kOldPassword));
            }
            done = session.Key().Text() == newKey;
            if (!done) {
                EXPECT_EQ(session.Key().Text(), oldKey);
            }
        }
        test::ExpectAllUnder(pictures, done ? newKey : oldKey);
        const auto stray = test::StrayFiles(dataDir, pictures);
        EXPECT_TRUE(stray.empty()) << stray.front();
        VaultSession next(dataDir, kCheapestVerifierHashCost);
        EXPECT_NE(next.Unlock(kOldPassword), done);
        EXPECT_EQ(next.Unlock(kNewPassword), done);
    }
};

TEST(PasswordChangeCrashTest, KilledAtAnyStepItIsFinishedByTheNextUnlockWithEitherPassword) {
    int midway = 0;
    for (int n = 1; n < 1000; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        const PasswordChangeScene scene;
        const bool finished = scene.Killed(n, false);
        scene.ExpectEachFileUnderOneOfTheKeys();
        midway += scene.Begun();
        scene.ExpectTheNextUnlockToFinish(n % 2 ? kOldPassword : kNewPassword);
        if (::testing::Test::HasFailure() || finished) break;
    }
    EXPECT_GT(midway, 10);
}

TEST(PasswordChangeCrashTest, TheUnlockThatFinishesItMayBeCutOffAsWell) {
    // The change is cut off half-way through its steps (some pairs done,
    // some not), then the unlock that finishes it at each of its steps.
    int steps = 0;
    {
        const PasswordChangeScene counted;
        gCounted = 0;
        platform::SetStepHook(CountStep);
        counted.Change();
        platform::SetStepHook(nullptr);
        steps = gCounted;
    }
    ASSERT_GT(steps, 20);
    for (int n = 1; n < 1000; ++n) {
        SCOPED_TRACE("the unlock killed at step " + std::to_string(n));
        const PasswordChangeScene scene;
        ASSERT_FALSE(scene.Killed(steps / 2, false));
        ASSERT_TRUE(scene.Begun());
        const bool finished = scene.Killed(n, true, n % 2 ? kOldPassword : kNewPassword);
        scene.ExpectEachFileUnderOneOfTheKeys();
        scene.ExpectTheNextUnlockToFinish(n % 2 ? kNewPassword : kOldPassword);
        if (::testing::Test::HasFailure() || finished) break;
    }
}

}  // namespace
}  // namespace qm

namespace qm {
namespace {

// A re-keying cut off at any step, in the re-keying or in the unlock that
// finishes it: at that moment every file reads as it was under the old key
// or the new one; once begun, the next unlock with the password finishes
// it, and then every picture is as it was, under the new recovery key.
struct RekeyScene {
    TempDir dir;
    std::string dataDir = dir / "data";
    std::vector<test::KnownPicture> pictures = test::MakeVaultWithPictures(dataDir, kOldPassword);
    std::string oldKey = test::KeyOfPassword(kOldPassword);

    bool Begun() const { return fs::exists(RekeyFilePath(dataDir)); }

    // The re-keying, or (finishing) an unlock, in a child killed at step n.
    bool Killed(int n, bool finishing) const {
        return RunKilledAtStep(n, [&] {
            VaultSession session(dataDir, kCheapestVerifierHashCost);
            session.Open(Vault::Access::Write);
            const bool right =
                finishing ? session.Unlock(kOldPassword) : !session.Rekey(kOldPassword).empty();
            if (!right) throw Error("the password was refused");
        });
    }

    // The key the pictures go to: from the state file while it is there,
    // from the verifier file once done; empty when not begun.
    std::string NewKey() const {
        if (Begun()) {
            const auto state = ReencryptionState::Read(RekeyFilePath(dataDir));
            const auto keys = state->Keys(kOldPassword, oldKey);
            return keys ? std::string(keys->newKey->Text()) : "no keys in the state file";
        }
        VaultSession session(dataDir, kCheapestVerifierHashCost);
        return session.IsStrong() ? test::KeyOfPassword(session.RecoveryKey(kOldPassword)) : "";
    }

    void ExpectEachFileUnderOneOfTheKeys(const std::string& newKey) const {
        for (const test::KnownPicture& picture : pictures) {
            if (picture.hasThumbnail) {
                EXPECT_TRUE(test::DecryptsTo(picture.thumbnailPath, oldKey, picture.thumbnail) ||
                            test::DecryptsTo(picture.thumbnailPath, newKey, picture.thumbnail))
                    << picture.thumbnailPath;
            }
            EXPECT_TRUE(test::DecryptsTo(picture.recordPath, oldKey, picture.record) ||
                        test::DecryptsTo(picture.recordPath, newKey, picture.record))
                << picture.recordPath;
        }
    }

    void ExpectTheNextUnlockToFinish() const {
        const bool begun = Begun();
        const std::string newKey = NewKey();
        bool done = false;
        {
            VaultSession session(dataDir, kCheapestVerifierHashCost);
            session.Open(Vault::Access::Write);
            ASSERT_TRUE(session.Unlock(kOldPassword));
            EXPECT_EQ(session.FinishedCutOffChange(), begun);
            done = !newKey.empty() && session.Key().Text() == newKey;
            if (!done) {
                EXPECT_EQ(session.Key().Text(), oldKey);
            }
        }
        test::ExpectAllUnder(pictures, done ? newKey : oldKey);
        const auto stray = test::StrayFiles(dataDir, pictures);
        EXPECT_TRUE(stray.empty()) << stray.front();
        VaultSession next(dataDir, kCheapestVerifierHashCost);
        EXPECT_EQ(next.IsStrong(), done);
        EXPECT_TRUE(next.Unlock(kOldPassword));
        EXPECT_EQ(next.Key().Text(), done ? newKey : oldKey);
    }
};

TEST(RekeyCrashTest, KilledAtAnyStepItIsFinishedByTheNextUnlock) {
    int midway = 0;
    for (int n = 1; n < 1000; ++n) {
        SCOPED_TRACE("killed at step " + std::to_string(n));
        const RekeyScene scene;
        const bool finished = scene.Killed(n, false);
        scene.ExpectEachFileUnderOneOfTheKeys(scene.NewKey());
        midway += scene.Begun();
        scene.ExpectTheNextUnlockToFinish();
        if (::testing::Test::HasFailure() || finished) break;
    }
    EXPECT_GT(midway, 10);
}

TEST(RekeyCrashTest, TheUnlockThatFinishesItMayBeCutOffAsWell) {
    int steps = 0;
    {
        const RekeyScene counted;
        gCounted = 0;
        platform::SetStepHook(CountStep);
        VaultSession session(counted.dataDir, kCheapestVerifierHashCost);
        session.Open(Vault::Access::Write);
        ASSERT_FALSE(session.Rekey(kOldPassword).empty());
        platform::SetStepHook(nullptr);
        steps = gCounted;
    }
    ASSERT_GT(steps, 20);
    for (int n = 1; n < 1000; ++n) {
        SCOPED_TRACE("the unlock killed at step " + std::to_string(n));
        const RekeyScene scene;
        ASSERT_FALSE(scene.Killed(steps / 2, false));
        ASSERT_TRUE(scene.Begun());
        const std::string newKey = scene.NewKey();
        const bool finished = scene.Killed(n, true);
        scene.ExpectEachFileUnderOneOfTheKeys(newKey);
        scene.ExpectTheNextUnlockToFinish();
        if (::testing::Test::HasFailure() || finished) break;
    }
}

}  // namespace
}  // namespace qm
