/*
 * Tests importing files and folders into the vault. Each picture becomes a pair of files in the
 * destination, a thumbnail and an encrypted record, both named by one time stamp. The thumbnail
 * appears first, and stamps follow the order of the input list. The record decrypts to a
 * fixed-size header followed by the file's bytes unchanged. The tests cover progress and
 * cancelling, files that fail or are not pictures, a stopped or stepped-back clock, and a full
 * disk injected through the step hook. They also cover records encrypted in groups with some held
 * for later, and folder import rebuilding the source folders.
 */
#include "vault/import.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include "picture_test_support.h"
#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/fault_injection.h"
#include "platform/system_time.h"
#include "vault/catalogue.h"
#include "vault/picture_ops.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

using test::TempDir;

// The names that appear in a folder, in the order they appear, read from the
// kernel's file events; temporary names (beginning with ".") are left out.
class FolderWatch {
public:
    // The descriptor is non-blocking, so Appeared stops reading as soon as no more events are
    // queued instead of waiting for one.
    explicit FolderWatch(const std::string& folder) {
        fd_ = inotify_init1(IN_NONBLOCK);
        inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
    }
    ~FolderWatch() { ::close(fd_); }

    // Drains every queued event. A name can be reported both when it is moved in and when it is
    // closed after writing, so only its first report is kept, which keeps the order of first
    // appearance.
    std::vector<std::string> Appeared() {
        std::vector<std::string> names;
        alignas(inotify_event) char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                std::string name = event->len ? event->name : "";
                if (!name.empty() && name.front() != '.' &&
                    std::find(names.begin(), names.end(), name) == names.end()) {
                    names.push_back(name);
                }
                // Each event is followed by its name field of len bytes, so the next event starts
                // right after that.
                p += sizeof(inotify_event) + event->len;
            }
        }
        return names;
    }

private:
    int fd_;
};

std::string Stamp(std::int64_t t) {
    return std::to_string(t);
}

// opened is built from dir.Path(), so dir must stay declared before it.
class ImportTest : public ::testing::Test {
protected:
    TempDir dir;
    Vault opened = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
    std::string vault = dir / "Images";
};

TEST_F(ImportTest, ThreeFilesGiveThreePairsWithConsecutiveStampsThumbnailFirst) {
    std::vector<std::string> files;
    for (const char* name : {"c.jpg", "a.jpg", "b.png"}) {
        files.push_back(dir / ("src/" + std::string(name)));
        test::MakePicture(files.back(), 40, 30);
    }
    std::filesystem::create_directories(vault);
    FolderWatch watch(vault);
    const std::int64_t before = platform::SystemTime100ns();
    const OperationResult result = ImportImages(opened, key, files, vault);
    const std::int64_t after = platform::SystemTime100ns();
    EXPECT_EQ(result.done, 3u);
    EXPECT_FALSE(result.cancelled);

    const auto appeared = watch.Appeared();
    // Six events means one thumbnail and one record per file. The first name gives the stamp t,
    // which must lie between the clock readings taken before and after the import.
    ASSERT_EQ(appeared.size(), 6u);
    const std::int64_t t = std::stoll(appeared[0]);
    EXPECT_GE(t, before);
    EXPECT_LE(t, after);
    const std::vector<std::string> expected = {Stamp(t) + ".tmb",     Stamp(t) + ".dat",
                                               Stamp(t + 1) + ".tmb", Stamp(t + 1) + ".dat",
                                               Stamp(t + 2) + ".tmb", Stamp(t + 2) + ".dat"};
    EXPECT_EQ(appeared, expected);
    EXPECT_EQ(test::FileNames(vault).size(), 6u);

    // Stamps follow the order of the list, not of the names.
    for (int i = 0; i < 3; ++i) {
        const std::string record = vault + "/" + Stamp(t + i) + ".dat";
        EXPECT_EQ(test::DecryptedHeader(record).sourcePath, files[static_cast<std::size_t>(i)]);
    }
}

