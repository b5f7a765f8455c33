#include "vault/verifier.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../platform/temp_folder.h"
#include "platform/errors.h"

namespace qm {
namespace {

using test::ReadFile;
using test::TempFolder;
using test::WriteFile;

// Computed independently with OpenSSL: key = the first 56 bytes of
// SHA-512(phrase), IV = Blowfish(key, zero block), the password in CFB-8
// from that IV, then standard Base64.
TEST(VerifierText, MatchesAnIndependentBlowfishAndSha512) {
    const std::string phrase = kDefaultVerifierPhrase;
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
    PasswordVerifier verifier("/unused", kDefaultVerifierPhrase);
    EXPECT_EQ(verifier.EncryptedText("secret"), verifier.EncryptedText("secret"));
    EXPECT_EQ(verifier.EncryptedText("secret"), GetEncryptedText("secret", kDefaultVerifierPhrase));
}

TEST(VerifierFile, HoldsTheTextAndCrLf) {
    struct Case {
        std::string password;
        std::size_t textLength;
    };
    const Case cases[] = {{"a", 4}, {"abc", 4}, {"abcd", 8}, {"0123456789", 16}};
    for (const Case& c : cases) {
        TempFolder temp;
        PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
        std::string text = verifier.SetUserPassword(c.password);
        EXPECT_EQ(text.size(), c.textLength) << c.password;
        EXPECT_EQ(ReadFile(temp / "userdata.dat"), text + "\r\n") << c.password;

        struct stat st;
        ASSERT_EQ(stat((temp / "userdata.dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        std::string userKey;
        EXPECT_TRUE(verifier.GetUserPassword(userKey));
        EXPECT_EQ(userKey, text);
    }
}

TEST(VerifierFile, ReadsTheFirstLineOnly) {
    struct Case {
        std::string content;
        bool found;
        std::string userKey;
    };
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
        TempFolder temp;
        WriteFile(temp / "userdata.dat", c.content);
        PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
        std::string userKey = "untouched";
        EXPECT_EQ(verifier.GetUserPassword(userKey), c.found) << testing::PrintToString(c.content);
        EXPECT_EQ(userKey, c.found ? c.userKey : "untouched") << testing::PrintToString(c.content);
    }
}

TEST(VerifierFile, MissingOrEmptyFileCountsAsNoPasswordAndIsOverwritten) {
    TempFolder temp;
    PasswordVerifier verifier(temp.Path(), kDefaultVerifierPhrase);
    std::string userKey;
    EXPECT_FALSE(verifier.GetUserPassword(userKey));
    EXPECT_TRUE(userKey.empty());

    WriteFile(temp / "userdata.dat", "");
    EXPECT_FALSE(verifier.GetUserPassword(userKey));
    std::string text = verifier.SetUserPassword("abcd");
    EXPECT_EQ(ReadFile(temp / "userdata.dat"), "LIvdsA==\r\n");
    EXPECT_EQ(text, "LIvdsA==");
}

TEST(VerifierFile, CannotCreateReportsTheFile) {
    TempFolder temp;
    PasswordVerifier verifier(temp / "missing", kDefaultVerifierPhrase);
    try {
        verifier.SetUserPassword("abcd");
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
    TempFolder temp;
    ASSERT_EQ(chmod(temp.Path().c_str(), 0755), 0);
    WriteFile(temp / "userdata.dat", "LIvd\r\n");
    ASSERT_EQ(chmod((temp / "userdata.dat").c_str(), 0000), 0);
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
