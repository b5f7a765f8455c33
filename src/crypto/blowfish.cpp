#include "blowfish.h"

#include <cstring>

#include "blowfish_tables.h"
#include "exceptions.h"
#include "secure_fill.h"

namespace qm {

namespace {

inline std::uint32_t LoadBig32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return __builtin_bswap32(v);
}

inline void StoreBig32(std::uint8_t* p, std::uint32_t v)
{
    v = __builtin_bswap32(v);
    std::memcpy(p, &v, 4);
}

// F(x) = ((S1[a] + S2[b]) XOR S3[c]) + S4[d], with a, b, c, d the bytes of x
// from the most significant. The S-boxes lie one after another; the indices
// are pointer-sized so that each box's offset folds into the addressing
// instead of costing an addition on the round's critical path.
#define QM_BF_F(s, x)                                                                 \
    ((((s)[std::size_t{(x) >> 24}] + (s)[256 + std::size_t{static_cast<std::uint8_t>((x) >> 16)}]) ^ \
      (s)[512 + std::size_t{static_cast<std::uint8_t>((x) >> 8)}]) +                  \
     (s)[768 + std::size_t{static_cast<std::uint8_t>(x)}])

// The sixteen rounds, unrolled, with the swaps folded away: each P entry is
// XORed into the half it belongs to together with the round's F.
[[gnu::always_inline]] inline void EncryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                          std::uint32_t& right)
{
    std::uint32_t l = left ^ p[0];
    std::uint32_t r = right;
    r ^= QM_BF_F(s, l) ^ p[1];
    l ^= QM_BF_F(s, r) ^ p[2];
    r ^= QM_BF_F(s, l) ^ p[3];
    l ^= QM_BF_F(s, r) ^ p[4];
    r ^= QM_BF_F(s, l) ^ p[5];
    l ^= QM_BF_F(s, r) ^ p[6];
    r ^= QM_BF_F(s, l) ^ p[7];
    l ^= QM_BF_F(s, r) ^ p[8];
    r ^= QM_BF_F(s, l) ^ p[9];
    l ^= QM_BF_F(s, r) ^ p[10];
    r ^= QM_BF_F(s, l) ^ p[11];
    l ^= QM_BF_F(s, r) ^ p[12];
    r ^= QM_BF_F(s, l) ^ p[13];
    l ^= QM_BF_F(s, r) ^ p[14];
    r ^= QM_BF_F(s, l) ^ p[15];
    l ^= QM_BF_F(s, r) ^ p[16];
    left = r ^ p[17];
    right = l;
}

[[gnu::always_inline]] inline void DecryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                          std::uint32_t& right)
{
    std::uint32_t l = left ^ p[17];
    std::uint32_t r = right;
    r ^= QM_BF_F(s, l) ^ p[16];
    l ^= QM_BF_F(s, r) ^ p[15];
    r ^= QM_BF_F(s, l) ^ p[14];
    l ^= QM_BF_F(s, r) ^ p[13];
    r ^= QM_BF_F(s, l) ^ p[12];
    l ^= QM_BF_F(s, r) ^ p[11];
    r ^= QM_BF_F(s, l) ^ p[10];
    l ^= QM_BF_F(s, r) ^ p[9];
    r ^= QM_BF_F(s, l) ^ p[8];
    l ^= QM_BF_F(s, r) ^ p[7];
    r ^= QM_BF_F(s, l) ^ p[6];
    l ^= QM_BF_F(s, r) ^ p[5];
    r ^= QM_BF_F(s, l) ^ p[4];
    l ^= QM_BF_F(s, r) ^ p[3];
    r ^= QM_BF_F(s, l) ^ p[2];
    l ^= QM_BF_F(s, r) ^ p[1];
    left = r ^ p[0];
    right = l;
}

// Four independent blocks at once: CBC decryption has no chain between the
// block decryptions, so their table look-ups can overlap.
#define QM_BF_STEP4(x, y, k)                 \
    y##0 ^= QM_BF_F(s, x##0) ^ p[k];         \
    y##1 ^= QM_BF_F(s, x##1) ^ p[k];         \
    y##2 ^= QM_BF_F(s, x##2) ^ p[k];         \
    y##3 ^= QM_BF_F(s, x##3) ^ p[k];

[[gnu::always_inline]] inline void DecryptHalves4(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t* left,
                           std::uint32_t* right)
{
    std::uint32_t l0 = left[0] ^ p[17], l1 = left[1] ^ p[17], l2 = left[2] ^ p[17],
                  l3 = left[3] ^ p[17];
    std::uint32_t r0 = right[0], r1 = right[1], r2 = right[2], r3 = right[3];
    QM_BF_STEP4(l, r, 16)
    QM_BF_STEP4(r, l, 15)
    QM_BF_STEP4(l, r, 14)
    QM_BF_STEP4(r, l, 13)
    QM_BF_STEP4(l, r, 12)
    QM_BF_STEP4(r, l, 11)
    QM_BF_STEP4(l, r, 10)
    QM_BF_STEP4(r, l, 9)
    QM_BF_STEP4(l, r, 8)
    QM_BF_STEP4(r, l, 7)
    QM_BF_STEP4(l, r, 6)
    QM_BF_STEP4(r, l, 5)
    QM_BF_STEP4(l, r, 4)
    QM_BF_STEP4(r, l, 3)
    QM_BF_STEP4(l, r, 2)
    QM_BF_STEP4(r, l, 1)
    left[0] = r0 ^ p[0];
    left[1] = r1 ^ p[0];
    left[2] = r2 ^ p[0];
    left[3] = r3 ^ p[0];
    right[0] = l0;
    right[1] = l1;
    right[2] = l2;
    right[3] = l3;
}

