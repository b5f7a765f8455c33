// Two CBC messages encrypted at once, interleaved: each must come out as it
// does alone, and as OpenSSL encrypts it.

#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "crypto/blowfish.h"
#include "crypto/blowfish_rounds.h"
#include "crypto/errors.h"
#include "openssl_oracle.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

const Bytes kKeyA = test::PatternBytes(56, 31), kKeyB = test::PatternBytes(56, 32);
const Bytes kIVA = test::PatternBytes(8, 33), kIVB = test::PatternBytes(8, 34);

Bytes ChainValue(const Blowfish& cipher) {
    return Bytes(cipher.ChainValue(), cipher.ChainValue() + 8);
}

// Each build of Blowfish's hot loops that this processor can run.
class CbcPair : public ::testing::TestWithParam<const blowfish_rounds::Kernels*> {
protected:
    void SetUp() override {
        if (GetParam() == &blowfish_rounds::kBmi && !blowfish_rounds::ProcessorHasBmi())
            GTEST_SKIP() << "this processor has no BMI1";
        a.SetKey(kKeyA.data(), 448, kIVA.data());
        b.SetKey(kKeyB.data(), 448, kIVB.data());
    }

    Blowfish a{*GetParam()}, b{*GetParam()};
};

TEST_P(CbcPair, EachMessageEncryptsAsAloneAndAsTheOracle) {
    // Both empty, one empty, equal, unequal either way, tails of every kind,
    // and lengths where the longer one goes on alone for a long way.
    const std::pair<std::size_t, std::size_t> lengths[] = {
        {0, 0},   {0, 13},    {13, 0},    {8, 8},    {5, 3},       {7, 9},         {1, 8},
        {64, 65}, {16, 1001}, {1001, 16}, {800, 80}, {4101, 4099}, {40000, 39999}, {3, 40005},
    };
    for (const auto& [lengthA, lengthB] : lengths) {
        SCOPED_TRACE(std::to_string(lengthA) + " and " + std::to_string(lengthB));
        const Bytes plainA = test::PatternBytes(lengthA, static_cast<std::uint32_t>(lengthA) + 1);
        const Bytes plainB = test::PatternBytes(lengthB, static_cast<std::uint32_t>(lengthB) + 2);
        a.RestartChain();
        b.RestartChain();
        Bytes outA(lengthA), outB(lengthB);
        a.EncryptChainedPair(b, plainA.data(), outA.data(), lengthA, plainB.data(), outB.data(), lengthB);
        EXPECT_EQ(outA, test::OracleBlowfishCbcWithTail(kKeyA, kIVA, plainA));
        EXPECT_EQ(outB, test::OracleBlowfishCbcWithTail(kKeyB, kIVB, plainB));

        // Alone, with the same build: the same bytes and the same chains after.
        Blowfish aloneA(*GetParam()), aloneB(*GetParam());
        aloneA.SetKey(kKeyA.data(), 448, kIVA.data());
        aloneB.SetKey(kKeyB.data(), 448, kIVB.data());
        Bytes soloA(lengthA), soloB(lengthB);
        aloneA.EncryptChained(plainA.data(), soloA.data(), lengthA);
        aloneB.EncryptChained(plainB.data(), soloB.data(), lengthB);
        EXPECT_EQ(outA, soloA);
        EXPECT_EQ(outB, soloB);
        EXPECT_EQ(ChainValue(a), ChainValue(aloneA));
        EXPECT_EQ(ChainValue(b), ChainValue(aloneB));

        // In place.
        Bytes inPlaceA = plainA, inPlaceB = plainB;
        a.RestartChain();
        b.RestartChain();
        a.EncryptChainedPair(b, inPlaceA.data(), inPlaceA.data(), lengthA, inPlaceB.data(), inPlaceB.data(),
                             lengthB);
        EXPECT_EQ(inPlaceA, outA);
        EXPECT_EQ(inPlaceB, outB);
    }
}

TEST_P(CbcPair, WholeBlockCallsContinueBothMessages) {
    // Chunks of a stream: each lane's chunks chain on, however they fall.
    const Bytes plainA = test::PatternBytes(72, 5), plainB = test::PatternBytes(61, 6);
    const std::pair<std::size_t, std::size_t> pieces[] = {{16, 24}, {8, 0}, {0, 8}, {48, 29}};
    Bytes outA, outB;
    std::size_t atA = 0, atB = 0;
    for (const auto& [countA, countB] : pieces) {
        Bytes chunkA(countA), chunkB(countB);
        a.EncryptChainedPair(b, plainA.data() + atA, chunkA.data(), countA, plainB.data() + atB,
                             chunkB.data(), countB);
        outA.insert(outA.end(), chunkA.begin(), chunkA.end());
        outB.insert(outB.end(), chunkB.begin(), chunkB.end());
        atA += countA;
        atB += countB;
    }
    ASSERT_EQ(atA, plainA.size());
    ASSERT_EQ(atB, plainB.size());
    EXPECT_EQ(outA, test::OracleBlowfishCbcWithTail(kKeyA, kIVA, plainA));
    EXPECT_EQ(outB, test::OracleBlowfishCbcWithTail(kKeyB, kIVB, plainB));
}

INSTANTIATE_TEST_SUITE_P(Builds, CbcPair,
                         ::testing::Values(&blowfish_rounds::kPortable, &blowfish_rounds::kBmi),
                         [](const auto& test) { return std::string(test.param->name); });

TEST(CbcPairErrors, BothCiphersMustBeKeyedAndTwo) {
    Blowfish keyed, unkeyed;
    keyed.SetKey(kKeyA.data(), 448, kIVA.data());
    const Bytes in(16, 1);
    Bytes outA(16, 0xAB), outB(16, 0xCD);
    const auto pair = [&](Blowfish& first, Blowfish& second) {
        first.EncryptChainedPair(second, in.data(), outA.data(), 16, in.data(), outB.data(), 16);
    };
    for (const auto& attempt : {std::function<void()>([&] { pair(keyed, unkeyed); }),
                                std::function<void()>([&] { pair(unkeyed, keyed); })}) {
        try {
            attempt();
            FAIL() << "an unkeyed cipher encrypted";
        } catch (const CipherError& e) {
            EXPECT_STREQ(e.what(), "Cipher not initialized");
        }
    }
    EXPECT_THROW(pair(keyed, keyed), CipherError);
    // Nothing written, no chain moved.
    EXPECT_EQ(outA, Bytes(16, 0xAB));
    EXPECT_EQ(outB, Bytes(16, 0xCD));
    EXPECT_EQ(ChainValue(keyed), kIVA);
}

}  // namespace
}  // namespace qm
