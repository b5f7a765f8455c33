/*
 * Tests the settings file. ReadSettings takes an INI-style file with [Screen], [Thumbs], [Browse]
 * and [Security] sections, and each key that is missing or malformed falls back to its default.
 * WriteSettings rewrites the file in place: it keeps comments and unknown keys and sections,
 * updates known keys where they stand, appends missing ones, and writes LF line ends. It leaves
 * the Security keys as the file had them. A failed write throws an Error that names the path and
 * the system's reason, and the file is left as it was.
 */
#include "vault/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "../platform/file_helpers.h"
#include "platform/errors.h"

namespace qm {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

TEST(SettingsInteger, DecimalOrHexAnythingElseIsMissing) {
    struct Case {
        std::string text;
        std::optional<std::int32_t> value;
    };
    // Decimal takes an optional sign. Hex takes a 0x, 0X or $ prefix, no sign and any number of
    // leading zeros, and is read as a 32-bit pattern, so 0xFFFFFFFF is -1. Whitespace, stray
    // characters and anything beyond 32 bits give no value.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"+42", 42},
        {"-1", -1},
        {"007", 7},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"0x20", 32},
        {"0X20", 32},
        {"$20", 32},
        {"$ff", 255},
        {"0xFFFFFFFF", -1},  // 32 bits, two's complement
        {"0x80000000", INT_MIN},
        {"0x0000000020", 32},
        {"2147483648", std::nullopt},
        {"-2147483649", std::nullopt},
        {"0x100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+", std::nullopt},
        {"0x", std::nullopt},
        {"$", std::nullopt},
        {"12a", std::nullopt},
        {"1.5", std::nullopt},
        {" 12", std::nullopt},
        {"-0x10", std::nullopt},
        {"0x-1", std::nullopt},
        {"0xg", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseSettingsInteger(c.text), c.value) << '"' << c.text << '"';
    }
}

TEST(SettingsFile, MissingFileGivesTheDefaults) {
    TempDir temp;
    Settings s = ReadSettings(temp / "quillmoor.ini");
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(s.top, -1);
    EXPECT_EQ(s.width, -1);
    EXPECT_EQ(s.height, -1);
    EXPECT_EQ(s.splitter, 160);
    EXPECT_EQ(s.thumbSize, 1);
    EXPECT_EQ(s.verifierPhrase, "amber lattice quiet river");
    EXPECT_FALSE(s.classicVerifier);
    EXPECT_EQ(s.autoLockMinutes, 10);
}

TEST(SettingsFile, ReadsEachKeyOnItsOwn) {
    TempDir temp;
    // Lines end in CRLF and a ";" line is a comment. Each key is parsed on its own, so the bad
    // Height falls back alone while the other keys are used.
    WriteFile(temp / "quillmoor.ini",
              "; a user's note\r\n"
              "[Screen]\r\n"
              "Left=-1\r\n"
              "Top=50\r\n"
              "Width=0x20\r\n"
              "Height=tall\r\n"
              "\r\n"
              "[Thumbs]\r\n"
              "Size=7\r\n");
    Settings s = ReadSettings(temp / "quillmoor.ini");
    EXPECT_EQ(s.left, -1);
    EXPECT_EQ(s.top, 50);
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.height, -1);     // not an integer: the default
    EXPECT_EQ(s.splitter, 160);  // missing: the default
    EXPECT_EQ(s.thumbSize, 7);   // passed on; applying it ignores it
}

TEST(SettingsFile, NamesMatchInAnyCaseAndValuesAreTrimmed) {
    TempDir temp;
    // The Left under [Other] must be ignored. Inside [screen], names match in any case, spaces
    // around key and value are trimmed, and $C8 is 200.
    WriteFile(temp / "quillmoor.ini",
              "[Other]\nLeft=999\n"
              "[screen]\n  left = 10 \nSPLITTER=$C8\nLeft=20\n"
              "[security]\nverifierphrase = other quiet words \n");
    Settings s = ReadSettings(temp / "quillmoor.ini");
    EXPECT_EQ(s.left, 10);  // the first of the section, not another section's
    EXPECT_EQ(s.splitter, 200);
    EXPECT_EQ(s.verifierPhrase, "other quiet words");
}

