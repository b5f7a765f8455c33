// Two to four CBC messages encrypted at once, interleaved: each must come
// out as it does alone, and as OpenSSL encrypts it.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/blowfish_rounds.h"
#include "crypto/errors.h"
#include "openssl_oracle.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;

// Each key is 56 bytes, which is the 448 bits passed to SetKey, and each IV is one 8-byte block;
// every pattern seed is different so the two lanes never share a key or IV.
const Bytes kKeyA = test::PatternBytes(56, 31), kKeyB = test::PatternBytes(56, 32);
const Bytes kIVA = test::PatternBytes(8, 33), kIVB = test::PatternBytes(8, 34);

// Copies the 8-byte chaining block that the cipher exposes, so chains can be compared by value
// with each other and with an IV.
Bytes ChainValue(const Blowfish& cipher) {
    return Bytes(cipher.ChainValue(), cipher.ChainValue() + 8);
}

// Each build of Blowfish's hot loops that this processor can run.
class CbcPair : public ::testing::TestWithParam<const blowfish_rounds::Kernels*> {
protected:
    // The portable build always runs, and the BMI build is skipped where the processor lacks BMI1;
    // both ciphers are keyed with full 448-bit keys and their own IVs before each test.
    void SetUp() override {
        if (GetParam() == &blowfish_rounds::kBmi && !blowfish_rounds::ProcessorHasBmi())
            GTEST_SKIP() << "this processor has no BMI1";
        a.SetKey(kKeyA.data(), 448, kIVA.data());
        b.SetKey(kKeyB.data(), 448, kIVB.data());
    }

    // Both ciphers use the same kernel build, so a pair call never mixes two builds.
    Blowfish a{*GetParam()}, b{*GetParam()};
};

// Each pair of lengths is checked three ways: against the OpenSSL oracle with its tail rule,
// against two lone encryptions with the same build, and again with input and output sharing one
// buffer.
TEST_P(CbcPair, EachMessageEncryptsAsAloneAndAsTheOracle) {
    // Both empty, one empty, equal, unequal either way, tails of every kind,
    // and lengths where the longer one goes on alone for a long way.
    const std::pair<std::size_t, std::size_t> lengths[] = {
        {0, 0},   {0, 13},    {13, 0},    {8, 8},    {5, 3},       {7, 9},         {1, 8},
        {64, 65}, {16, 1001}, {1001, 16}, {800, 80}, {4101, 4099}, {40000, 39999}, {3, 40005},
    };
    for (const auto& [lengthA, lengthB] : lengths) {
        SCOPED_TRACE(std::to_string(lengthA) + " and " + std::to_string(lengthB));
        // The seed follows the length, with +1 for A and +2 for B, so equal lengths still get
        // different plaintexts; for example {8, 8} gives seeds 9 and 10.
        const Bytes plainA = test::PatternBytes(lengthA, static_cast<std::uint32_t>(lengthA) + 1);
        const Bytes plainB = test::PatternBytes(lengthB, static_cast<std::uint32_t>(lengthB) + 2);
        // a and b are reused across cases, so each chain goes back to its IV here; the oracle and
        // the fresh lone ciphers below both start from the IV.
        a.RestartChain();
        b.RestartChain();
        Bytes outA(lengthA), outB(lengthB);
        // The two lengths are independent, and either one may be zero, while b takes part only as
        // a's partner.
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
        // The pair call must leave each chain where a lone call leaves it, because later calls on
        // the same cipher chain on from that value.
        EXPECT_EQ(ChainValue(a), ChainValue(aloneA));
        EXPECT_EQ(ChainValue(b), ChainValue(aloneB));

        // In place.
        Bytes inPlaceA = plainA, inPlaceB = plainB;
        // Restarting again makes the in-place run begin from the IVs, so its output must equal
        // outA and outB byte for byte.
        a.RestartChain();
        b.RestartChain();
        a.EncryptChainedPair(b, inPlaceA.data(), inPlaceA.data(), lengthA, inPlaceB.data(), inPlaceB.data(),
                             lengthB);
        EXPECT_EQ(inPlaceA, outA);
        EXPECT_EQ(inPlaceB, outB);
    }
}

// A message sent in several calls must match the oracle for the whole message, with either lane
// given zero bytes in some calls.
TEST_P(CbcPair, WholeBlockCallsContinueBothMessages) {
    // Chunks of a stream: each lane's chunks chain on, however they fall.
    const Bytes plainA = test::PatternBytes(72, 5), plainB = test::PatternBytes(61, 6);
    // The columns sum to 72 and 61, the plaintext sizes; only the final 29-byte piece of B is not
    // whole blocks (3 blocks and a 5-byte tail), so each earlier call ends on a block boundary.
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
    // Fails at once if the pieces do not cover each plaintext exactly, since the oracle comparison
    // assumes whole messages.
    ASSERT_EQ(atA, plainA.size());
    ASSERT_EQ(atB, plainB.size());
    EXPECT_EQ(outA, test::OracleBlowfishCbcWithTail(kKeyA, kIVA, plainA));
    EXPECT_EQ(outB, test::OracleBlowfishCbcWithTail(kKeyB, kIVB, plainB));
}