TEST_F(ImportTest, HeaderHoldsThePictureSizeAndTheThumbnailIsOneHundredHigh) {
    struct Case {
        const char* name;
        int width, height;
        int thumbWidth, thumbHeight;
    };
    // The thumbnail is always 100 high, with the width scaled and rounded. 4000x3000 gives 133.3,
    // which rounds to 133, and 1920x1080 gives 177.8, which rounds to 178. Small pictures are
    // scaled up (50x50 becomes 100x100), and 100x10000 would give 0.01 but is expected at width 1.
    const Case cases[] = {
        {"big.jpg", 4000, 3000, 133, 100},     {"tall.jpg", 3000, 4000, 75, 100},
        {"wide.png", 1920, 1080, 178, 100},    {"small.png", 50, 50, 100, 100},
        {"strip.png", 10000, 100, 10000, 100}, {"pole.png", 100, 10000, 1, 100},
    };
    for (const auto& c : cases) {
        const std::string file = dir / ("src/" + std::string(c.name));
        test::MakePicture(file, c.width, c.height);
        // Each case goes into its own folder so that ListImages sees exactly one entry.
        const std::string folder = vault + "/" + c.name;
        ImportImages(opened, key, {file}, folder);
        const auto entries = ListImages(key, folder);
        ASSERT_EQ(entries.size(), 1u) << c.name;
        EXPECT_EQ(entries[0].header.pictureWidth, static_cast<std::uint32_t>(c.width)) << c.name;
        EXPECT_EQ(entries[0].header.pictureHeight, static_cast<std::uint32_t>(c.height)) << c.name;
        EXPECT_EQ(entries[0].header.sourceSize, std::filesystem::file_size(file)) << c.name;
        const auto size = test::JpegSize(entries[0].thumbnail);
        ASSERT_TRUE(size.has_value()) << c.name;
        EXPECT_EQ(size->first, c.thumbWidth) << c.name;
        EXPECT_EQ(size->second, c.thumbHeight) << c.name;
    }
}

TEST_F(ImportTest, RecordIsTheHeaderFollowedByTheFileUnchanged) {
    std::vector<std::uint8_t> bytes(50000);
    // The bytes are not a picture, so the header keeps 0 for width and height.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 31 >> 3);
    const std::string file = dir / "src/blob.png";
    test::WriteBytes(file, bytes);
    ImportImages(opened, key, {file}, vault);

    const auto names = test::FileNames(vault);
    ASSERT_EQ(names.size(), 2u);
    const std::string record = vault + "/" + names[0];
    ImageHeader expected;
    expected.sourcePath = file;
    expected.sourceSize = 50000;  // not a picture: 0 x 0
    const auto header = EncodeImageHeader(expected);
    std::vector<std::uint8_t> plain(header.begin(), header.end());
    plain.insert(plain.end(), bytes.begin(), bytes.end());
    const auto decrypted = test::Decrypted(record);
    ASSERT_EQ(decrypted.size(), plain.size());
    // Offsets 0..260 hold the path and its zero, 264.. the numbers; the rest
    // of the path field is not significant.
    EXPECT_TRUE(std::equal(plain.begin() + 264, plain.end(), decrypted.begin() + 264));
    EXPECT_EQ(test::DecryptedHeader(record).sourcePath, file);
    // The record is 16 bytes longer than its decrypted content of 276 header bytes plus the file.
    // Here that is 16 + 276 + 50000 = 50292.
    EXPECT_EQ(std::filesystem::file_size(record), 16 + 276 + bytes.size());
}

TEST_F(ImportTest, TextFileNamedJpgImportsAtZeroByZeroAndExportsUnchanged) {
    const std::string file = dir / "src/note.jpg";
    test::WriteText(file, "not a picture at all\n");
    ImportImages(opened, key, {file}, vault);

    const auto entries = ListImages(key, vault);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].BottomText(), "0x0");
    EXPECT_EQ(entries[0].TopText(), "note.jpg");
    EXPECT_TRUE(entries[0].thumbnail.empty());
    // With no thumbnail to make, the thumbnail file still holds 16 bytes.
    EXPECT_EQ(std::filesystem::file_size(entries[0].tag.thumbnailPath), 16u);

    std::filesystem::create_directories(dir / "out");
    ExportImages(key, {entries[0].tag}, dir / "out");
    EXPECT_EQ(test::ReadBytes(dir / "out/note.jpg"), test::ReadBytes(file));
}

