/*
 * Tests the journal that the vault's write operations keep beside the pictures. It first checks
 * the line format of each record kind, and checks that any unknown header, kind or shape marks the
 * whole file as a newer version's. A fixture hooks every platform step to snapshot the journal
 * file, so each test can check the records that moves, deletes, folder changes and imports write
 * before they touch anything. Later tests plant journals by hand (an older format, a newer
 * version's, half-done reordered renames) and check what opening the vault then does. Others check
 * that a failed journal write or folder sync leaves the pictures whole.
 */
#include "vault/journal.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>
#include <unordered_set>

#include "picture_test_support.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/filesystem.h"
#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/import.h"
#include "vault/interrupted_import.h"
#include "vault/picture_ops.h"
#include "vault/recovery.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Only sourcePath tells these pictures apart later, when ListImages reads it back; the size is set
// to 1.
ImageHeader Header(const std::string& source) {
    ImageHeader header;
    header.sourcePath = source;
    header.sourceSize = 1;
    return header;
}

// Takes the kKind constant of whichever alternative the variant holds, so a record sequence can be
// compared as a plain list of kind names.
std::string Kind(const JournalRecord& record) {
    return std::string(std::visit([](const auto& r) { return r.kKind; }, record));
}

// Each kind's line, field by field as the file holds it.
TEST(JournalFormat, EachRecordHasItsLineAndReadsBackFromIt) {
    struct Case {
        JournalRecord record;
        std::string line;
    };
    // Fields are tab-separated, so a tab, percent sign or newline inside a path is written as %09,
    // %25 or %0a in lower case. Trailing empty fields of pair and source lines are left off, as
    // the two shortened lines show.
    const Case cases[] = {
        {ImportRecord{}, "import\n"},
        {MoveRecord{"Images/To"}, "move\tImages/To\n"},
        {DeleteRecord{}, "delete\n"},
        {RemoveFolderRecord{}, "rmdir\n"},
        {MakeFolderRecord{}, "mkdir\n"},
        {FolderRecord{"Images/a\tb%c\nd"}, "folder\tImages/a%09b%25c%0ad\n"},
        {PairRecord{"Images/From", "1001", "1002"}, "pair\tImages/From\t1001\t1002\n"},
        {PairRecord{"Images/From", "1001", ""}, "pair\tImages/From\t1001\n"},
        {SourceRecord{"0a1b", "Images/New", "134000000000000001"},
         "source\t0a1b\tImages/New\t134000000000000001\n"},
        {SourceRecord{"0a1b", "", ""}, "source\t0a1b\n"},
        {DoneRecord{17}, "done\t17\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(EncodeJournalRecord(c.record), c.line);
        // The decoder takes the line without its newline; encoding what it returns must give the
        // same line back, which checks the round trip without comparing records.
        const auto decoded = DecodeJournalRecord(std::string_view(c.line).substr(0, c.line.size() - 1));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(EncodeJournalRecord(*decoded), c.line);
    }
}

TEST(JournalFormat, AnUnknownHeaderKindOrShapeIsANewerVersions) {
    // In order: an unknown version, no header, an unknown kind, a move missing its field, a pair
    // with too few fields, and a done count that is not a number.
    const char* texts[] = {
        "quillmoor-journal 2\nimport\n",
        "some other file\n",
        "quillmoor-journal 1\nimport\nresize\tImages/a\n",
        "quillmoor-journal 1\nmove\n",  // a move without its target
        "quillmoor-journal 1\ndelete\npair\tImages\n",
        "quillmoor-journal 1\nimport\ndone\tmany\n",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const JournalContents contents = ParseJournalText(text);
        // One bad line rejects the file whole; even the valid import line before it is not kept.
        EXPECT_TRUE(contents.fromNewerVersion);
        EXPECT_TRUE(contents.records.empty());
    }
    // A line cut short is not there yet; an empty file held nothing.
    const JournalContents cut = ParseJournalText("quillmoor-journal 1\nimport\nfolder\tImag");
    EXPECT_FALSE(cut.fromNewerVersion);
    ASSERT_EQ(cut.records.size(), 1u);
    EXPECT_FALSE(ParseJournalText("").fromNewerVersion);
}

class JournalTest : public ::testing::Test {
protected:
    // The step hook is process-wide; clearing it here keeps a failed test's hook and snapshots
    // from reaching the next test.
    void TearDown() override {
        platform::SetStepHook(nullptr);
        gJournals.clear();
    }

    // A picture "a" in From, "b" in From, "there" in To.
    void MakePictures() {
        for (const char* name : {"From", "To"}) CreateFolder(vault, root, name);
        test::WritePair(root + "/From", "1001", Header("/p/a"), {'a'});
        test::WritePair(root + "/From", "1002", Header("/p/b"), {'b'});
        test::WritePair(root + "/To", "1001", Header("/p/there"), {'t'});
    }

    std::vector<ItemTag> FromPictures() const {
        return {{root + "/From/1001.tmb", "/p/a"}, {root + "/From/1002.tmb", "/p/b"}};
    }

    // Every journal text an operation wrote, as it stood at each of its steps.
    static std::vector<std::string> gJournals;
    static std::string gJournalPath;

    // Runs at each platform step and stores the journal text only when it differs from the last
    // snapshot, so gJournals holds each distinct state. Returning 0 lets every step go through.
    static int KeepJournal(std::string_view) {
        std::error_code ec;
        if (!fs::exists(gJournalPath, ec)) return 0;
        const std::vector<std::uint8_t> bytes = test::ReadBytes(gJournalPath);
        std::string text(bytes.begin(), bytes.end());
        if (gJournals.empty() || gJournals.back() != text) gJournals.push_back(std::move(text));
        return 0;
    }

    // The records of the journal op wrote, read back as recovery reads them.
    std::vector<JournalRecord> JournalOf(const std::function<void()>& op) {
        // Snapshots from an earlier call are dropped so only this operation's journal is seen.
        gJournals.clear();
        gJournalPath = dir / kJournalFileName;
        platform::SetStepHook(KeepJournal);
        op();
        platform::SetStepHook(nullptr);
        // The journal must be gone once the operation returns, and it must have had one text only:
        // written whole before the first change and never rewritten.
        EXPECT_FALSE(fs::exists(gJournalPath));
        EXPECT_EQ(gJournals.size(), 1u);  // written once, whole
        if (gJournals.empty()) return {};
        const JournalContents contents = ParseJournalText(gJournals.front());
        EXPECT_FALSE(contents.fromNewerVersion);
        return contents.records;
    }

    TempDir dir;
    // The writer keeps the vault's lock for the fixture's life, so tests that reopen it assign a
    // read-only vault first to let the lock go.
    Vault vault = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
    // Journal records name folders relative to dir, so this folder appears in them as "Images".
    std::string root = dir / "Images";
};

std::vector<std::string> JournalTest::gJournals;
std::string JournalTest::gJournalPath;

TEST_F(JournalTest, EveryOperationWritesRecordsThatReadBack) {
    MakePictures();
    {
        const auto records = JournalOf([&] { MoveImages(vault, FromPictures(), root + "/To"); });
        // A move record naming the target comes first, then one pair per picture with its old and
        // new stamp. 1001 is taken in To, so a gets 1002; b's own 1002 is then taken too, so it
        // gets 1003.
        ASSERT_EQ(records.size(), 3u);
        EXPECT_EQ(std::get<MoveRecord>(records[0]).target, "Images/To");
        const auto& first = std::get<PairRecord>(records[1]);
        EXPECT_EQ(first.folder, "Images/From");
        EXPECT_EQ(first.stamp, "1001");
        EXPECT_EQ(first.targetStamp, "1002");  // 1001 is taken in To
        EXPECT_EQ(std::get<PairRecord>(records[2]).targetStamp, "1003");
    }
    {
        // After the move above, a lives in To under stamp 1002.
        const std::vector<ItemTag> moved = {{root + "/To/1002.tmb", "/p/a"}};
        const auto records = JournalOf([&] { DeleteImages(vault, moved); });
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<DeleteRecord>(records[0]));
        EXPECT_EQ(std::get<PairRecord>(records[1]).folder, "Images/To");
        EXPECT_EQ(std::get<PairRecord>(records[1]).stamp, "1002");
    }
    {
        const auto records = JournalOf([&] { CreateFolder(vault, root + "/To", "Inner"); });
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<MakeFolderRecord>(records[0]));
        EXPECT_EQ(std::get<FolderRecord>(records[1]).folder, "Images/To");
    }
    {
        const auto records = JournalOf([&] { DeleteFolder(vault, root + "/To/Inner"); });
        ASSERT_EQ(records.size(), 2u);
        EXPECT_TRUE(std::holds_alternative<RemoveFolderRecord>(records[0]));
        EXPECT_EQ(std::get<FolderRecord>(records[1]).folder, "Images/To/Inner");
    }
    {
        const std::vector<std::string> files = {dir / "one.txt", dir / "two.txt"};
        for (const auto& file : files) test::WriteText(file, "the file " + file);
        // New and New/Deeper do not exist yet, so the import must also record the folders it
        // makes.
        const auto records = JournalOf([&] { ImportImages(vault, key, files, root + "/New/Deeper"); });
        std::vector<std::string> kinds, folders;
        for (const JournalRecord& record : records) {
            kinds.push_back(Kind(record));
            if (const auto* folder = std::get_if<FolderRecord>(&record)) folders.push_back(folder->folder);
        }
        EXPECT_EQ(kinds,
                  (std::vector<std::string>{"import", "folder", "folder", "folder", "source", "source"}));
        // One folder record per level, from the deepest up to Images, all before the source
        // records.
        EXPECT_EQ(folders, (std::vector<std::string>{"Images/New/Deeper", "Images/New", "Images"}));
        // Each source names where its pair went, and it went there.
        for (std::size_t i = 0; i < 2; ++i) {
            const auto& source = std::get<SourceRecord>(records[4 + i]);
            // The digest ties each source file to the folder it went into, under the vault key.
            EXPECT_EQ(source.digest, InterruptedImports::Digest(key, "Images/New/Deeper", files[i]));
            EXPECT_EQ(source.folder, "Images/New/Deeper");
            // The stamp in the record must name a thumbnail the catalogue can read, and that
            // thumbnail must hold this source's path.
            const auto entry = CatalogueReader(key).Entry(root + "/New/Deeper", source.stamp + ".tmb", false);
            ASSERT_TRUE(entry.has_value()) << source.stamp;
            EXPECT_EQ(entry->header.sourcePath, files[i]);
        }
    }
}