#undef QM_BF_STEP4

}  // namespace

TBlowfish::TBlowfish()
{
    std::memset(sBoxes_, 0xFF, sizeof sBoxes_);
    std::memset(pArray_, 0xFF, sizeof pArray_);
}

TBlowfish::~TBlowfish()
{
    if (initialized_)
        TBlowfish::Wipe();
}

void TBlowfish::Wipe()
{
    SecureFill(sBoxes_, 0xFF, sizeof sBoxes_);
    SecureFill(pArray_, 0xFF, sizeof pArray_);
    TBlockCipher64::Wipe();
}

void TBlowfish::ExpandKey(const void* key, std::uint32_t sizeInBits)
{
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

    // Each encryption sees the tables as replaced so far.
    const std::uint32_t* s = &sBoxes_[0][0];
    std::uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptHalves(pArray_, s, l, r);
        pArray_[i] = l;
        pArray_[i + 1] = r;
    }
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; i += 2) {
            EncryptHalves(pArray_, s, l, r);
            sBoxes_[box][i] = l;
            sBoxes_[box][i + 1] = r;
        }
    }
}

void TBlowfish::EncryptBlock(const void* in, void* out)
{
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    std::uint32_t l = LoadBig32(src), r = LoadBig32(src + 4);
    EncryptHalves(pArray_, &sBoxes_[0][0], l, r);
    auto* dst = static_cast<std::uint8_t*>(out);
    StoreBig32(dst, l);
    StoreBig32(dst + 4, r);
}

void TBlowfish::DecryptBlock(const void* in, void* out)
{
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    std::uint32_t l = LoadBig32(src), r = LoadBig32(src + 4);
    DecryptHalves(pArray_, &sBoxes_[0][0], l, r);
    auto* dst = static_cast<std::uint8_t*>(out);
    StoreBig32(dst, l);
    StoreBig32(dst + 4, r);
}

void TBlowfish::EncryptChained(const void* in, void* out, std::size_t count)
{
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    const std::uint32_t* p = pArray_;
    const std::uint32_t* s = &sBoxes_[0][0];

    std::uint32_t cl = LoadBig32(chainValue_), cr = LoadBig32(chainValue_ + 4);
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        cl ^= LoadBig32(src);
        cr ^= LoadBig32(src + 4);
        EncryptHalves(p, s, cl, cr);
        StoreBig32(dst, cl);
        StoreBig32(dst + 4, cr);
    }
    StoreBig32(chainValue_, cl);
    StoreBig32(chainValue_ + 4, cr);
    if (count % 8)
        EncryptTail(src, dst, count % 8);
}

void TBlowfish::DecryptChained(const void* in, void* out, std::size_t count)
{
    CheckInitialized();
    const auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    const std::uint32_t* p = pArray_;
    const std::uint32_t* s = &sBoxes_[0][0];

    std::uint32_t cl = LoadBig32(chainValue_), cr = LoadBig32(chainValue_ + 4);
    std::size_t n = count / 8;
    for (; n >= 4; n -= 4, src += 32, dst += 32) {
        std::uint32_t l[4], r[4], cipherL[4], cipherR[4];
        for (int i = 0; i < 4; ++i) {
            cipherL[i] = l[i] = LoadBig32(src + 8 * i);
            cipherR[i] = r[i] = LoadBig32(src + 8 * i + 4);
        }
        DecryptHalves4(p, s, l, r);
        StoreBig32(dst, l[0] ^ cl);
        StoreBig32(dst + 4, r[0] ^ cr);
        for (int i = 1; i < 4; ++i) {
            StoreBig32(dst + 8 * i, l[i] ^ cipherL[i - 1]);
            StoreBig32(dst + 8 * i + 4, r[i] ^ cipherR[i - 1]);
        }
        cl = cipherL[3];
        cr = cipherR[3];
    }
    for (; n > 0; --n, src += 8, dst += 8) {
        const std::uint32_t cipherL = LoadBig32(src), cipherR = LoadBig32(src + 4);
        std::uint32_t l = cipherL, r = cipherR;
        DecryptHalves(p, s, l, r);
        StoreBig32(dst, l ^ cl);
        StoreBig32(dst + 4, r ^ cr);
        cl = cipherL;
        cr = cipherR;
    }
    StoreBig32(chainValue_, cl);
    StoreBig32(chainValue_ + 4, cr);
    if (count % 8)
        EncryptTail(src, dst, count % 8);
}

bool TBlowfish::CheckVectors()
{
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
    TBlowfish cipher;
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