TEST_F(ImportTest, EmptyFileGivesA292ByteRecordThatListsAndExports) {
    const std::string file = dir / "src/empty.gif";
    test::WriteText(file, "");
    ImportImages(opened, key, {file}, vault);

    const auto entries = ListImages(key, vault);
    ASSERT_EQ(entries.size(), 1u);
    // 292 = 16 + 276: the decrypted record is the header alone, because the file adds no bytes.
    EXPECT_EQ(std::filesystem::file_size(entries[0].tag.RecordPath()), 292u);
    EXPECT_EQ(test::Decrypted(entries[0].tag.RecordPath()).size(), 276u);
    EXPECT_EQ(entries[0].TopText(), "empty.gif");
    EXPECT_EQ(entries[0].BottomText(), "0x0");

    std::filesystem::create_directories(dir / "out");
    ExportImages(key, {entries[0].tag}, dir / "out");
    EXPECT_TRUE(std::filesystem::exists(dir / "out/empty.gif"));
    EXPECT_EQ(std::filesystem::file_size(dir / "out/empty.gif"), 0u);
}

TEST_F(ImportTest, FilesThatCannotBeReadAreReportedAndTheRestImported) {
    const std::string first = dir / "src/a.jpg";
    const std::string last = dir / "src/c.jpg";
    test::MakePicture(first, 20, 20);
    test::MakePicture(last, 20, 20);
    std::filesystem::create_directories(dir / "src/folder.jpg");
    const std::string fifo = dir / "src/fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // nothing ever writes to it: it must not be waited on
    struct Case {
        std::string file;
        const char* reason;
    };
    // Each bad file sits between two good pictures and is imported into its own folder. The
    // expected reasons are the system's error texts, except for the FIFO, which gets its own text.
    for (const Case& bad :
         {Case{dir / "src/missing.jpg", "No such file or directory"},
          Case{dir / "src/folder.jpg", "Is a directory"}, Case{fifo, "A FIFO, not a regular file"}}) {
        const std::string folder = vault + "/" + std::filesystem::path(bad.file).filename().string();
        const OperationResult result = ImportImages(opened, key, {first, bad.file, last}, folder);
        EXPECT_EQ(result.done, 2u) << bad.file;
        ASSERT_EQ(result.failures.size(), 1u) << bad.file;
        EXPECT_EQ(result.failures[0].path, bad.file);
        EXPECT_EQ(result.failures[0].reason, bad.reason);
        // The two pictures around it, and nothing at all for it.
        const auto entries = ListImages(key, folder);
        ASSERT_EQ(entries.size(), 2u) << bad.file;
        EXPECT_EQ(entries[0].header.sourcePath, first);
        EXPECT_EQ(entries[1].header.sourcePath, last);
        // Four files make two pairs; the failed file leaves neither a thumbnail nor a record.
        EXPECT_EQ(test::FileNames(folder).size(), 4u);
    }
}

TEST_F(ImportTest, AFileThatIsNoPictureIsImportedWithAWarning) {
    const std::string note = dir / "src/note.jpg";
    test::WriteText(note, "not a picture at all\n");
    // A file that is not a picture is still imported; it is reported under warnings, not failures.
    const OperationResult result = ImportImages(opened, key, {note}, vault);
    EXPECT_EQ(result.done, 1u);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.warnings.size(), 1u);
    EXPECT_EQ(result.warnings[0].path, note);
}