// The same checks as the pair test but through EncryptChainedMany, from zero up to four messages
// in a single call.
TEST_P(CbcPair, UpToFourMessagesEncryptAsAloneAndAsTheOracle) {
    // Four, three, two and one chains running, dropping out in every order,
    // empty messages among them, tails, and one going on alone for long.
    const std::vector<std::size_t> cases[] = {
        {},
        {0},
        {13},
        {0, 0, 0, 0},
        {8, 8, 8, 8},
        {1, 2, 3},
        {64, 65, 1001},
        {40000, 39999, 40000},
        {0, 16, 5, 4001},
        {4101, 4099, 4093, 40005},
        {3, 40005, 16, 800},
        {1001, 0, 1001, 7},
        {40003, 24, 40001, 40000},
    };
    for (const std::vector<std::size_t>& lengths : cases) {
        std::string trace;
        for (std::size_t length : lengths) trace += std::to_string(length) + " ";
        SCOPED_TRACE(trace);
        const std::size_t n = lengths.size();
        // A deque keeps each element at its address as more are added, and the messages below hold
        // pointers to these ciphers.
        std::deque<Blowfish> ciphers;
        for (std::size_t i = 0; i < n; ++i) ciphers.emplace_back(*GetParam());
        std::vector<Bytes> keys, ivs, plains, outs, inPlace;
        for (std::size_t i = 0; i < n; ++i) {
            // Lanes of equal length still differ, because the lane index is added to four times
            // the length; {8, 8, 8, 8} gives seeds 32 to 35.
            const auto seed = static_cast<std::uint32_t>(lengths[i] * 4 + i);
            keys.push_back(test::PatternBytes(56, seed + 40));
            ivs.push_back(test::PatternBytes(8, seed + 41));
            plains.push_back(test::PatternBytes(lengths[i], seed + 42));
            outs.emplace_back(lengths[i]);
            inPlace.push_back(plains.back());
        }
        // SetKey runs again on every call, so the second, in-place call starts each chain from its
        // IV, just as the first call did.
        const auto encrypt = [&](std::vector<Bytes>& from, std::vector<Bytes>& to) {
            std::vector<Blowfish::ChainedMessage> messages;
            for (std::size_t i = 0; i < n; ++i) {
                ciphers[i].SetKey(keys[i].data(), 448, ivs[i].data());
                // Each message gives a cipher, an input, an output and a byte count; a zero count
                // is allowed.
                messages.push_back({&ciphers[i], from[i].data(), to[i].data(), lengths[i]});
            }
            Blowfish::EncryptChainedMany(messages);
        };
        encrypt(plains, outs);
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("message " + std::to_string(i));
            EXPECT_EQ(outs[i], test::OracleBlowfishCbcWithTail(keys[i], ivs[i], plains[i]));
            Blowfish alone(*GetParam());
            alone.SetKey(keys[i].data(), 448, ivs[i].data());
            Bytes solo(lengths[i]);
            alone.EncryptChained(plains[i].data(), solo.data(), lengths[i]);
            // The chain left by the multi-message call must equal the chain left by a lone call
            // over the same message.
            EXPECT_EQ(ChainValue(ciphers[i]), ChainValue(alone));
        }
        // Passing the same vectors as source and destination makes every message encrypt in place.
        encrypt(inPlace, inPlace);
        EXPECT_EQ(inPlace, outs);
    }
}

