/*
 * Checks Sha512 against fixed digests, against the OpenSSL oracle and against its own
 * CheckVectors, and tests the object's lifecycle. Start must come before Feed, FeedText or Finish,
 * or they throw HashError. Finish and Wipe both leave the object unstarted with its state zeroed,
 * so each new message needs Start again. The helpers Digest and DigestOf turn Finish into a
 * 64-byte vector.
 */
#include "crypto/sha512.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <type_traits>

#include "crypto/errors.h"
#include "openssl_oracle.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;
using test::Hex;

// Finish also ends the hash, so a caller must Start again before reusing it.
Bytes Digest(Sha512& hash) {
    Bytes digest(64);
    hash.Finish(digest.data());
    return digest;
}

Bytes DigestOf(const std::string& text) {
    Sha512 hash;
    hash.Start();
    hash.FeedText(text);
    return Digest(hash);
}

TEST(Sha512, PublishedDigests) {
    const struct {
        std::string message;
        const char* digest;
    } cases[] = {
        {"",
         "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce"
         "47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a538327af927da3e"},
        {"abc",
         "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
         "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqr"
         "lmnopqrsmnopqrstnopqrstu",
         "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018"
         "501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd26545e96e55b874be909"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(DigestOf(c.message), Hex(c.digest));
    }
    // The class's own check of known vectors must also pass.
    EXPECT_TRUE(Sha512::CheckVectors());
}

TEST(Sha512, FeedingInPiecesEqualsOneFeed) {
    Sha512 hash;
    hash.Start();
    hash.FeedText("a");
    // An empty piece must leave the state unchanged.
    hash.FeedText("");
    hash.FeedText("bc");
    EXPECT_EQ(Digest(hash), DigestOf("abc"));

    // Pieces that straddle the 128-byte block boundary.
    const Bytes message = test::PatternBytes(1000, 7);
    hash.Start();
    std::size_t offset = 0;
    // The pieces total 1000; after 1 + 126 = 127 bytes, the next piece of 2 crosses into the
    // second block, and 129 or more spans a whole block.
    for (std::size_t piece : {1u, 126u, 2u, 129u, 255u, 256u, 231u}) {
        hash.Feed(message.data() + offset, piece);
        offset += piece;
    }
    ASSERT_EQ(offset, message.size());
    EXPECT_EQ(Digest(hash), test::OracleSha512(message));
}

TEST(Sha512, PaddingBoundaryAt111And112Bytes) {
    // 111 bytes leave room for the 0x80 byte and the length in one block;
    // 112 bytes push the length into a second block.
    for (std::size_t length : {110u, 111u, 112u, 113u, 127u, 128u, 239u, 240u}) {
        SCOPED_TRACE(length);
        const Bytes message = test::PatternBytes(length, static_cast<std::uint32_t>(length));
        Sha512 hash;
        hash.Start();
        hash.Feed(message.data(), message.size());
        EXPECT_EQ(Digest(hash), test::OracleSha512(message));
    }
}

TEST(Sha512, UseBeforeStartOrAfterFinishIsRefused) {
    Sha512 hash;
    std::uint8_t digest[64];
    // The second round shows that an object after Finish refuses use exactly as a new one does.
    for (int round = 0; round < 2; ++round) {
        try {
            hash.Finish(digest);
            FAIL() << "Finish while not started";
        } catch (const HashError& e) {
            EXPECT_STREQ(e.what(), "Hash not initialized");
        }
        EXPECT_THROW(hash.Feed("x", 1), HashError);
        EXPECT_THROW(hash.FeedText("x"), HashError);
        hash.Start();
        hash.FeedText("abc");
        hash.Finish(digest);  // wipes: the next round starts unstarted again
    }
}

TEST(Sha512, FinishAndWipeLeaveNoState) {
    Sha512 hash;
    hash.Start();
    hash.FeedText("some secret salt and key");
    // The 24 bytes fed are fewer than 128, so they are still buffered and Wipe has something to
    // clear.
    ASSERT_GT(hash.BufferFill(), 0u);
    hash.Wipe();
    EXPECT_FALSE(hash.Initialized());
    EXPECT_EQ(hash.BufferFill(), 0u);
    // The chaining state is 8 words and the block buffer 128 bytes; both must be zero.
    EXPECT_TRUE(std::all_of(hash.HashState(), hash.HashState() + 8, [](auto w) { return w == 0; }));
    EXPECT_TRUE(std::all_of(hash.BlockBuffer(), hash.BlockBuffer() + 128, [](auto b) { return b == 0; }));

    hash.Start();
    hash.FeedText("more");
    // Finish, called through Digest, must clear the state just as Wipe does.
    Digest(hash);
    EXPECT_FALSE(hash.Initialized());
    EXPECT_TRUE(std::all_of(hash.HashState(), hash.HashState() + 8, [](auto w) { return w == 0; }));
}

TEST(Sha512, IdentityValues) {
    static_assert(Sha512::kId == 30 && Sha512::kAlgorithm == "SHA512" && Sha512::kHashSize == 512);
    static_assert(std::is_abstract_v<Hash> && std::is_abstract_v<Sha512Base> && !std::is_abstract_v<Sha512>);
    Sha512 sha;
    // Id, Algorithm and HashSize are called through a Hash reference, so the values must also come
    // back through the base class.
    const Hash& hash = sha;  // the values answer through the base too
    EXPECT_EQ(hash.Id(), 30);
    EXPECT_EQ(hash.Algorithm(), "SHA512");
    EXPECT_EQ(hash.HashSize(), 512);
}

}  // namespace
}  // namespace qm
