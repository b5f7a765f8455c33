/*
 * Implements the Blowfish block cipher over a block-cipher base class. A key fills the P array and
 * S boxes, which the rounds and a chosen set of round kernels use to encrypt single blocks or CBC
 * chains. The chain's running value sits in chainValue_ between calls, so consecutive calls
 * continue one chain. Several ciphers can also run their chains side by side through the kernels'
 * multi-lane routines. Each encrypting or decrypting call first checks that a key has been set.
 */
#include "blowfish.h"

#include <algorithm>
#include <cstring>

#include "blowfish_rounds.h"
#include "blowfish_tables.h"
#include "byte_order.h"
#include "crypto/errors.h"
#include "platform/errors.h"
#include "platform/secure_memory.h"

namespace qm {

Blowfish::Blowfish() : Blowfish(blowfish_rounds::Fastest()) {}

Blowfish::Blowfish(const blowfish_rounds::Kernels& kernels) : kernels_(&kernels) {
    // Tables start as 0xFF filler, the same value Wipe writes back, until a key is expanded.
    std::memset(sBoxes_, 0xFF, sizeof sBoxes_);
    std::memset(pArray_, 0xFF, sizeof pArray_);
}

Blowfish::~Blowfish() {
    // An unkeyed cipher still holds only the constructor's filler, so wiping is skipped.
    if (initialized_) Blowfish::Wipe();
}

void Blowfish::Wipe() {
    platform::SecureFill(sBoxes_, 0xFF, sizeof sBoxes_);
    platform::SecureFill(pArray_, 0xFF, sizeof pArray_);
    BlockCipher64::Wipe();
}

void Blowfish::ExpandKey(const void* key, std::uint32_t sizeInBits) {
    const auto* k = static_cast<const std::uint8_t*>(key);
    const std::uint32_t n = sizeInBits / 8;  // SetKey guarantees n >= 1

    std::memcpy(pArray_, kBlowfishInitialP, sizeof pArray_);
    std::memcpy(sBoxes_, kBlowfishInitialS, sizeof sBoxes_);

    std::uint32_t j = 0;
    // Key bytes are taken in a cycle, four per P entry, big end first: with a 3-byte key k0 k1 k2,
    // P[0] is XORed with k0 k1 k2 k0 and P[1] with k1 k2 k0 k1.
    for (int i = 0; i < 18; ++i) {
        std::uint32_t a = 0;
        for (int b = 0; b < 4; ++b) {
            a = (a << 8) | k[j];
            j = j + 1 == n ? 0 : j + 1;
        }
        pArray_[i] ^= a;
    }

    kernels_->replaceTables(pArray_, &sBoxes_[0][0]);
}

void Blowfish::EncryptBlock(const void* in, void* out) const {
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    // The block is read as two big-endian 32-bit halves, bytes 0-3 and 4-7, and written back the
    // same way.
    std::uint32_t l = LoadBig32(src), r = LoadBig32(src + 4);
    blowfish_rounds::EncryptHalves(pArray_, &sBoxes_[0][0], l, r);
    auto* dst = static_cast<std::uint8_t*>(out);
    StoreBig32(dst, l);
    StoreBig32(dst + 4, r);
}

void Blowfish::DecryptBlock(const void* in, void* out) const {
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    std::uint32_t l = LoadBig32(src), r = LoadBig32(src + 4);
    blowfish_rounds::DecryptHalves(pArray_, &sBoxes_[0][0], l, r);
    auto* dst = static_cast<std::uint8_t*>(out);
    StoreBig32(dst, l);
    StoreBig32(dst + 4, r);
}

void Blowfish::EncryptChained(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    // The running chain value is loaded into halves for the kernel and stored back afterwards, so
    // the next call continues the same chain.
    std::uint32_t cl = LoadBig32(chainValue_), cr = LoadBig32(chainValue_ + 4);
    kernels_->encryptCbc(pArray_, &sBoxes_[0][0], src, dst, count / 8, cl, cr);
    StoreBig32(chainValue_, cl);
    StoreBig32(chainValue_ + 4, cr);
    // Example: count 21 runs 2 whole blocks (16 bytes) through the kernel and hands the last 5
    // bytes to EncryptTail.
    const std::size_t whole = count / 8 * 8;
    if (count % 8) EncryptTail(src + whole, dst + whole, count % 8);
}

void Blowfish::DecryptChained(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    std::uint32_t cl = LoadBig32(chainValue_), cr = LoadBig32(chainValue_ + 4);
    kernels_->decryptCbc(pArray_, &sBoxes_[0][0], src, dst, count / 8, cl, cr);
    StoreBig32(chainValue_, cl);
    StoreBig32(chainValue_ + 4, cr);
    const std::size_t whole = count / 8 * 8;
    if (count % 8) EncryptTail(src + whole, dst + whole, count % 8);
}

void Blowfish::EncryptChainedPair(Blowfish& other, const void* inA, void* outA, std::size_t countA,
                                  const void* inB, void* outB, std::size_t countB) {
    const ChainedMessage messages[] = {{this, inA, outA, countA}, {&other, inB, outB, countB}};
    EncryptChainedMany(messages);
}

void Blowfish::EncryptChainedMany(std::span<const ChainedMessage> messages) {
    const std::size_t n = messages.size();
    // Both checks run before any cipher is touched; each lane writes its chain value back to its
    // own cipher, so two lanes on one cipher are refused.
    if (n > kMaxChainedMessages) throw CipherError("At most four messages can be encrypted at once");
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (messages[i].cipher == messages[j].cipher)
                throw CipherError("A cipher cannot encrypt two messages at once");
        }
    }
    for (const ChainedMessage& m : messages) m.cipher->CheckInitialized();
    if (n == 0) return;

    blowfish_rounds::CbcLane lanes[kMaxChainedMessages];
    std::size_t left[kMaxChainedMessages];
    for (std::size_t i = 0; i < n; ++i) {
        Blowfish& cipher = *messages[i].cipher;
        lanes[i] = {cipher.pArray_,
                    &cipher.sBoxes_[0][0],
                    static_cast<const std::uint8_t*>(messages[i].in),
                    static_cast<std::uint8_t*>(messages[i].out),
                    LoadBig32(cipher.chainValue_),
                    LoadBig32(cipher.chainValue_ + 4)};
        left[i] = messages[i].count / 8;
    }

    // As many chains at once as have blocks left, each run as long as the
    // shortest of them lasts; then again with the ones still going.
    const blowfish_rounds::Kernels& kernels = *messages[0].cipher->kernels_;
    // Example: messages of 40, 16 and 24 bytes have 5, 2 and 3 blocks; the first round runs all
    // three for 2 blocks, leaving 3, 0, 1; the second runs two for 1, leaving 2, 0, 0; the last
    // runs one chain for 2.
    for (;;) {
        std::size_t going[kMaxChainedMessages];
        std::size_t k = 0;
        for (std::size_t i = 0; i < n; ++i) {
            if (left[i] > 0) going[k++] = i;
        }
        if (k == 0) break;
        std::size_t blocks = left[going[0]];
        blowfish_rounds::CbcLane run[kMaxChainedMessages];
        for (std::size_t g = 0; g < k; ++g) {
            blocks = std::min(blocks, left[going[g]]);
            run[g] = lanes[going[g]];
        }
        // All lanes run with the first message's kernel set; the default takes every case above
        // three chains.
        switch (k) {
            case 1:
                kernels.encryptCbc(run[0].p, run[0].s, run[0].in, run[0].out, blocks, run[0].cl, run[0].cr);
                // The lane's pointers are moved past the blocks here so a later round starts where
                // this one stopped.
                run[0].in += blocks * 8;
                run[0].out += blocks * 8;
                break;
            case 2: kernels.encryptCbcPair(run[0], run[1], blocks); break;
            case 3: kernels.encryptCbcTriple(run, blocks); break;
            default: kernels.encryptCbcQuad(run, blocks); break;
        }
        for (std::size_t g = 0; g < k; ++g) {
            lanes[going[g]] = run[g];
            left[going[g]] -= blocks;
        }
    }

    // Chain values go back to their ciphers, then each message's 1 to 7 leftover bytes go through
    // its own cipher's EncryptTail.
    for (std::size_t i = 0; i < n; ++i) {
        Blowfish& cipher = *messages[i].cipher;
        StoreBig32(cipher.chainValue_, lanes[i].cl);
        StoreBig32(cipher.chainValue_ + 4, lanes[i].cr);
        const std::size_t count = messages[i].count, whole = count / 8 * 8;
        if (count % 8) {
            cipher.EncryptTail(static_cast<const std::uint8_t*>(messages[i].in) + whole,
                               static_cast<std::uint8_t*>(messages[i].out) + whole, count % 8);
        }
    }
}