TEST_F(JournalTest, AJournalLeftByTheEarlierFormatIsStillFinished) {
    // An import cut off after its first file: the progress lines of the
    // format before stamps were journalled, escapes in capitals.
    fs::create_directories(root + "/N%ew");
    // Pair 5 is whole; 6.tmb below is a thumbnail with no .dat beside it and zeros for content.
    test::WritePair(root + "/N%ew", "5", Header("/p/first"), {'1'});
    test::WriteBytes(root + "/N%ew/6.tmb", std::vector<std::uint8_t>(16, 0));  // half a pair
    test::WriteText(dir / kJournalFileName,
                    "quillmoor-journal 1\nimport\nfolder\tImages/N%25ew\nfolder\tImages\n"
                    "source\tdigest-one\nsource\tdigest-two\ndone\t0\n");
    // The first open releases the fixture's write lock; the write open then finds the journal and
    // finishes it.
    vault = Vault::Open(dir.Path(), Vault::Access::Read);  // lets this test's lock go
    vault = Vault::Open(dir.Path(), Vault::Access::Write);
    EXPECT_EQ(vault.Recovered().operation, "import");
    EXPECT_FALSE(fs::exists(dir / kJournalFileName));
    // The half pair is gone and the whole pair stays.
    EXPECT_EQ(test::FileNames(root + "/N%ew"), (std::vector<std::string>{"5.dat", "5.tmb"}));
    const auto remembered = InterruptedImports(dir.Path()).Load();
    // Only the first source, whose pair reached the disk, is remembered as interrupted.
    EXPECT_TRUE(remembered.contains("digest-one"));
    EXPECT_FALSE(remembered.contains("digest-two"));
}

