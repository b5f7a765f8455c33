#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "cipher.h"

namespace qm {

namespace blowfish_rounds {
struct Kernels;
}

// Blowfish: 64-bit blocks, keys of 8 to 448 bits, 16 rounds, big-endian
// halves.
class Blowfish : public BlockCipher64 {
public:
    Blowfish();
    // With a chosen build of the hot loops, so that tests and benchmarks can
    // compare them; the plain constructor takes the fastest the processor runs.
    explicit Blowfish(const blowfish_rounds::Kernels& kernels);
    ~Blowfish() override;

    static constexpr int kId = 5;
    static constexpr std::string_view kAlgorithm = "Blowfish";
    static constexpr int kMaxKeySize = 448;
    // Two published known answers, each encrypted and decrypted back.
    static bool CheckVectors();

    int Id() const override { return kId; }
    std::string_view Algorithm() const override { return kAlgorithm; }
    int MaxKeySize() const override { return kMaxKeySize; }

    void Wipe() override;  // S-boxes and P-array <- FF bytes, then the chain
    // One bare block; in and out may be the same 8 bytes.
    void EncryptBlock(const void* in, void* out) const override;
    void DecryptBlock(const void* in, void* out) const override;

    // CBC is the vault's mode: it gets a loop of its own with the block
    // function inlined (same results as the generic 64-bit modes).
    void EncryptChained(const void* in, void* out, std::size_t count) override;
    void DecryptChained(const void* in, void* out, std::size_t count) override;

    // Two messages in CBC at once: countA bytes under this cipher and countB
    // bytes under other, each exactly as its own EncryptChained would give
    // them (tail rule included) and each moving its own chain. While both
    // have whole blocks left the two chains run interleaved, which is nearly
    // twice as fast as one after the other; the longer one ends alone. Runs
    // this cipher's build of the hot loops. In and out of one message may be
    // the same memory; the two messages must not overlap. Both ciphers must
    // be keyed (CipherError "Cipher not initialized") and must be two.
    void EncryptChainedPair(Blowfish& other, const void* inA, void* outA, std::size_t countA, const void* inB,
                            void* outB, std::size_t countB);

    // One message of EncryptChainedMany: count bytes from in to out under
    // cipher, moving cipher's chain.
    struct ChainedMessage {
        Blowfish* cipher;
        const void* in;
        void* out;
        std::size_t count;
    };
    static constexpr std::size_t kMaxChainedMessages = 4;
    // Up to four messages in CBC at once, as EncryptChainedPair: each exactly
    // as its cipher's EncryptChained would give it. Four chains run
    // interleaved while four have whole blocks left (about 1.6 times as fast
    // as two), then three, two, and the last alone. Runs the first message's
    // build of the hot loops. Every cipher must be keyed (CipherError "Cipher
    // not initialized") and each used once; more than four messages is a
    // CipherError too. Nothing is written or moved when it raises.
    static void EncryptChainedMany(std::span<const ChainedMessage> messages);

    // Read-only views, for the self-test and the wipe checks.
    const std::uint32_t (&SBoxes() const)[4][256] { return sBoxes_; }
    const std::uint32_t (&PArray() const)[18] { return pArray_; }

protected:
    void ExpandKey(const void* key, std::uint32_t sizeInBits) override;

private:
    alignas(64) std::uint32_t sBoxes_[4][256];
    std::uint32_t pArray_[18];
    const blowfish_rounds::Kernels* kernels_;
};

}  // namespace qm
