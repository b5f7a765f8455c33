// Our Blowfish and SHA-512 against OpenSSL's, byte for byte.

#include <gtest/gtest.h>

#include <random>

#include "crypto/blowfish.h"
#include "crypto/blowfish_rounds.h"
#include "crypto/sha512.h"
#include "openssl_oracle.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

// Each build of Blowfish's hot loops that this processor can run.
class OpenSslOracleBlowfish : public ::testing::TestWithParam<const blowfish_rounds::Kernels*> {
protected:
    // Only the BMI build depends on the processor; the portable build always runs.
    void SetUp() override {
        if (GetParam() == &blowfish_rounds::kBmi && !blowfish_rounds::ProcessorHasBmi())
            GTEST_SKIP() << "this processor has no BMI1";
    }
};

TEST_P(OpenSslOracleBlowfish, CbcWith448BitKeys) {
    // A fixed seed keeps every round's key, IV and data the same from run to run.
    std::mt19937 random(2024);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        const Bytes key = test::PatternBytes(56, random());
        const Bytes iv = test::PatternBytes(8, random());
        // Rounds 0 to 19 cover 0 to 19 blocks, the empty buffer included; later rounds take up to
        // 2999 blocks.
        const std::size_t blocks = round < 20 ? static_cast<std::size_t>(round) : random() % 3000;
        const Bytes plain = test::PatternBytes(blocks * 8, random());

        Blowfish cipher(*GetParam());
        // 448 bits is the 56-byte key; the IV sets where the CBC chain starts.
        cipher.SetKey(key.data(), 448, iv.data());
        Bytes encrypted(plain.size());
        cipher.EncryptBuffer(plain.data(), encrypted.data(), plain.size());
        EXPECT_EQ(encrypted, test::OracleBlowfishCbc(key, iv, plain, true));

        // The test expects decryption with this same object to return plain, which needs the chain
        // to start over from the IV given to SetKey.
        cipher.RestartChain();
        Bytes decrypted(encrypted.size());
        cipher.DecryptBuffer(encrypted.data(), decrypted.data(), encrypted.size());
        EXPECT_EQ(decrypted, plain);
        // OpenSSL decrypting our ciphertext checks the encrypt direction independently of our
        // decrypt.
        EXPECT_EQ(test::OracleBlowfishCbc(key, iv, encrypted, false), plain);
    }
}

TEST_P(OpenSslOracleBlowfish, KeySchedulesOfEveryWholeByteLength) {
    const Bytes block = test::PatternBytes(8, 77);
    // Each key length from 1 to 56 bytes; SetKey takes bits, hence bytes * 8, and no IV is needed
    // for one bare block.
    for (std::uint32_t bytes = 1; bytes <= 56; ++bytes) {
        SCOPED_TRACE(bytes);
        const Bytes key = test::PatternBytes(bytes, bytes);
        Blowfish cipher(*GetParam());
        cipher.SetKey(key.data(), bytes * 8);
        Bytes out(8);
        cipher.EncryptBlock(block.data(), out.data());
        EXPECT_EQ(out, test::OracleBlowfishEncryptBlock(key, block));
    }
}

// Runs each test once per kernel build, named from the build's name field.
INSTANTIATE_TEST_SUITE_P(Builds, OpenSslOracleBlowfish,
                         ::testing::Values(&blowfish_rounds::kPortable, &blowfish_rounds::kBmi),
                         [](const auto& test) { return std::string(test.param->name); });

TEST(OpenSslOracle, Sha512OverRandomLengths) {
    std::mt19937 random(512);
    // Fixed lengths sit around the 112-byte padding limit and the 128-byte block; 60 random
    // lengths below 5000 follow.
    std::vector<std::size_t> lengths = {0, 1, 111, 112, 127, 128, 129, 255, 256, 1000, 65536};
    for (int i = 0; i < 60; ++i) lengths.push_back(random() % 5000);
    for (std::size_t length : lengths) {
        SCOPED_TRACE(length);
        const Bytes message = test::PatternBytes(length, random());
        Sha512 hash;
        hash.Start();
        hash.Feed(message.data(), message.size());
        Bytes digest(64);
        hash.Finish(digest.data());
        EXPECT_EQ(digest, test::OracleSha512(message));
    }
}

TEST(OpenSslOracle, VerifierStyleText) {
    // The password verifier keys from a phrase, encrypts the password as
    // text and wipes; the text must be what the same steps give elsewhere.
    const std::string phrase = "built-in phrase for the test";
    // Covers an empty password and one whose non-ASCII letters take several bytes each.
    for (const std::string password : {"", "p", "pw", "correct horse battery staple", "pässwörd"}) {
        SCOPED_TRACE(password);
        Blowfish c;
        c.SetKeyFromPhrase<Sha512>(phrase);
        const std::string text = c.EncryptText(password);
        c.Wipe();
        EXPECT_EQ(text, test::OracleVerifierText(phrase, password));
    }
}

}  // namespace
}  // namespace qm