TEST_F(JournalTest, ANewerVersionsJournalIsKeptAndNothingChangesTheVault) {
    MakePictures();
    const char* texts[] = {"quillmoor-journal 2\nreshuffle\n", "quillmoor-journal 1\nresize\tImages/From\n"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        test::WriteText(dir / kJournalFileName, text);
        vault = Vault::Open(dir.Path(), Vault::Access::Read);  // lets this test's lock go
        // The first open let the previous vault's lock go; this one reads the planted journal.
        vault = Vault::Open(dir.Path(), Vault::Access::Read);
        EXPECT_TRUE(vault.ChangedByNewerVersion());
        // A writer cannot open the vault at all, and the error message tells the user where to
        // finish.
        try {
            Vault::Open(dir.Path(), Vault::Access::Write);
            ADD_FAILURE() << "a writer opened it";
        } catch (const NewerVersionError& e) {
            EXPECT_STREQ(
                e.what(),
                "This vault was being changed by a newer version of Quillmoor; open it there to finish.");
        }
        // Through the read-only vault, each write operation must fail with the newer-version error
        // before it changes anything.
        const std::function<void()> writers[] = {
            [&] { DeleteImages(vault, FromPictures()); },
            [&] { MoveImages(vault, FromPictures(), root + "/To"); },
            [&] { CreateFolder(vault, root, "New"); },
            [&] { DeleteFolder(vault, root + "/From"); },
            [&] { RenameFolder(vault, root + "/From", "Renamed"); },
            [&] { ImportImages(vault, key, {dir / "any.txt"}, root); },
        };
        for (const auto& writer : writers) EXPECT_THROW(writer(), NewerVersionError);
        const auto bytes = test::ReadBytes(dir / kJournalFileName);
        // The planted journal must stay byte for byte, and the pictures and folders must stay as
        // they were.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), text);
        EXPECT_EQ(PairedThumbnailNames(root + "/From").size(), 2u);
        EXPECT_EQ(PairedThumbnailNames(root + "/To").size(), 1u);
        EXPECT_FALSE(fs::exists(root + "/New"));
    }
}

