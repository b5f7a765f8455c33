/*
 * Tests the password verifier. The verifier text is derived from a password and a phrase, and
 * checked against values computed independently. The verifier file is checked in its Argon2id
 * form, read back by libsodium itself, and in its classic form, including its mode, how its first
 * line is read and what a stored line matches. Failures to create, to open, or to get the memory a
 * hash asks for must be reported as such. Two tests fork a child so that a limit on address space,
 * or the loss of root, stays out of the test process.
 */
#include "vault/verifier.h"

#include <gtest/gtest.h>
#include <sodium.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "../platform/file_helpers.h"
#include "platform/errors.h"

namespace qm {
namespace {

using test::ReadFile;
using test::TempDir;
using test::WriteFile;

// Computed independently with OpenSSL: key = the first 56 bytes of
// SHA-512(phrase), IV = Blowfish(key, zero block), the password in CFB-8
// from that IV, then standard Base64.
TEST(VerifierText, MatchesAnIndependentBlowfishAndSha512) {
    const std::string phrase = kDefaultVerifierPhrase;
    // One byte of password gives 4 Base64 characters and four bytes give 8, so the text keeps the
    // password's length. Letter case and the phrase both change the output.
    EXPECT_EQ(GetEncryptedText("a", phrase), "LA==");
    EXPECT_EQ(GetEncryptedText("abc", phrase), "LIvd");
    EXPECT_EQ(GetEncryptedText("abcd", phrase), "LIvdsA==");
    EXPECT_EQ(GetEncryptedText("Abcd", phrase), "DCe4rg==");
    EXPECT_EQ(GetEncryptedText("correct horse battery staple", phrase),
              "LgtSQyGvNAKrSo9wCKRqSgEFSe27ZplFSWh/5g==");
    EXPECT_EQ(GetEncryptedText("P\xC3\xA4ssw\xC3\xB6rd", phrase), "HdcaArlP5sTfMg==");
    EXPECT_EQ(GetEncryptedText("abcd", "another phrase"), "d2s8ag==");
}

TEST(VerifierText, IsTheSameEveryTime) {
    // EncryptedText does not read the file, so the directory is never used here.
    PasswordVerifier verifier("/unused", kDefaultVerifierPhrase);
    EXPECT_EQ(verifier.EncryptedText("secret"), verifier.EncryptedText("secret"));
    EXPECT_EQ(verifier.EncryptedText("secret"), GetEncryptedText("secret", kDefaultVerifierPhrase));
}

// The verifier text is the key of every file: the file holds only its
// Argon2id hash, which libsodium itself (not our wrapper) must accept.
TEST(VerifierFile, HoldsAnArgon2idHashOfTheTextAndCrLf) {
    for (const std::string password : {"a", "abcd", "0123456789", "P\xC3\xA4ssw\xC3\xB6rd"}) {
        TempDir temp;
        PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
        // SetUserPassword returns the verifier text and stores only its hash, at the cheapest
        // cost, whose parameters show in the prefix.
        const std::string text = verifier.SetUserPassword(password, kCheapestVerifierHashCost);
        EXPECT_EQ(text, GetEncryptedText(password, kDefaultVerifierPhrase));

        const std::string content = ReadFile(temp / "userdata.dat");
        ASSERT_TRUE(content.ends_with("\r\n")) << content;
        const std::string line = content.substr(0, content.size() - 2);
        EXPECT_TRUE(line.starts_with("$argon2id$v=19$m=8,t=1,p=1$")) << line;
        EXPECT_EQ(line.find(text), std::string::npos);
        // Only longer passwords are searched for, since a short one could turn up by chance inside
        // the hash's Base64.
        if (password.size() >= 8) {
            EXPECT_EQ(line.find(password), std::string::npos);
        }
        // crypto_pwhash_STRBYTES counts the terminating NUL, so a usable line must be strictly
        // shorter.
        ASSERT_LT(line.size(), std::size_t{crypto_pwhash_STRBYTES});
        EXPECT_EQ(crypto_pwhash_str_verify(line.c_str(), text.data(), text.size()), 0);
        // libsodium must accept the verifier text and reject the password itself: the hash is of
        // the text.
        EXPECT_NE(crypto_pwhash_str_verify(line.c_str(), password.data(), password.size()), 0);

        struct stat st;
        ASSERT_EQ(stat((temp / "userdata.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        std::string stored;
        EXPECT_TRUE(verifier.GetUserPassword(stored));
        EXPECT_EQ(stored, line);
        EXPECT_TRUE(IsHashedVerifier(stored));
        EXPECT_TRUE(VerifierMatches(stored, text));
    }
}

TEST(VerifierFile, TheProgramsHashCostIsTheTunedOne) {
    // In an Argon2 string, m is in KiB, so 131072 is 128 MiB of memory with 3 passes. Two hashes
    // of one text differ because each gets a fresh salt.
    const std::string line = HashVerifierText("LIvd", kVerifierHashCost);
    EXPECT_TRUE(line.starts_with("$argon2id$v=19$m=131072,t=3,p=1$")) << line;
    // A fresh salt every time: two hashes of one text differ.
    EXPECT_NE(HashVerifierText("LIvd", kCheapestVerifierHashCost),
              HashVerifierText("LIvd", kCheapestVerifierHashCost));
}

// A check that cannot have the hash's memory is no wrong password: it says
// so. Run in a child whose address space is held to what it has plus a
// little, against a (well-formed) hash that wants 2 GiB.
TEST(VerifierFile, ACheckWithoutTheMemoryItNeedsSaysSo) {
    // m=2097152 KiB asks for 2 GiB.
    const std::string greedy =
        "$argon2id$v=19$m=2097152,t=1,p=1$c2FsdHNhbHRzYWx0c2FsdA$"
        "aGFzaGhhc2hoYXNoaGFzaGhhc2hoYXNoaGFzaGhhc2g";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Reads the child's current VmSize in KiB and caps its address space at that plus 256 MiB,
        // in bytes, well below the 2 GiB the hash wants. Exit codes: 2 means the setup failed, 0
        // means the expected memory message, 3 means another Error, and 1 means the check returned
        // without throwing.
        std::ifstream status("/proc/self/status");
        std::size_t kib = 0;
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("VmSize:", 0) == 0) kib = std::stoul(line.substr(7));
        }
        const rlimit limit{(kib + 256 * 1024) * 1024, (kib + 256 * 1024) * 1024};
        if (kib == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        try {
            VerifierMatches(greedy, "LIvd");
        } catch (const Error& e) {
            _exit(std::string(e.what()) == "There is not enough memory to check the password" ? 0 : 3);
        }
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: taken for a wrong password";
}

TEST(VerifierFile, ClassicFormHoldsTheTextAndCrLf) {
    struct Case {
        std::string password;
        std::size_t textLength;
    };
    // Base64 turns 1 or 3 bytes into 4 characters, 4 bytes into 8 and 10 bytes into 16.
    const Case cases[] = {{"a", 4}, {"abc", 4}, {"abcd", 8}, {"0123456789", 16}};
    for (const Case& c : cases) {
        TempDir temp;
        PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
        const std::string text = verifier.EncryptedText(c.password);
        // true makes Store write the classic form: the text itself and CR LF, which reads back as
        // not hashed.
        verifier.Store(text, true, kCheapestVerifierHashCost);
        EXPECT_EQ(text.size(), c.textLength) << c.password;
        EXPECT_EQ(ReadFile(temp / "userdata.dat"), text + "\r\n") << c.password;
        std::string stored;
        EXPECT_TRUE(verifier.GetUserPassword(stored));
        EXPECT_FALSE(IsHashedVerifier(stored));
        EXPECT_TRUE(VerifierMatches(stored, text));
    }
}

TEST(VerifierFile, WhatALineMatches) {
    const std::string hash = HashVerifierText("LIvd", kCheapestVerifierHashCost);
    struct Case {
        std::string line;
        std::string text;
        bool matches;
    };
    // A classic line must equal the text exactly. A hash line must verify it. An empty line, a
    // damaged hash or an overlong one matches nothing, and none of them throws.
    const Case cases[] = {
        {"LIvd", "LIvd", true},       // classic: the text itself
        {"LIvd", "LIvdsA==", false},  // a longer text that starts alike
        {"LIvdsA==", "LIvd", false},  // a shorter one
        {"LIvd", "livd", false},      // letter case counts
        {"", "LIvd", false},          // an empty line matches nothing
        {"", "", false},
        {hash, "LIvd", true},
        {hash, "LIvdsA==", false},
        {hash, hash, false},                               // the hash is no key
        {hash.substr(0, hash.size() - 4), "LIvd", false},  // a damaged hash
        {hash + std::string(200, 'A'), "LIvd", false},     // one too long to be a hash
        {"$argon2id$", "LIvd", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VerifierMatches(c.line, c.text), c.matches) << c.line << " / " << c.text;
    }
}

TEST(VerifierFile, ReadsTheFirstLineOnly) {
    struct Case {
        std::string content;
        bool found;
        std::string userKey;
    };
    // A NUL at the very start counts as no line and leaves userKey untouched. An empty first line
    // is found, with an empty key. CR, LF or a NUL each ends the text.
    const Case cases[] = {
        {"", false, ""},
        {std::string("\0LIvd\r\n", 7), false, ""},  // a NUL first: no line
        {"\r\n", true, ""},                         // an empty first line
        {"\n", true, ""},
        {"LIvd", true, "LIvd"},  // no final CR LF
        {"LIvd\r\nextra\r\nlines\r\n", true, "LIvd"},
        {"LIvd\nnext", true, "LIvd"},
        {"LIvd\rnext", true, "LIvd"},
        {std::string("LI\0vd\r\n", 7), true, "LI"},  // a NUL ends the text
    };
    for (const Case& c : cases) {
        TempDir temp;
        WriteFile(temp / "userdata.dat", c.content);
        PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
        std::string userKey = "untouched";
        EXPECT_EQ(verifier.GetUserPassword(userKey), c.found) << testing::PrintToString(c.content);
        EXPECT_EQ(userKey, c.found ? c.userKey : "untouched") << testing::PrintToString(c.content);
    }
}

// Both a missing and an empty file count as no password set. SetUserPassword then overwrites the
// empty file, returning "LIvdsA==" for "abcd".
TEST(VerifierFile, MissingOrEmptyFileCountsAsNoPasswordAndIsOverwritten) {
    TempDir temp;
    PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
    std::string userKey;
    EXPECT_FALSE(verifier.GetUserPassword(userKey));
    EXPECT_TRUE(userKey.empty());

    WriteFile(temp / "userdata.dat", "");
    EXPECT_FALSE(verifier.GetUserPassword(userKey));
    std::string text = verifier.SetUserPassword("abcd", kCheapestVerifierHashCost);
    EXPECT_EQ(text, "LIvdsA==");
    EXPECT_TRUE(verifier.GetUserPassword(userKey));
    EXPECT_TRUE(VerifierMatches(userKey, "LIvdsA=="));
}

// The directory does not exist. The FileCreateError message starts with the quoted file path, and
// the directory must not be created as a side effect.
TEST(VerifierFile, CannotCreateReportsTheFile) {
    TempDir temp;
    PasswordVerifier verifier(temp / "missing", kDefaultVerifierPhrase);
    try {
        verifier.SetUserPassword("abcd", kCheapestVerifierHashCost);
        FAIL() << "no error";
    } catch (const FileCreateError& e) {
        const std::string expected = "Cannot create file \"" + temp / "missing/userdata.dat" + "\". ";
        EXPECT_EQ(std::string(e.what()).substr(0, expected.size()), expected) << e.what();
    }
    EXPECT_FALSE(test::Exists(temp / "missing"));
}

// Reading a file we may not read needs an unprivileged user: as root, the
// check runs in a child that gives up root first.
TEST(VerifierFile, CannotOpenReportsTheFile) {
    TempDir temp;
    // The directory stays searchable while the file grants no access to anyone but root.
    ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
    WriteFile(temp / "userdata.dat", "LIvd\r\n");
    ASSERT_EQ(chmod((temp / "userdata.dat").c_str(), 0000), 0);
    // Reads only the first line of the verifier file, cut at the first CR LF. If there is no CR
    // LF, find gives npos and substr keeps the whole content.
    const std::string expected = "Cannot open file \"" + temp / "userdata.dat" + "\". ";

    auto check = [&]() -> bool {
        PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
        std::string userKey;
        try {
            verifier.GetUserPassword(userKey);
        } catch (const FileOpenError& e) {
            return std::string(e.what()).substr(0, expected.size()) == expected;
        }
        return false;
    };
    if (geteuid() != 0) {
        EXPECT_TRUE(check());
        return;
    }
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is set before the user because, once the user id is no longer root, the group
        // can no longer be changed. Exit 2 means giving up root failed, and the test is skipped.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot give up root here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "no FileOpenError naming " << temp / "userdata.dat";
}

}  // namespace
}  // namespace qm