bool Blowfish::CheckVectors() {
    struct Vector {
        std::uint8_t key[8], plain[8], cipher[8];
    };
    static const Vector kVectors[2] = {
        {{0, 0, 0, 0, 0, 0, 0, 0},
         {0, 0, 0, 0, 0, 0, 0, 0},
         {0x4E, 0xF9, 0x97, 0x45, 0x61, 0x98, 0xDD, 0x78}},
        {{0x7C, 0xA1, 0x10, 0x45, 0x4A, 0x1A, 0x6E, 0x57},
         {0x01, 0xA1, 0xD6, 0xD0, 0x39, 0x77, 0x67, 0x42},
         {0x59, 0xC6, 0x82, 0x45, 0xEB, 0x05, 0x28, 0x2B}},
    };
    Blowfish cipher;
    bool ok = true;
    // Each triple is encrypted and checked, decrypted back and checked, then wiped; ok ends true
    // only when all four comparisons match, and once it is false the later comparisons are skipped
    // though the cipher still runs.
    for (const Vector& v : kVectors) {
        std::uint8_t block[8];
        cipher.SetKey(v.key, 64, nullptr);
        cipher.EncryptBlock(v.plain, block);
        ok = ok && std::memcmp(block, v.cipher, 8) == 0;
        cipher.RestartChain();
        cipher.DecryptBlock(block, block);
        ok = ok && std::memcmp(block, v.plain, 8) == 0;
        cipher.Wipe();
    }
    return ok;
}

}  // namespace qm