TEST_F(JournalTest, AJournalThatCannotBeWrittenStopsTheOperationBeforeAnyPicture) {
    MakePictures();
    const std::vector<std::string> before = test::FileNames(root + "/From");
    const std::function<void()> writers[] = {
        [&] { DeleteImages(vault, FromPictures()); },
        [&] { MoveImages(vault, FromPictures(), root + "/To"); },
        [&] { DeleteFolder(vault, root + "/From"); },
    };
    for (int error : {ENOSPC, EIO}) {
        for (const auto& writer : writers) {
            // The lambda captures nothing, so the errno it returns reaches it through this static.
            static int failure;
            failure = error;
            // Only the journal's write step fails; the error must come back as a WriteError naming
            // the journal file and this errno's reason.
            platform::SetStepHook([](std::string_view step) { return step == "write" ? failure : 0; });
            try {
                writer();
                ADD_FAILURE() << "no error";
            } catch (const WriteError& e) {
                EXPECT_EQ(e.Path(), dir / kJournalFileName);
                EXPECT_EQ(e.Reason(), platform::SystemReason(error));
            }
            platform::SetStepHook(nullptr);
            // No picture was touched and no partial journal is left behind.
            EXPECT_EQ(test::FileNames(root + "/From"), before);
            EXPECT_FALSE(fs::exists(dir / kJournalFileName));
        }
    }
}