TEST(SettingsFile, EmptyVerifierPhraseGivesTheDefault) {
    TempDir temp;
    WriteFile(temp / "quillmoor.ini", "[Security]\nVerifierPhrase=\n");
    EXPECT_EQ(ReadSettings(temp / "quillmoor.ini").verifierPhrase, kDefaultVerifierPhrase);
}

TEST(SettingsFile, SecurityKeysClassicVerifierAndAutoLock) {
    struct Case {
        std::string security;
        bool classic;
        int autoLock;
    };
    // Each file starts with ClassicVerifier=1 under [Screen], which must not count: these keys are
    // read only from [Security]. A negative lock time falls back to 10 minutes, and a large one is
    // held to 1440.
    const Case cases[] = {
        {"", false, 10},
        {"ClassicVerifier=1\nAutoLockMinutes=0\n", true, 0},  // 0: never
        {"classicverifier = 0\nautolockminutes = 25\n", false, 25},
        {"ClassicVerifier=$1\nAutoLockMinutes=0x1E\n", true, 30},
        {"ClassicVerifier=yes\nAutoLockMinutes=soon\n", false, 10},  // malformed: the defaults
        {"AutoLockMinutes=-5\n", false, 10},
        {"AutoLockMinutes=100000\n", false, 1440},  // at most a day
    };
    for (const Case& c : cases) {
        TempDir temp;
        WriteFile(temp / "quillmoor.ini", "[Screen]\nClassicVerifier=1\n[Security]\n" + c.security);
        const Settings s = ReadSettings(temp / "quillmoor.ini");
        EXPECT_EQ(s.classicVerifier, c.classic) << c.security;
        EXPECT_EQ(s.autoLockMinutes, c.autoLock) << c.security;
    }
}

TEST(SettingsFile, WritingLeavesTheSecurityKeysAsTheUserSetThem) {
    TempDir temp;
    WriteFile(temp / "quillmoor.ini", "[Security]\nClassicVerifier=1\nAutoLockMinutes=3\n");
    // Writing default Settings, whose values differ from those in the file, must not touch the
    // Security keys.
    WriteSettings(temp / "quillmoor.ini", Settings{});
    const Settings s = ReadSettings(temp / "quillmoor.ini");
    EXPECT_TRUE(s.classicVerifier);
    EXPECT_EQ(s.autoLockMinutes, 3);
}

TEST(SettingsFile, FirstWriteCreatesEveryKey) {
    TempDir temp;
    Settings s;
    s.left = 100;
    s.top = -20;
    s.width = 1024;
    s.height = 768;
    s.splitter = 200;
    s.thumbSize = 2;
    s.sortOrder = 1;
    s.lastFolder = "Images/Trips/Été";
    WriteSettings(temp / "quillmoor.ini", s);
    // Sections come in the order Screen, Thumbs, Browse with a blank line between them, and the
    // UTF-8 folder name is written as its bytes.
    EXPECT_EQ(
        ReadFile(temp / "quillmoor.ini"),
        "[Screen]\nLeft=100\nTop=-20\nWidth=1024\nHeight=768\nSplitter=200\n\n[Thumbs]\nSize=2\nSort=1\n"
        "\n[Browse]\nFolder=Images/Trips/Été\n");

    Settings back = ReadSettings(temp / "quillmoor.ini");
    EXPECT_EQ(back.left, 100);
    EXPECT_EQ(back.top, -20);
    EXPECT_EQ(back.width, 1024);
    EXPECT_EQ(back.height, 768);
    EXPECT_EQ(back.splitter, 200);
    EXPECT_EQ(back.thumbSize, 2);
    EXPECT_EQ(back.sortOrder, 1);
    EXPECT_EQ(back.lastFolder, "Images/Trips/Été");
}

// A folder name that would break the line is not stored; the one stored
// before stays. Missing keys read as the import order and the root.
TEST(SettingsFile, LastFolderAndSortOrder) {
    TempDir temp;
    EXPECT_EQ(ReadSettings(temp / "quillmoor.ini").sortOrder, 0);
    EXPECT_EQ(ReadSettings(temp / "quillmoor.ini").lastFolder, "");
    Settings s;
    s.lastFolder = "Images/Trips";
    WriteSettings(temp / "quillmoor.ini", s);
    // A newline would split the Folder line in two, so this write keeps the "Images/Trips" stored
    // by the write before it.
    s.lastFolder = "Images/Two\nLines";
    WriteSettings(temp / "quillmoor.ini", s);
    EXPECT_EQ(ReadSettings(temp / "quillmoor.ini").lastFolder, "Images/Trips");
}