TEST_F(ImportTest, AStandingClockNeverMakesOneImportReplaceAnother) {
    // Two imports that read the same time: the second moves on to free stamps;
    // a clock stepped back takes a stamp that is free.
    static std::int64_t now = 134000000000000000;
    // now is static so the captureless lambda can read it.
    platform::SetSystemTimeSource([] { return now; });
    std::vector<std::string> files;
    for (int i = 0; i < 4; ++i) {
        files.push_back(dir / ("src/" + std::to_string(i) + ".txt"));
        test::WriteText(files.back(), "picture " + std::to_string(i));
    }
    ImportImages(opened, key, {files[0], files[1]}, vault);
    ImportImages(opened, key, {files[2], files[3]}, vault);
    --now;  // and a clock that steps back
    // Duplicates are allowed here so that files[0] is imported a second time.
    ImportImages(opened, key, {files[0]}, vault, {}, {.allowDuplicates = true});
    platform::SetSystemTimeSource(nullptr);

    const auto entries = ListImages(key, vault);
    ASSERT_EQ(entries.size(), 5u);
    std::vector<std::string> sources;
    for (const auto& entry : entries) sources.push_back(entry.header.sourcePath);
    // Trace: the first import takes ...000 and ...001. The second reads the same time and moves on
    // to ...002 and ...003. The clock then steps back to ...999, a free stamp, so files[0] lands
    // first in the listing, before its earlier copy.
    EXPECT_EQ(sources, (std::vector<std::string>{files[0], files[0], files[1], files[2], files[3]}));
    EXPECT_EQ(test::FileNames(vault),
              (std::vector<std::string>{"133999999999999999.dat", "133999999999999999.tmb",
                                        "134000000000000000.dat", "134000000000000000.tmb",
                                        "134000000000000001.dat", "134000000000000001.tmb",
                                        "134000000000000002.dat", "134000000000000002.tmb",
                                        "134000000000000003.dat", "134000000000000003.tmb"}));
}

TEST_F(ImportTest, AFullDiskStopsTheImportNamingTheFileAndLeavesNothingOfThePictureInHand) {
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        files.push_back(dir / ("src/" + std::to_string(i) + ".txt"));
        test::WriteText(files.back(), std::string(100, 'a' + i));
    }
    // The disk is full from the second picture on.
    static bool full = false;
    // Reset because the static keeps its value from any earlier run of this test.
    full = false;
    // From the moment full is set, every "write" step fails with ENOSPC.
    platform::SetStepHook([](std::string_view step) { return step == "write" && full ? ENOSPC : 0; });
    try {
        ImportImages(opened, key, files, vault, [](std::size_t done, std::size_t) {
            // Sets full once the first picture is done, so the second picture's first write fails.
            // That write is the thumbnail, which the error message must name.
            full = done == 1;
            return true;
        });
        // The hook is cleared on both paths so it cannot reach other tests.
        platform::SetStepHook(nullptr);
        FAIL() << "no error";
    } catch (const WriteError& e) {
        platform::SetStepHook(nullptr);
        EXPECT_NE(std::string(e.what()).find(".tmb\". No space left on device"), std::string::npos)
            << e.what();
    }
    const auto entries = ListImages(key, vault);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].header.sourcePath, files[0]);
    // Only the first picture's pair remains, and no journal file is left in the data folder.
    EXPECT_EQ(test::FileNames(vault).size(), 2u);  // no half pair, no temporary file
    EXPECT_FALSE(std::filesystem::exists(dir / "quillmoor.journal"));
}

TEST_F(ImportTest, AFullDiskAtAnyPictureKeepsThoseBeforeAndNothingOfItsOwn) {
    // Records are encrypted two at a time, the second held until its turn:
    // whichever picture meets the full disk, it leaves nothing behind.
    std::vector<std::string> files;
    for (int i = 0; i < 5; ++i) {
        files.push_back(dir / ("src/" + std::to_string(i) + ".txt"));
        test::WriteText(files.back(), std::string(3000 + i, static_cast<char>('a' + i)));
    }
    static std::size_t fullFrom = 0;
    static bool full = false;
    for (std::size_t k = 1; k < files.size(); ++k) {
        const std::string folder = vault + "/full" + std::to_string(k);
        // The disk fills once k pictures are done, for k from 1 to 4. Exactly those k pairs must
        // remain, whichever picture met the full disk.
        fullFrom = k;
        full = false;
        platform::SetStepHook([](std::string_view step) { return step == "write" && full ? ENOSPC : 0; });
        EXPECT_THROW(ImportImages(opened, key, files, folder,
                                  [](std::size_t done, std::size_t) {
                                      full = done >= fullFrom;
                                      return true;
                                  }),
                     WriteError)
            << k;
        platform::SetStepHook(nullptr);
        const auto entries = ListImages(key, folder);
        ASSERT_EQ(entries.size(), k);
        for (std::size_t i = 0; i < k; ++i) EXPECT_EQ(entries[i].header.sourcePath, files[i]) << k;
        EXPECT_EQ(test::FileNames(folder).size(), 2 * k) << "no half pair, no temporary file";
    }
}