TEST_P(CbcPair, WholeBlockCallsContinueFourMessages) {
    // Chunks of four streams: each lane's chunks chain on, however they fall.
    const std::size_t lengths[4] = {72, 61, 40, 88};
    // The columns sum to 72, 61, 40 and 88, matching the lengths; only B's 29 in the last round
    // ends off a block boundary, and zero entries leave a lane idle for that call.
    const std::size_t pieces[][4] = {{16, 24, 8, 8}, {8, 0, 32, 16}, {0, 8, 0, 64}, {48, 29, 0, 0}};
    std::deque<Blowfish> ciphers;
    for (std::size_t i = 0; i < 4; ++i) ciphers.emplace_back(*GetParam());
    std::vector<Bytes> keys, ivs, plains, outs(4);
    for (std::size_t i = 0; i < 4; ++i) {
        const auto seed = static_cast<std::uint32_t>(i);
        keys.push_back(test::PatternBytes(56, seed + 50));
        ivs.push_back(test::PatternBytes(8, seed + 51));
        plains.push_back(test::PatternBytes(lengths[i], seed + 52));
        // Keyed once, outside the loop over pieces, so each cipher's chain carries on from one
        // call to the next.
        ciphers[i].SetKey(keys[i].data(), 448, ivs[i].data());
    }
    // at holds, for each lane, how far into its plaintext the calls have gone so far.
    std::size_t at[4] = {};
    for (const auto& piece : pieces) {
        std::vector<Bytes> chunks;
        std::vector<Blowfish::ChainedMessage> messages;
        for (std::size_t i = 0; i < 4; ++i) chunks.emplace_back(piece[i]);
        for (std::size_t i = 0; i < 4; ++i)
            messages.push_back({&ciphers[i], plains[i].data() + at[i], chunks[i].data(), piece[i]});
        Blowfish::EncryptChainedMany(messages);
        for (std::size_t i = 0; i < 4; ++i) {
            outs[i].insert(outs[i].end(), chunks[i].begin(), chunks[i].end());
            at[i] += piece[i];
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        // The pieces must cover each plaintext exactly before the whole output is compared with
        // the oracle.
        ASSERT_EQ(at[i], lengths[i]);
        EXPECT_EQ(outs[i], test::OracleBlowfishCbcWithTail(keys[i], ivs[i], plains[i]));
    }
}

// The suite runs once per kernel build, and each test is named after that build's name field.
INSTANTIATE_TEST_SUITE_P(Builds, CbcPair,
                         ::testing::Values(&blowfish_rounds::kPortable, &blowfish_rounds::kBmi),
                         [](const auto& test) { return std::string(test.param->name); });

TEST(CbcPairErrors, BothCiphersMustBeKeyedAndTwo) {
    Blowfish keyed, unkeyed;
    keyed.SetKey(kKeyA.data(), 448, kIVA.data());
    const Bytes in(16, 1);
    // The outputs are pre-filled with 0xAB and 0xCD so that any byte written by a refused call
    // shows.
    Bytes outA(16, 0xAB), outB(16, 0xCD);
    const auto pair = [&](Blowfish& first, Blowfish& second) {
        first.EncryptChainedPair(second, in.data(), outA.data(), 16, in.data(), outB.data(), 16);
    };
    // An unkeyed cipher is refused in either position, and always with the same message.
    for (const auto& attempt : {std::function<void()>([&] { pair(keyed, unkeyed); }),
                                std::function<void()>([&] { pair(unkeyed, keyed); })}) {
        try {
            attempt();
            FAIL() << "an unkeyed cipher encrypted";
        } catch (const CipherError& e) {
            EXPECT_STREQ(e.what(), "Cipher not initialized");
        }
    }
    // Pairing a cipher with itself is refused as well.
    EXPECT_THROW(pair(keyed, keyed), CipherError);
    // Nothing written, no chain moved.
    EXPECT_EQ(outA, Bytes(16, 0xAB));
    EXPECT_EQ(outB, Bytes(16, 0xCD));
    // Checked after all three refused calls, so each refusal must happen before any block is
    // processed.
    EXPECT_EQ(ChainValue(keyed), kIVA);
}

TEST(CbcPairErrors, ManyRefusesUnkeyedRepeatedOrTooManyCiphersBeforeWriting) {
    // Five ciphers with the same key and IV; the fifth is used only in the too-many case.
    std::deque<Blowfish> ciphers(5);
    for (std::size_t i = 0; i < 5; ++i) ciphers[i].SetKey(kKeyA.data(), 448, kIVA.data());
    Blowfish unkeyed;
    const Bytes in(16, 1);
    std::vector<Bytes> outs(5, Bytes(16, 0xAB));
    // Message i writes into outs[i], so a write by any slot shows in the check at the end.
    const auto messages = [&](std::vector<Blowfish*> which) {
        std::vector<Blowfish::ChainedMessage> list;
        for (std::size_t i = 0; i < which.size(); ++i)
            list.push_back({which[i], in.data(), outs[i].data(), 16});
        return list;
    };
    // The three calls have an unkeyed cipher in the third slot, the same cipher in two slots, and
    // five messages.
    const std::vector<Blowfish*> attempts[] = {
        {&ciphers[0], &ciphers[1], &unkeyed, &ciphers[2]},
        {&ciphers[0], &ciphers[1], &ciphers[2], &ciphers[1]},
        {&ciphers[0], &ciphers[1], &ciphers[2], &ciphers[3], &ciphers[4]},
    };
    for (const std::vector<Blowfish*>& attempt : attempts) {
        EXPECT_THROW(Blowfish::EncryptChainedMany(messages(attempt)), CipherError);
    }
    try {
        Blowfish::EncryptChainedMany(messages(attempts[0]));
    } catch (const CipherError& e) {
        EXPECT_STREQ(e.what(), "Cipher not initialized");
    }
    // After all the refused calls, no output buffer has changed and no cipher's chain has left its
    // IV, the fifth cipher included.
    for (const Bytes& out : outs) EXPECT_EQ(out, Bytes(16, 0xAB));
    for (const Blowfish& cipher : ciphers) EXPECT_EQ(ChainValue(cipher), kIVA);
}

}  // namespace
}  // namespace qm