TEST(SettingsFile, WriteKeepsWhatAUserAdded) {
    TempDir temp;
    WriteFile(temp / "quillmoor.ini",
              "; keep me\r\n"
              "[Security]\r\n"
              "VerifierPhrase=my own phrase\r\n"
              "\r\n"
              "[Screen]\r\n"
              "Top=5\r\n"
              "Colour=blue\r\n"
              "Left=7\r\n"
              "\r\n"
              "[Mine]\r\n"
              "Answer=42\r\n");
    Settings s;
    s.left = 1;
    s.top = 2;
    s.width = 800;
    s.height = 600;
    s.splitter = 160;
    s.thumbSize = 0;
    s.verifierPhrase = "never written";
    WriteSettings(temp / "quillmoor.ini", s);
    // Top and Left are updated where they stand, and Colour and [Mine] stay. The missing Screen
    // keys go after the last key of [Screen], and [Thumbs] and [Browse] are added at the end. CRLF
    // becomes LF, and the phrase already in the file wins over the one in s.
    EXPECT_EQ(ReadFile(temp / "quillmoor.ini"),
              "; keep me\n"
              "[Security]\n"
              "VerifierPhrase=my own phrase\n"
              "\n"
              "[Screen]\n"
              "Top=2\n"
              "Colour=blue\n"
              "Left=1\n"
              "Width=800\n"
              "Height=600\n"
              "Splitter=160\n"
              "\n"
              "[Mine]\n"
              "Answer=42\n"
              "\n"
              "[Thumbs]\n"
              "Size=0\n"
              "Sort=0\n"
              "\n"
              "[Browse]\n"
              "Folder=\n");
}

TEST(SettingsFile, SizeOutsideTheFourCodesIsNotWritten) {
    TempDir temp;
    WriteFile(temp / "quillmoor.ini", "[Thumbs]\nSize=3\n");
    Settings s;
    s.thumbSize = 7;
    // 7 is outside the four size codes, so the Size=3 already in the file stays.
    WriteSettings(temp / "quillmoor.ini", s);
    EXPECT_EQ(ReadSettings(temp / "quillmoor.ini").thumbSize, 3);
}

TEST(SettingsFile, UnwritableFileIsReportedAndLeftAlone) {
    TempDir temp;
    const std::string path = temp / "quillmoor.ini";
    const std::string before = "[Screen]\nLeft=5\n";
    WriteFile(path, before);
    // When the file cannot be made immutable, a read-only mode serves instead. The exception is
    // root, whom a read-only mode does not stop, so the test is skipped there.
    test::ImmutableFile immutable(path);
    if (!immutable.Ok()) {
        if (geteuid() == 0) GTEST_SKIP() << "cannot make the file unwritable here";
        ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    }
    try {
        WriteSettings(path, Settings{});
        FAIL() << "no error";
    } catch (const Error& e) {
        // Immutable, or read-only for a user who is not root.
        const std::string reason = immutable.Ok() ? strerror(EPERM) : strerror(EACCES);
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": " + reason);
    }
    // The failed write must leave the old content in place.
    EXPECT_EQ(ReadFile(path), before);
}

TEST(SettingsFile, AFolderInPlaceOfTheFileReadsAsDefaultsAndIsNotWritten) {
    TempDir temp;
    const std::string path = temp / "quillmoor.ini";
    // A folder where the file should be reads as if no file existed.
    test::MakeFolder(path);
    EXPECT_EQ(ReadSettings(path).splitter, 160);
    try {
        WriteSettings(path, Settings{});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": Is a directory");
    }
}

TEST(SettingsFile, MissingDataFolderIsReported) {
    TempDir temp;
    const std::string path = temp / "gone/quillmoor.ini";
    try {
        WriteSettings(path, Settings{});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + path + ": No such file or directory");
    }
    // The write must not create the missing folder.
    EXPECT_FALSE(test::Exists(temp / "gone"));
}

}  // namespace
}  // namespace qm