TEST_F(ImportTest, EveryRecordIsItsHeaderAndFileWhetherEncryptedAloneOrWithTheFollowing) {
    // One to five files, and nine: a group of four records encrypted together
    // (the first written, the others held for their turns), shorter groups at
    // the end, and one alone; files that do not decode among those held.
    std::vector<std::string> files;
    std::vector<std::vector<std::uint8_t>> contents;
    // Files 1, 3, 6 and 7 are not pictures; they are written as patterned bytes under a .jpg name.
    const auto isPicture = [](std::size_t i) { return i != 1 && i != 3 && i != 6 && i != 7; };
    for (std::size_t i = 0; i < 9; ++i) {
        files.push_back(dir / ("src/" + std::to_string(i) + (isPicture(i) ? ".png" : ".jpg")));
        if (isPicture(i)) {
            test::MakePicture(files.back(), 40 + static_cast<int>(i), 30);
        } else {
            std::vector<std::uint8_t> bytes(20000 + 7 * i);
            for (std::size_t b = 0; b < bytes.size(); ++b) bytes[b] = static_cast<std::uint8_t>(b * 13 + i);
            test::WriteBytes(files.back(), bytes);
        }
        contents.push_back(test::ReadBytes(files.back()));
    }
    // SCOPED_TRACE labels every failure inside this iteration with the number of files imported.
    for (std::size_t n : {1u, 2u, 3u, 4u, 5u, 9u}) {
        SCOPED_TRACE(std::to_string(n) + " files");
        const std::string folder = vault + "/n" + std::to_string(n);
        const std::vector<std::string> some(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(n));
        const OperationResult result = ImportImages(opened, key, some, folder);
        EXPECT_EQ(result.done, n);
        std::vector<std::string> warned, notPictures;
        for (const auto& warning : result.warnings) warned.push_back(warning.path);
        for (std::size_t i = 0; i < n; ++i) {
            if (!isPicture(i)) notPictures.push_back(files[i]);
        }
        // The warnings must name exactly the non-picture files, in input order.
        EXPECT_EQ(warned, notPictures);

        const auto entries = ListImages(key, folder);
        ASSERT_EQ(entries.size(), n);
        EXPECT_EQ(test::FileNames(folder).size(), 2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto plain = test::Decrypted(entries[i].tag.RecordPath());
            // Each decrypted record must be the header plus that file's bytes. Its width is 40 + i
            // for a picture and 0 otherwise.
            ASSERT_EQ(plain.size(), kImageHeaderSize + contents[i].size()) << i;
            EXPECT_TRUE(std::equal(contents[i].begin(), contents[i].end(), plain.begin() + kImageHeaderSize))
                << i;
            const ImageHeader header = DecodeImageHeader(plain.data(), kImageHeaderSize);
            EXPECT_EQ(header.sourcePath, files[i]);
            EXPECT_EQ(header.sourceSize, contents[i].size());
            EXPECT_EQ(header.pictureWidth, isPicture(i) ? 40 + i : 0u) << i;
            EXPECT_EQ(entries[i].thumbnail.empty(), !isPicture(i)) << i;
        }
    }
}

