/*
 * Tests the Blowfish block cipher on its own: published known answers, in-place blocks, its
 * identity constants, the 0xFF fill of a new or wiped cipher, and the key sizes it refuses.
 */
#include "crypto/blowfish.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "crypto/errors.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;
using test::Hex;

// Tables, IV and chain are filled with 0xFF when unkeyed, and this detects that state.
bool AllFF(const void* data, std::size_t size) {
    const auto* b = static_cast<const std::uint8_t*>(data);
    return std::all_of(b, b + size, [](std::uint8_t x) { return x == 0xFF; });
}

TEST(Blowfish, PublishedKnownAnswersEncryptAndDecryptBack) {
    struct Case {
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        Blowfish cipher;
        const Bytes key = Hex(c.key), plain = Hex(c.plain);
        // The vectors use 64-bit keys, which are 8 bytes.
        cipher.SetKey(key.data(), 64);
        Bytes block(8);
        cipher.EncryptBlock(plain.data(), block.data());
        EXPECT_EQ(block, Hex(c.cipher));
        // Decrypting in place must give back the original plaintext.
        cipher.DecryptBlock(block.data(), block.data());
        EXPECT_EQ(block, plain);
    }
}

TEST(Blowfish, SelfTestPasses) {
    // CheckVectors is a static self-test that needs no instance.
    EXPECT_TRUE(Blowfish::CheckVectors());
}

TEST(Blowfish, InPlaceBlockEqualsSeparateBuffers) {
    Blowfish cipher;
    const Bytes key = test::PatternBytes(56, 1);
    cipher.SetKey(key.data(), 448);
    const Bytes plain = Hex("0123456789ABCDEF");
    Bytes separate(8), inPlace = plain;
    cipher.EncryptBlock(plain.data(), separate.data());
    cipher.EncryptBlock(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, separate);
    cipher.DecryptBlock(inPlace.data(), inPlace.data());
    EXPECT_EQ(inPlace, plain);
}

TEST(Blowfish, IdentityValues) {
    Blowfish cipher;
    EXPECT_EQ(cipher.Id(), 5);
    EXPECT_EQ(cipher.Algorithm(), "Blowfish");
    EXPECT_EQ(cipher.MaxKeySize(), 448);
    EXPECT_EQ(cipher.BlockSize(), 64);
    EXPECT_EQ(cipher.Mode(), CipherMode::Cbc);
    const BlockCipher& base = cipher;  // the values answer through the bases too
    EXPECT_EQ(base.Id(), 5);
    EXPECT_EQ(base.Algorithm(), "Blowfish");
    EXPECT_EQ(base.MaxKeySize(), 448);
    EXPECT_EQ(base.BlockSize(), 64);
    // The compile-time constants must equal what the virtual methods return.
    static_assert(Blowfish::kId == 5 && Blowfish::kAlgorithm == "Blowfish" && Blowfish::kMaxKeySize == 448 &&
                  Blowfish::kBlockSize == 64);
    // Only the algorithm can be made; a base on its own would do nothing.
    static_assert(std::is_abstract_v<Cipher> && std::is_abstract_v<BlockCipher> &&
                  std::is_abstract_v<BlockCipher64> && !std::is_abstract_v<Blowfish>);
}

TEST(Blowfish, NewCipherIsUnkeyedAndFilledWithFF) {
    Blowfish cipher;
    EXPECT_FALSE(cipher.Initialized());
    EXPECT_TRUE(AllFF(cipher.SBoxes(), sizeof cipher.SBoxes()));
    EXPECT_TRUE(AllFF(cipher.PArray(), sizeof cipher.PArray()));
    // A new cipher already has the 0xFF fill, so unkeyed state looks the same as wiped state.
    EXPECT_TRUE(AllFF(cipher.IV(), 8));
    EXPECT_TRUE(AllFF(cipher.ChainValue(), 8));
    std::uint8_t block[8] = {};
    try {
        cipher.EncryptBlock(block, block);
        FAIL() << "EncryptBlock on an unkeyed cipher";
    } catch (const CipherError& e) {
        // Block operations on an unkeyed cipher throw rather than run on the 0xFF tables.
        EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
}

TEST(Blowfish, WipeBurnsEveryTableAndUnkeys) {
    Blowfish cipher;
    const Bytes key = test::PatternBytes(56, 2);
    cipher.SetKey(key.data(), 448, Hex("0102030405060708").data());
    ASSERT_FALSE(AllFF(cipher.SBoxes(), sizeof cipher.SBoxes()));
    // Wipe puts back the 0xFF fill and the unkeyed state, and after that every keyed operation,
    // including the chain and text calls, throws.
    cipher.Wipe();
    EXPECT_FALSE(cipher.Initialized());
    EXPECT_TRUE(AllFF(cipher.SBoxes(), sizeof cipher.SBoxes()));
    EXPECT_TRUE(AllFF(cipher.PArray(), sizeof cipher.PArray()));
    EXPECT_TRUE(AllFF(cipher.IV(), 8));
    EXPECT_TRUE(AllFF(cipher.ChainValue(), 8));
    std::uint8_t block[8] = {};
    EXPECT_THROW(cipher.EncryptBlock(block, block), CipherError);
    EXPECT_THROW(cipher.DecryptBlock(block, block), CipherError);
    EXPECT_THROW(cipher.RestartChain(), CipherError);
    EXPECT_THROW(cipher.LoadIV(block), CipherError);
    EXPECT_THROW(cipher.ReadChainValue(block), CipherError);
    EXPECT_THROW(cipher.EncryptBuffer(block, block, 8), CipherError);
    EXPECT_THROW(cipher.DecryptBuffer(block, block, 8), CipherError);
    EXPECT_THROW(cipher.EncryptText("x"), CipherError);
}

TEST(Blowfish, KeySizesOutsideTheRulesAreRefused) {
    const Bytes key = test::PatternBytes(64, 3);
    // Sizes 0, 4 and 10 are refused, as are 452 and 512 above the 448 maximum, while 8, 12, 64 and
    // 448 are accepted.
    for (std::uint32_t bits : {0u, 4u, 10u, 452u, 512u}) {
        SCOPED_TRACE(bits);
        Blowfish cipher;
        cipher.SetKey(key.data(), 448);  // keyed before: a refused size unkeys it
        try {
            cipher.SetKey(key.data(), bits);
            FAIL() << "accepted";
        } catch (const CipherError& e) {
            EXPECT_STREQ(e.what(), "Invalid key size");
        }
        EXPECT_FALSE(cipher.Initialized());
        std::uint8_t block[8] = {};
        EXPECT_THROW(cipher.EncryptBlock(block, block), CipherError);
    }
    for (std::uint32_t bits : {8u, 12u, 64u, 448u}) {
        Blowfish cipher;
        EXPECT_NO_THROW(cipher.SetKey(key.data(), bits)) << bits;
    }
}

// The extra FF byte is beyond the 8 bytes used. b encrypts in place and a into a separate buffer,
// and the outputs must match.
TEST(Blowfish, HalfByteOfAKeySizeIsIgnored) {
    // 68 bits use the same 8 whole bytes as 64.
    const Bytes key = Hex("7CA110454A1A6E57FF");
    Blowfish a, b;
    a.SetKey(key.data(), 64);
    b.SetKey(key.data(), 68);
    std::uint8_t x[8] = {1, 2, 3, 4, 5, 6, 7, 8}, y[8];
    a.EncryptBlock(x, y);
    b.EncryptBlock(x, x);
    EXPECT_EQ(0, std::memcmp(x, y, 8));
}

}  // namespace
}  // namespace qm