TEST_F(JournalTest, AFailedFolderSyncFailsTheOperationNamingTheFolderAndTheJournalIsFinished) {
    MakePictures();
    // The journal's own sync goes through; the move's first folder sync fails.
    static int syncs;
    syncs = 0;
    platform::SetStepHook(
        [](std::string_view step) { return step == "sync folder" && ++syncs == 2 ? EIO : 0; });
    try {
        MoveImages(vault, FromPictures(), root + "/To");
        ADD_FAILURE() << "no error";
    } catch (const WriteError& e) {
        // Either folder may be synced first, so either path is accepted.
        EXPECT_TRUE(e.Path() == root + "/To" || e.Path() == root + "/From") << e.Path();
        EXPECT_EQ(std::string(e.what()),
                  "Cannot sync the folder \"" + e.Path() + "\". " + platform::SystemReason(EIO));
    }
    platform::SetStepHook(nullptr);
    // The guard finished the move at once, as the next program would have.
    EXPECT_FALSE(fs::exists(dir / kJournalFileName));
    // All three pairs ended in To: 1001 that was there, plus a and b under new stamps.
    EXPECT_TRUE(PairedThumbnailNames(root + "/From").empty());
    EXPECT_EQ(PairedThumbnailNames(root + "/To").size(), 3u);
}

// What a file system that reorders renames may leave after a power cut,
// finished by the next program that opens the vault.
TEST_F(JournalTest, HalfStatesOfReorderedRenamesAreCompleted) {
    MakePictures();
    // An import whose record reached the disk but not its thumbnail.
    test::WritePair(root + "/To", "2001", Header("/p/imported"), {'i'});
    // The import's .dat is on disk with no thumbnail beside it.
    fs::remove(root + "/To/2001.tmb");
    // A move whose record reached the target but not its thumbnail.
    fs::rename(root + "/From/1001.dat", root + "/To/1002.dat");
    // Begin writes the journal as an operation would before its first step. Source d2's stamp 2002
    // never got a file.
    Journal(dir.Path()).Begin({ImportRecord{}, FolderRecord{"Images/To"},
                              SourceRecord{"d1", "Images/To", "2001"},
                              SourceRecord{"d2", "Images/To", "2002"}});
    vault = Vault::Open(dir.Path(), Vault::Access::Read);  // lets this test's lock go
    // A temporary open runs recovery and lets its lock go at once.
    Vault::Open(dir.Path(), Vault::Access::Read);
    EXPECT_EQ(fs::file_size(root + "/To/2001.tmb"), 16u);  // an empty thumbnail: listed again
    // Only d1, whose data reached the disk, is remembered; d2 left nothing and is dropped.
    EXPECT_EQ(InterruptedImports(dir.Path()).Load(), (std::unordered_set<std::string>{"d1"}));

    // Recovery finishes the move: From/1001.tmb joins its data as To/1002.tmb, and b stays in
    // From.
    Journal(dir.Path()).Begin({MoveRecord{"Images/To"}, PairRecord{"Images/From", "1001", "1002"}});
    Vault::Open(dir.Path(), Vault::Access::Read);
    EXPECT_EQ(test::FileNames(root + "/From"), (std::vector<std::string>{"1002.dat", "1002.tmb"}));
    EXPECT_EQ(test::FileNames(root + "/To"), (std::vector<std::string>{"1001.dat", "1001.tmb", "1002.dat",
                                                                       "1002.tmb", "2001.dat", "2001.tmb"}));
    std::set<std::string> sources;
    for (const auto& entry : ListImages(key, root + "/To")) sources.insert(entry.header.sourcePath);
    // Each pair in To reads back with its own source, so a's data and thumbnail ended up together.
    EXPECT_EQ(sources, (std::set<std::string>{"/p/there", "/p/a", "/p/imported"}));
}

}  // namespace
}  // namespace qm
