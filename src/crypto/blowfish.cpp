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
    std::memset(sBoxes_, 0xFF, sizeof sBoxes_);
    std::memset(pArray_, 0xFF, sizeof pArray_);
}

Blowfish::~Blowfish() {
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
    std::uint32_t cl = LoadBig32(chainValue_), cr = LoadBig32(chainValue_ + 4);
    kernels_->encryptCbc(pArray_, &sBoxes_[0][0], src, dst, count / 8, cl, cr);
    StoreBig32(chainValue_, cl);
    StoreBig32(chainValue_ + 4, cr);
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
    if (&other == this) throw CipherError("A cipher cannot be paired with itself");
    CheckInitialized();
    other.CheckInitialized();
    const auto* srcA = static_cast<const std::uint8_t*>(inA);
    const auto* srcB = static_cast<const std::uint8_t*>(inB);
    auto* dstA = static_cast<std::uint8_t*>(outA);
    auto* dstB = static_cast<std::uint8_t*>(outB);
    blowfish_rounds::CbcLane a{pArray_, &sBoxes_[0][0],         srcA,
                               dstA,    LoadBig32(chainValue_), LoadBig32(chainValue_ + 4)};
    blowfish_rounds::CbcLane b{other.pArray_, &other.sBoxes_[0][0],         srcB,
                               dstB,          LoadBig32(other.chainValue_), LoadBig32(other.chainValue_ + 4)};
    const std::size_t blocksA = countA / 8, blocksB = countB / 8;
    const std::size_t together = std::min(blocksA, blocksB);
    kernels_->encryptCbcPair(a, b, together);
    kernels_->encryptCbc(a.p, a.s, a.in, a.out, blocksA - together, a.cl, a.cr);
    kernels_->encryptCbc(b.p, b.s, b.in, b.out, blocksB - together, b.cl, b.cr);
    StoreBig32(chainValue_, a.cl);
    StoreBig32(chainValue_ + 4, a.cr);
    StoreBig32(other.chainValue_, b.cl);
    StoreBig32(other.chainValue_ + 4, b.cr);
    if (countA % 8) EncryptTail(srcA + blocksA * 8, dstA + blocksA * 8, countA % 8);
    if (countB % 8) other.EncryptTail(srcB + blocksB * 8, dstB + blocksB * 8, countB % 8);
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
