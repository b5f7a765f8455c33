/*
 * Tests the Base64 text helpers: the standard encoding vectors, a round trip of all 256 byte
 * values, how trailing characters and padding are decoded, and the counts that the buffer versions
 * return.
 */
#include "crypto/base64.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

TEST(Base64, StandardVectors) {
    const struct {
        const char* plain;
        const char* text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    // Each vector is checked both ways, so encoding and decoding must agree on every length from
    // zero to six bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(ToBase64Text(c.plain), c.text);
        EXPECT_EQ(FromBase64Text(c.text), c.plain);
    }
}

TEST(Base64, EveryByteValueRoundTripsThroughTheWholeAlphabet) {
    std::string all;
    for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
    const std::string text = ToBase64Text(all);
    // 256 bytes fill 85 full groups plus one group with a single byte, so (256 + 2) / 3 * 4 = 86 *
    // 4 = 344 characters.
    EXPECT_EQ(text.size(), (256 + 2) / 3 * 4);
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(FromBase64Text(text), all);
    EXPECT_EQ(ToBase64Text("\xfb\xff\xbf"), "+/+/");
}

// Decoding works only on complete four-character groups; a group with one to three characters at
// the end is dropped, so "Zm9" gives an empty result.
TEST(Base64, LeftoverCharactersAreIgnored) {
    EXPECT_EQ(FromBase64Text("Zm9vY"), "foo");
    EXPECT_EQ(FromBase64Text("Zm9vYm"), "foo");
    EXPECT_EQ(FromBase64Text("Zm9vYmF"), "foo");
    EXPECT_EQ(FromBase64Text("Zm9"), "");
}

TEST(Base64, PaddingShortensOnlyItsOwnGroup) {
    // Each "=" reduces only its own group's output, so decoding carries on after a padded group: 1
    // + 2 + 3 = 6 bytes.
    EXPECT_EQ(FromBase64Text("Zg==Zm8=Zm9v"), "ffofoo");
}

TEST(Base64, ReturnsTheCounts) {
    char out[16];
    // ToBase64 returns the number of characters written: 2 bytes make one padded group of 4, and 4
    // bytes make two groups of 8.
    EXPECT_EQ(ToBase64("ab", out, 2), 4u);
    EXPECT_EQ(ToBase64("abcd", out, 4), 8u);
    char bytes[16];
    // FromBase64 returns the number of bytes written: one "=" leaves 2 bytes and "==" leaves 1.
    EXPECT_EQ(FromBase64("YWI=", bytes, 4), 2u);
    EXPECT_EQ(FromBase64("YQ==", bytes, 4), 1u);
}

}  // namespace
}  // namespace qm
