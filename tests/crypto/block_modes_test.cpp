/*
 * Tests Blowfish's buffer encryption in its five chaining modes against a reference that is built
 * only from single-block calls. Other tests cover the tail rule for lengths that are not a
 * multiple of 8, how the chain value moves between calls, the CTR carry, and whether the fast CBC
 * kernels match the generic 64-bit loops. Further tests cover keying from a phrase through a hash,
 * text encryption as Base64 of 8-bit CFB, and chunked encryption between streams. Most tests set
 * the key with kIV and call RestartChain to return the chain to that IV before each new message.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "crypto/base64.h"
#include "crypto/blowfish.h"
#include "crypto/blowfish_rounds.h"
#include "crypto/errors.h"
#include "crypto/sha512.h"
#include "openssl_oracle.h"
#include "platform/streams.h"
#include "test_support.h"

namespace qm {
namespace {

using test::Bytes;
using test::Hex;

// 56 bytes are 448 bits, the largest key size that Blowfish reports; the IV is one 8-byte block.
const Bytes kKey = test::PatternBytes(56, 11);
const Bytes kIV = Hex("F0E1D2C3B4A59687");

// The bare block function E, with no chain involved; the reference modes and expected values are
// all built from it.
Bytes Block(Blowfish& cipher, const Bytes& in) {
    Bytes out(8);
    cipher.EncryptBlock(in.data(), out.data());
    return out;
}

// XORs only the first n bytes, so it also serves for tails shorter than 8; both inputs must hold
// at least n bytes.
Bytes Xor(const Bytes& a, const Bytes& b, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] ^ b[i];
    return out;
}

// The output is the same size as the input: none of the modes pads, so ciphertext length always
// equals plaintext length.
Bytes Encrypt(Blowfish& cipher, const Bytes& in) {
    Bytes out(in.size());
    cipher.EncryptBuffer(in.data(), out.data(), in.size());
    return out;
}

Bytes Decrypt(Blowfish& cipher, const Bytes& in) {
    Bytes out(in.size());
    cipher.DecryptBuffer(in.data(), out.data(), in.size());
    return out;
}

// Copies the cipher's current chain value, which tests use to see where a call left the chain.
Bytes ChainValue(Blowfish& cipher) {
    Bytes cv(8);
    cipher.ReadChainValue(cv.data());
    return cv;
}

// The modes written out block by block from the bare block function, to
// check the cipher's own loops against.
Bytes ReferenceEncrypt(CipherMode mode, Blowfish& e, Bytes cv, const Bytes& in) {
    // cv is taken by value, so the caller's IV stays unchanged; e must hold the same key as the
    // cipher under test.
    Bytes out;
    std::size_t i = 0;
    auto next = [&](Bytes& state) { state = Block(e, state); };
    // 8-bit CFB encrypts each byte with the first byte of E(cv), then shifts cv left by one byte
    // and appends that ciphertext byte, so there is never a tail.
    if (mode == CipherMode::Cfb8) {
        for (std::uint8_t p : in) {
            const std::uint8_t c = p ^ Block(e, cv)[0];
            out.push_back(c);
            cv.erase(cv.begin());
            cv.push_back(c);
        }
        return out;
    }
    for (; i + 8 <= in.size(); i += 8) {
        const Bytes p(in.begin() + i, in.begin() + i + 8);
        Bytes c;
        switch (mode) {
            // CBC: c = E(p XOR cv), and the ciphertext becomes the next chain value.
            case CipherMode::Cbc:
                c = Block(e, Xor(p, cv, 8));
                cv = c;
                break;
            // Block CFB: the chain is encrypted first, and the ciphertext replaces it.
            case CipherMode::CfbBlock:
                next(cv);
                c = Xor(p, cv, 8);
                cv = c;
                break;
            // OFB: the chain is the keystream itself and never takes in ciphertext.
            case CipherMode::Ofb:
                next(cv);
                c = Xor(p, cv, 8);
                break;
            case CipherMode::Ctr: {
                // CTR: the keystream is E(counter), and then the counter is incremented as a
                // big-endian number; the carry moves left only while a byte wraps to zero, e.g.
                // ...00FF becomes ...0100.
                const Bytes k = Block(e, cv);
                for (int j = 7; j >= 0 && ++cv[j] == 0; --j) {
                }
                c = Xor(p, k, 8);
                break;
            }
            // Any other mode leaves c empty, so that block adds nothing.
            default: break;
        }
        out.insert(out.end(), c.begin(), c.end());
    }
    // In every mode, the 1 to 7 bytes left after the last full block are XORed with E(cv). For
    // example, 13 bytes give one block plus a 5-byte tail.
    if (i < in.size()) {
        const Bytes k = Block(e, cv);
        const Bytes tail = Xor(Bytes(in.begin() + i, in.end()), k, in.size() - i);
        out.insert(out.end(), tail.begin(), tail.end());
    }
    return out;
}

struct ModeCase {
    CipherMode mode;
    const char* name;
};

class BlockModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(BlockModes, MatchTheBlockByBlockDefinitionAndRoundTrip) {
    const CipherMode mode = GetParam().mode;
    Blowfish cipher, reference;
    // The reference uses only EncryptBlock, so one keying serves all lengths.
    reference.SetKey(kKey.data(), 448, kIV.data());
    // The lengths cover empty, shorter than a block, exactly a block, one byte over, several
    // blocks, and a long uneven message.
    for (std::size_t length : {0u, 1u, 5u, 7u, 8u, 9u, 13u, 16u, 31u, 32u, 33u, 40u, 1001u}) {
        SCOPED_TRACE(length);
        const Bytes plain = test::PatternBytes(length, static_cast<std::uint32_t>(length) + 100);
        // Keying with kIV again resets the chain for each length.
        cipher.SetKey(kKey.data(), 448, kIV.data());
        cipher.SetMode(mode);
        const Bytes encrypted = Encrypt(cipher, plain);
        EXPECT_EQ(encrypted, ReferenceEncrypt(mode, reference, kIV, plain));

        // Decryption must start from the same chain as encryption.
        cipher.RestartChain();
        EXPECT_EQ(Decrypt(cipher, encrypted), plain);

        Bytes inPlace = plain;  // in and out the same memory
        cipher.RestartChain();
        cipher.EncryptBuffer(inPlace.data(), inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace, encrypted);
        cipher.RestartChain();
        cipher.DecryptBuffer(inPlace.data(), inPlace.data(), inPlace.size());
        EXPECT_EQ(inPlace, plain);
    }
}

// Calls whose lengths are multiples of 8 carry the chain forward, so 8 bytes followed by 16 bytes
// equal one 24-byte call.
TEST_P(BlockModes, WholeBlockCallsContinueOneMessage) {
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448, kIV.data());
    cipher.SetMode(GetParam().mode);
    const Bytes plain = test::PatternBytes(24, 5);
    const Bytes whole = Encrypt(cipher, plain);
    cipher.RestartChain();
    Bytes pieces(24);
    cipher.EncryptBuffer(plain.data(), pieces.data(), 8);
    cipher.EncryptBuffer(plain.data() + 8, pieces.data() + 8, 16);
    EXPECT_EQ(pieces, whole);
}

INSTANTIATE_TEST_SUITE_P(AllModes, BlockModes,
                         ::testing::Values(ModeCase{CipherMode::Cbc, "CBC"},
                                           ModeCase{CipherMode::Cfb8, "CFB8bit"},
                                           ModeCase{CipherMode::CfbBlock, "CFBblock"},
                                           ModeCase{CipherMode::Ofb, "OFB"},
                                           ModeCase{CipherMode::Ctr, "CTR"}),
                         [](const auto& test) { return std::string(test.param.name); });

// The cipher is in its default mode, which is CBC.
TEST(BlockModes, CbcTailRule) {
    Blowfish cipher, e;
    e.SetKey(kKey.data(), 448, kIV.data());
    const Bytes plain = test::PatternBytes(13, 9);

    // 0 bytes: nothing written, the chain stays.
    cipher.SetKey(kKey.data(), 448, kIV.data());
    Bytes untouched(4, 0xAB);
    // A zero length writes nothing, not even to the destination buffer.
    cipher.EncryptBuffer(plain.data(), untouched.data(), 0);
    EXPECT_EQ(untouched, Bytes(4, 0xAB));
    EXPECT_EQ(ChainValue(cipher), kIV);

    // 5 bytes: XORed with E(IV), which becomes the chain.
    const Bytes five(plain.begin(), plain.begin() + 5);
    EXPECT_EQ(Encrypt(cipher, five), Xor(five, Block(e, kIV), 5));
    EXPECT_EQ(ChainValue(cipher), Block(e, kIV));

    // 13 bytes: one chained block, then 5 bytes XORed with E(that block).
    cipher.RestartChain();
    const Bytes c1 = Block(e, Xor(plain, kIV, 8));
    Bytes expected = c1;
    const Bytes tail = Xor(Bytes(plain.begin() + 8, plain.end()), Block(e, c1), 5);
    expected.insert(expected.end(), tail.begin(), tail.end());
    // After a tail, the chain holds E(c1), the keystream block, and not the ciphertext block c1.
    EXPECT_EQ(Encrypt(cipher, plain), expected);
    EXPECT_EQ(ChainValue(cipher), Block(e, c1));
}

// Splitting at 5 makes the first call a tail of E(IV) and moves the chain to that value. The
// 11-byte call then works from a different chain, so the result differs from a single call.
TEST(BlockModes, TailEndsTheMessage) {
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448, kIV.data());
    const Bytes plain = test::PatternBytes(16, 4);
    const Bytes whole = Encrypt(cipher, plain);
    cipher.RestartChain();
    Bytes pieces(16);
    cipher.EncryptBuffer(plain.data(), pieces.data(), 5);
    cipher.EncryptBuffer(plain.data() + 5, pieces.data() + 5, 11);
    EXPECT_NE(pieces, whole);
}

// Blowfish's own CBC loops (four blocks at a time when decrypting, in a
// portable build and one for BMI1 processors) against the 64-bit layer's.
void ExpectSameCbc(const blowfish_rounds::Kernels& build, std::size_t length) {
    // The BMI kernels are passed in as a build; the generic cipher always uses the portable one.
    Blowfish fast(build), generic(blowfish_rounds::kPortable);
    const Bytes data = test::PatternBytes(length, static_cast<std::uint32_t>(length));
    fast.SetKey(kKey.data(), 448, kIV.data());
    generic.SetKey(kKey.data(), 448, kIV.data());
    Bytes a(length), b(length);
    fast.EncryptChained(data.data(), a.data(), length);
    // Qualifying the call with BlockCipher64 skips Blowfish's override and runs the base's loop
    // with the same key.
    generic.BlockCipher64::EncryptChained(data.data(), b.data(), length);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ChainValue(fast), ChainValue(generic));
    fast.RestartChain();
    generic.RestartChain();
    // Any bytes can be decrypted, so the plaintext pattern serves as ciphertext here.
    fast.DecryptChained(data.data(), a.data(), length);
    generic.BlockCipher64::DecryptChained(data.data(), b.data(), length);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ChainValue(fast), ChainValue(generic));
}

TEST(BlockModes, FastCbcLoopsEqualTheGenericOnes) {
    std::vector<const blowfish_rounds::Kernels*> builds = {&blowfish_rounds::kPortable};
    // The BMI build is checked only when the processor reports BMI.
    if (blowfish_rounds::ProcessorHasBmi()) builds.push_back(&blowfish_rounds::kBmi);
    for (const auto* build : builds) {
        // Lengths 0 to 80 reach ten blocks, so the four-block decryption batches end with 0 to 3
        // blocks left over, and every tail length is exercised.
        for (std::size_t length = 0; length <= 80; ++length) {
            SCOPED_TRACE(std::string(build->name) + " " + std::to_string(length));
            ExpectSameCbc(*build, length);
        }
    }
}

TEST(BlockModes, CounterWrapsAtTheTop) {
    Blowfish cipher;
    // No IV is given here; LoadIV sets the counter directly.
    cipher.SetKey(kKey.data(), 448);
    cipher.SetMode(CipherMode::Ctr);
    Bytes block(8);
    cipher.LoadIV(Hex("FFFFFFFFFFFFFFFF").data());
    cipher.EncryptBuffer(block.data(), block.data(), 8);
    // A counter of all FF bytes rolls over to all zeros, and the carry out of the top byte is
    // lost.
    EXPECT_EQ(ChainValue(cipher), Hex("0000000000000000"));
    cipher.LoadIV(Hex("00000000000000FF").data());
    cipher.EncryptBuffer(block.data(), block.data(), 3);  // a tail advances it too
    EXPECT_EQ(ChainValue(cipher), Hex("0000000000000100"));
}

TEST(BlockModes, UnknownModeLeavesOutputAlone) {
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448);
    // With a value outside the named modes, neither direction writes to the output.
    cipher.SetMode(static_cast<CipherMode>(7));
    Bytes out(8, 0x5A);
    const Bytes in(8, 1);
    cipher.EncryptBuffer(in.data(), out.data(), 8);
    cipher.DecryptBuffer(in.data(), out.data(), 8);
    EXPECT_EQ(out, Bytes(8, 0x5A));
}

// A key with no IV makes both the stored IV and the chain E(zero block); LoadIV then replaces the
// chain.
TEST(BlockModes, KeyWithoutIVStartsFromTheEncryptedZeroBlock) {
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448);
    const Bytes cv = ChainValue(cipher);
    EXPECT_EQ(cv, Block(cipher, Bytes(8, 0)));
    EXPECT_EQ(Bytes(cipher.IV(), cipher.IV() + 8), cv);
    cipher.LoadIV(kIV.data());
    EXPECT_EQ(ChainValue(cipher), kIV);
}

// SHA-512 cut to a chosen size, or failing when fed: a stand-in for the
// other hash classes a cipher can be keyed through.
class CutSha512 : public Hash {
public:
    explicit CutSha512(int bits, bool failWhenFed = false) : bits_(bits), failWhenFed_(failWhenFed) {}

    int Id() const override { return -1; }
    std::string_view Algorithm() const override { return "cut SHA512"; }
    // Reports the cut size, and the phrase keying limits the key length to it.
    int HashSize() const override { return bits_; }

    void Start() override {
        inner_.Start();
        initialized_ = true;
    }
    void Feed(const void* buffer, std::size_t count) override {
        // Throws on every Feed when set to fail, which gives a hash failure in the middle of
        // keying.
        if (failWhenFed_) throw HashError("Hash not initialized");
        inner_.Feed(buffer, count);
    }
    void Finish(void* digest) override {
        std::uint8_t full[64];
        inner_.Finish(full);
        // Copies the leading bits_/8 bytes of the full 64-byte digest; below 8 bits, nothing is
        // copied.
        if (bits_ >= 8) std::memcpy(digest, full, static_cast<std::size_t>(bits_) / 8);
        // Finish wipes the hash, so a finished hash is no longer initialized.
        Wipe();
    }
    void Wipe() override {
        inner_.Wipe();
        initialized_ = false;
    }

private:
    Sha512 inner_;
    int bits_;
    bool failWhenFed_;
};

TEST(PhraseKeying, KeyIsTheDigestCutToWhatCipherAndHashAllow) {
    const std::string phrase = "a pass phrase";
    const Bytes digest = test::OracleSha512(Bytes(phrase.begin(), phrase.end()));
    const struct {
        int hashBits;
        std::uint32_t keyBits;
    } cases[] = {{512, 448}, {448, 448}, {256, 256}, {64, 64}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hashBits);
        CutSha512 hash(c.hashBits);
        Blowfish fromPhrase, fromKey;
        fromPhrase.SetKeyFromPhrase(phrase, hash);
        // Keying leaves the hash wiped.
        EXPECT_FALSE(hash.Initialized());
        fromKey.SetKey(digest.data(), c.keyBits);
        // Neither cipher has an IV, so both chains are E(zero block); they match only if the keys
        // match, and the tables are compared as well.
        EXPECT_EQ(ChainValue(fromPhrase), ChainValue(fromKey));
        EXPECT_EQ(0, std::memcmp(fromPhrase.SBoxes(), fromKey.SBoxes(), sizeof fromKey.SBoxes()));
        EXPECT_EQ(0, std::memcmp(fromPhrase.PArray(), fromKey.PArray(), sizeof fromKey.PArray()));
    }

    // Through a temporary SHA-512, as the password verifier keys: the first
    // 56 bytes of the digest.
    Blowfish fromPhrase, fromKey;
    fromPhrase.SetKeyFromPhrase<Sha512>(phrase);
    fromKey.SetKey(digest.data(), 448);
    EXPECT_EQ(ChainValue(fromPhrase), ChainValue(fromKey));
    EXPECT_EQ(Encrypt(fromPhrase, test::PatternBytes(40, 1)), Encrypt(fromKey, test::PatternBytes(40, 1)));
    EXPECT_EQ(0, std::memcmp(fromPhrase.SBoxes(), fromKey.SBoxes(), sizeof fromKey.SBoxes()));
}

TEST(PhraseKeying, AnyFailureBecomesTheDigestMessage) {
    struct Case {
        const char* name;
        int hashBits;
        bool failWhenFed;
    };
    // A failing hash, and a digest too short to be a key.
    for (const Case& c : {Case{"failing hash", 512, true}, Case{"4-bit digest", 4, false}}) {
        SCOPED_TRACE(c.name);
        Blowfish cipher;
        cipher.SetKey(kKey.data(), 448);
        CutSha512 hash(c.hashBits, c.failWhenFed);
        try {
            cipher.SetKeyFromPhrase("phrase", hash);
            FAIL() << "accepted";
        } catch (const CipherError& e) {
            // Both failures come out as a CipherError carrying this message.
            EXPECT_STREQ(e.what(), "Unable to allocate sufficient memory for hash digest");
        }
        // A failed phrase keying unkeys a cipher that was keyed before, and it still wipes the
        // hash.
        EXPECT_FALSE(cipher.Initialized());
        EXPECT_FALSE(hash.Initialized());
    }
}

TEST(TextEncryption, LengthsAndRoundTrip) {
    Blowfish cipher;
    const struct {
        std::string text;
        std::size_t length;
        const char* ending;
    } cases[] = {{"", 0, ""}, {"a", 4, "=="}, {"ab", 4, "="}, {"abc", 4, ""}, {"password!", 12, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        cipher.SetKeyFromPhrase<Sha512>("phrase");
        const std::string encrypted = cipher.EncryptText(c.text);
        EXPECT_EQ(encrypted.size(), c.length);
        EXPECT_TRUE(encrypted.ends_with(c.ending));
        // The cipher is keyed again so that decryption starts from the chain that encryption
        // started from.
        cipher.SetKeyFromPhrase<Sha512>("phrase");
        EXPECT_EQ(cipher.DecryptText(encrypted), c.text);
    }
}

TEST(TextEncryption, IsEightBitFeedbackWhateverTheMode) {
    const std::string text = "eight-bit feedback, seventeen+ bytes";
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448, kIV.data());
    cipher.SetMode(CipherMode::Cfb8);
    const Bytes raw = Encrypt(cipher, Bytes(text.begin(), text.end()));
    // The text is longer than two blocks, so it would come out differently under a block mode;
    // EncryptText matches 8-bit CFB whatever mode is set.
    for (CipherMode mode : {CipherMode::Cfb8, CipherMode::Cbc, CipherMode::Ctr}) {
        cipher.SetMode(mode);
        cipher.RestartChain();
        const std::string decoded = FromBase64Text(cipher.EncryptText(text));
        EXPECT_EQ(Bytes(decoded.begin(), decoded.end()), raw);
    }
}

// A stream that hands out at most `step` bytes per read and records what it
// was asked for: the record writer's chained stream reads like this.
class TrickleStream : public MemoryStream {
public:
    TrickleStream(test::Bytes bytes, std::int64_t step) : MemoryStream(std::move(bytes)), step_(step) {}
    std::int64_t Read(void* buffer, std::int64_t count) override {
        requests.push_back(count);
        // Every request is recorded before the cap is applied.
        return MemoryStream::Read(buffer, std::min(count, step_));
    }
    std::vector<std::int64_t> requests;

private:
    std::int64_t step_;
};

TEST(StreamData, ChunksEncryptLikeOneBuffer) {
    const Bytes plain = test::PatternBytes(8192 * 2 + 3, 21);
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448, kIV.data());
    const Bytes expected = Encrypt(cipher, plain);

    // One step is larger than 8192, and two are smaller: 1000 is a multiple of 8 and 276 is not.
    for (std::int64_t step : {std::int64_t{1} << 20, std::int64_t{276}, std::int64_t{1000}}) {
        SCOPED_TRACE(step);
        TrickleStream in(plain, step);
        MemoryStream out;
        cipher.RestartChain();
        // 16387 = 8192 * 2 + 3, the whole source. Even reads of 276 bytes must not end the message
        // as a tail.
        EXPECT_EQ(cipher.EncryptStreamData(in, out, in.Size()), 16387);
        EXPECT_EQ(out.Bytes(), expected);
        if (step > 8192) {
            // With reads that are never short, the requests show that the data is taken in chunks
            // of 8192 bytes.
            EXPECT_EQ(in.requests, (std::vector<std::int64_t>{8192, 8192, 3}));
        }

        TrickleStream back(out.Bytes(), step);
        MemoryStream restored;
        cipher.RestartChain();
        EXPECT_EQ(cipher.DecryptStreamData(back, restored, back.Size()), 16387);
        EXPECT_EQ(restored.Bytes(), plain);
    }
}

TEST(StreamData, StartsAtThePositionsAndStopsWhereTheSourceEnds) {
    const Bytes plain = test::PatternBytes(100, 3);
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448, kIV.data());
    const Bytes expected = Encrypt(cipher, Bytes(plain.begin() + 10, plain.end()));

    MemoryStream in(plain), out(Bytes(4, 0xEE));
    in.SetPosition(10);
    out.SetPosition(4);
    cipher.RestartChain();
    // Only the 90 bytes after position 10 exist, so the return value is 90 and not 1000.
    EXPECT_EQ(cipher.EncryptStreamData(in, out, 1000), 90);  // asked for more than there is
    Bytes written(out.Bytes().begin() + 4, out.Bytes().end());
    EXPECT_EQ(written, expected);
    // Writing starts at the output's position, so the 4 bytes before it are kept.
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + 4), Bytes(4, 0xEE));
}

// Accepts a few bytes, then refuses: a full disk.
class FullStream : public MemoryStream {
public:
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        // Room is measured from the current size, so once 100 bytes are held every write returns
        // 0.
        const std::int64_t room = std::max<std::int64_t>(0, 100 - Size());
        return MemoryStream::Write(buffer, std::min(count, room));
    }
};

TEST(StreamData, ShortWriteIsAnError) {
    Blowfish cipher;
    cipher.SetKey(kKey.data(), 448, kIV.data());
    MemoryStream in(test::PatternBytes(1000, 1));
    FullStream out;
    try {
        cipher.EncryptStreamData(in, out, in.Size());
        FAIL() << "short write not reported";
    } catch (const WriteError& e) {
        // A write that stores fewer bytes than given raises WriteError.
        EXPECT_STREQ(e.what(), "Stream write error");
    }
}

}  // namespace
}  // namespace qm