TEST_F(ImportTest, AFileOfAGroupThatCannotBeOpenedFailsAloneAndTheOthersImport) {
    // A regular file that even root cannot open for reading: a write-only
    // attribute of the kernel's. It passes for a file to carry, and only
    // opening it fails, when the group's records are about to be encrypted.
    const std::string unopenable = "/sys/bus/cpu/uevent";
    struct stat st {};
    // The test is skipped unless the file exists as a regular file that cannot be opened for
    // reading.
    if (::stat(unopenable.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        GTEST_SKIP() << "no write-only kernel attribute here";
    if (const int fd = ::open(unopenable.c_str(), O_RDONLY); fd >= 0) {
        ::close(fd);
        GTEST_SKIP() << unopenable << " can be opened here";
    }
    // The third of a group of four, and a group after it.
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        // Index 2 is the unopenable file; the others are pictures 20 + i pixels wide.
        files.push_back(i == 2 ? unopenable : dir / ("src/" + std::to_string(i) + ".png"));
        if (i != 2) test::MakePicture(files.back(), 20 + i, 20);
    }
    const OperationResult result = ImportImages(opened, key, files, vault);
    EXPECT_EQ(result.done, 5u);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].path, unopenable);
    EXPECT_EQ(result.failures[0].reason, "Permission denied");
    const auto entries = ListImages(key, vault);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_EQ(test::FileNames(vault).size(), 10u);
    // The unopenable file leaves no entry, so entry k belongs to these file indices.
    const std::size_t imported[] = {0, 1, 3, 4, 5};
    for (std::size_t k = 0; k < 5; ++k) {
        const std::size_t i = imported[k];
        const auto plain = test::Decrypted(entries[k].tag.RecordPath());
        const auto content = test::ReadBytes(files[i]);
        ASSERT_EQ(plain.size(), kImageHeaderSize + content.size()) << i;
        EXPECT_TRUE(std::equal(content.begin(), content.end(), plain.begin() + kImageHeaderSize)) << i;
        EXPECT_EQ(entries[k].header.sourcePath, files[i]);
        EXPECT_EQ(entries[k].header.pictureWidth, 20 + i);
        EXPECT_FALSE(entries[k].thumbnail.empty()) << i;
    }
}

TEST_F(ImportTest, CancellingAtAPictureEncryptedAheadLeavesNothingOfIt) {
    // A group of four and one of two: cancelled at each picture held for its
    // turn, and at the start of the second group.
    std::vector<std::string> files;
    for (int i = 0; i < 6; ++i) {
        files.push_back(dir / ("src/" + std::to_string(i) + ".txt"));
        test::WriteText(files.back(), "picture " + std::to_string(i));
    }
    for (std::size_t stopAt : {1u, 2u, 3u, 4u, 5u}) {
        const std::string folder = vault + "/stop" + std::to_string(stopAt);
        // The callback returns false once done reaches stopAt, so exactly stopAt pictures are
        // kept. The last one listed must be files[stopAt - 1].
        const auto result = ImportImages(opened, key, files, folder,
                                         [&](std::size_t done, std::size_t) { return done < stopAt; });
        EXPECT_TRUE(result.cancelled);
        EXPECT_EQ(result.done, stopAt);
        EXPECT_EQ(test::FileNames(folder).size(), 2 * stopAt);
        EXPECT_EQ(ListImages(key, folder).back().header.sourcePath, files[stopAt - 1]);
    }
}

TEST_F(ImportTest, CreatesTheDestinationHiddenWithItsParents) {
    const std::string file = dir / "src/a.png";
    test::MakePicture(file, 10, 10);
    const std::string folder = vault + "/Trips/2019";
    ImportImages(opened, key, {file}, folder);
    // Trips and 2019 did not exist beforehand; both are created, and the destination is marked
    // hidden.
    EXPECT_TRUE(platform::GetAttributes(folder) & platform::kAttrHidden);
    EXPECT_EQ(test::FileNames(folder).size(), 2u);
}

TEST_F(ImportTest, ProgressCountsPicturesAndCancellingKeepsWhatWasDone) {
    std::vector<std::string> files;
    for (const char* name : {"1.png", "2.png", "3.png"}) {
        files.push_back(dir / ("src/" + std::string(name)));
        test::MakePicture(files.back(), 10, 10);
    }
    std::vector<std::pair<std::size_t, std::size_t>> calls;
    const auto all = ImportImages(opened, key, files, vault + "/all", [&](std::size_t d, std::size_t t) {
        calls.emplace_back(d, t);
        return true;
    });
    EXPECT_EQ(all.done, 3u);
    // Progress is reported before each picture and once after the last, always with the total of
    // 3.
    const std::vector<std::pair<std::size_t, std::size_t>> expected = {{0, 3}, {1, 3}, {2, 3}, {3, 3}};
    EXPECT_EQ(calls, expected);

    const auto some = ImportImages(opened, key, files, vault + "/some",
                                   [](std::size_t done, std::size_t) { return done < 2; });
    EXPECT_TRUE(some.cancelled);
    EXPECT_EQ(some.done, 2u);
    EXPECT_EQ(test::FileNames(vault + "/some").size(), 4u);
}

TEST_F(ImportTest, FolderImportRecreatesTheFoldersThatLeadToPictures) {
    const std::string photos = dir / "Photos";
    test::MakePicture(photos + "/b.jpg", 12, 12);
    test::MakePicture(photos + "/2019/Summer/a.jpg", 12, 12);
    test::WriteText(photos + "/2019/notes.txt", "x");
    test::WriteText(photos + "/Empty/readme.txt", "x");
    std::filesystem::create_directories(vault);

    const std::int64_t before = platform::SystemTime100ns();
    const auto result = ImportFolder(opened, key, photos, vault);
    EXPECT_EQ(result.done, 2u);

    // Photos becomes the first level under the vault, and 2019 holds only Summer. Empty held no
    // pictures and is not created.
    EXPECT_EQ(test::FileNames(vault), std::vector<std::string>{"Photos"});
    EXPECT_EQ(test::FileNames(vault + "/Photos/2019"), std::vector<std::string>{"Summer"});
    EXPECT_FALSE(std::filesystem::exists(vault + "/Photos/Empty"));
    for (const char* level : {"/Photos", "/Photos/2019", "/Photos/2019/Summer"}) {
        EXPECT_TRUE(platform::GetAttributes(vault + level) & platform::kAttrHidden) << level;
    }

    // List order: 2019/Summer/a.jpg comes before b.jpg, so it has the first stamp.
    const auto summer = ListImages(key, vault + "/Photos/2019/Summer");
    const auto top = ListImages(key, vault + "/Photos");
    ASSERT_EQ(summer.size(), 1u);
    ASSERT_EQ(top.size(), 1u);
    const auto stampOf = [](const CatalogueEntry& e) {
        return std::stoll(std::filesystem::path(e.tag.thumbnailPath).stem().string());
    };
    EXPECT_GE(stampOf(summer[0]), before);
    // In listing order 2019 comes before b.jpg, so a.jpg gets the first stamp and b.jpg the next
    // one.
    EXPECT_EQ(stampOf(top[0]), stampOf(summer[0]) + 1);
    EXPECT_EQ(summer[0].header.sourcePath, photos + "/2019/Summer/a.jpg");

    // The same folder again, its duplicates allowed: the same vault folders,
    // new stamps beside the old.
    ImportFolder(opened, key, photos, vault, {}, {.allowDuplicates = true});
    // A second import into the same vault folders adds a new pair beside each old one.
    EXPECT_EQ(ListImages(key, vault + "/Photos").size(), 2u);
    EXPECT_EQ(ListImages(key, vault + "/Photos/2019/Summer").size(), 2u);
}

TEST_F(ImportTest, FolderImportWithoutPicturesCreatesNothing) {
    test::WriteText(dir / "Docs/a.txt", "x");
    // .hidden.jpg has a dot name, so it is skipped; with no pictures found, the total is 0 and no
    // folder is made.
    test::WriteText(dir / "Docs/sub/.hidden.jpg", "x");
    std::filesystem::create_directories(vault);
    const auto result = ImportFolder(opened, key, dir / "Docs", vault);
    EXPECT_EQ(result.total, 0u);
    EXPECT_TRUE(test::FileNames(vault).empty());
}

}  // namespace
}  // namespace qm
