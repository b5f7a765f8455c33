/*
 * Implements SHA-512. Start loads the initial state, and Feed counts the message length in 128
 * bits and passes each filled 128-byte block to Compress. Finish pads the message, appends the
 * length, compresses the last one or two blocks and writes the digest big-endian. Compress and
 * Wipe burn the message schedule, the buffer and the state, so after Finish or Wipe a new Start is
 * needed. CheckVectors runs two stored known answers through a fresh object.
 */
#include "sha512.h"

#include <cstring>

#include "byte_order.h"
#include "crypto/errors.h"
#include "platform/secure_memory.h"

namespace qm {

namespace {

constexpr std::uint64_t kRoundConstants[80] = {
    0x428a2f98d728ae22ULL, 0x7137449123ef65cdULL, 0xb5c0fbcfec4d3b2fULL, 0xe9b5dba58189dbbcULL,
    0x3956c25bf348b538ULL, 0x59f111f1b605d019ULL, 0x923f82a4af194f9bULL, 0xab1c5ed5da6d8118ULL,
    0xd807aa98a3030242ULL, 0x12835b0145706fbeULL, 0x243185be4ee4b28cULL, 0x550c7dc3d5ffb4e2ULL,
    0x72be5d74f27b896fULL, 0x80deb1fe3b1696b1ULL, 0x9bdc06a725c71235ULL, 0xc19bf174cf692694ULL,
    0xe49b69c19ef14ad2ULL, 0xefbe4786384f25e3ULL, 0x0fc19dc68b8cd5b5ULL, 0x240ca1cc77ac9c65ULL,
    0x2de92c6f592b0275ULL, 0x4a7484aa6ea6e483ULL, 0x5cb0a9dcbd41fbd4ULL, 0x76f988da831153b5ULL,
    0x983e5152ee66dfabULL, 0xa831c66d2db43210ULL, 0xb00327c898fb213fULL, 0xbf597fc7beef0ee4ULL,
    0xc6e00bf33da88fc2ULL, 0xd5a79147930aa725ULL, 0x06ca6351e003826fULL, 0x142929670a0e6e70ULL,
    0x27b70a8546d22ffcULL, 0x2e1b21385c26c926ULL, 0x4d2c6dfc5ac42aedULL, 0x53380d139d95b3dfULL,
    0x650a73548baf63deULL, 0x766a0abb3c77b2a8ULL, 0x81c2c92e47edaee6ULL, 0x92722c851482353bULL,
    0xa2bfe8a14cf10364ULL, 0xa81a664bbc423001ULL, 0xc24b8b70d0f89791ULL, 0xc76c51a30654be30ULL,
    0xd192e819d6ef5218ULL, 0xd69906245565a910ULL, 0xf40e35855771202aULL, 0x106aa07032bbd1b8ULL,
    0x19a4c116b8d2d0c8ULL, 0x1e376c085141ab53ULL, 0x2748774cdf8eeb99ULL, 0x34b0bcb5e19b48a8ULL,
    0x391c0cb3c5c95a63ULL, 0x4ed8aa4ae3418acbULL, 0x5b9cca4f7763e373ULL, 0x682e6ff3d6b2b8a3ULL,
    0x748f82ee5defb2fcULL, 0x78a5636f43172f60ULL, 0x84c87814a1f0ab72ULL, 0x8cc702081a6439ecULL,
    0x90befffa23631e28ULL, 0xa4506cebde82bde9ULL, 0xbef9a3f7b2c67915ULL, 0xc67178f2e372532bULL,
    0xca273eceea26619cULL, 0xd186b8c721c0c207ULL, 0xeada7dd6cde0eb1eULL, 0xf57d4f7fee6ed178ULL,
    0x06f067aa72176fbaULL, 0x0a637dc5a2c898a6ULL, 0x113f9804bef90daeULL, 0x1b710b35131c471bULL,
    0x28db77f523047d84ULL, 0x32caab7b40c72493ULL, 0x3c9ebe0a15c9bebcULL, 0x431d67c49c100d4cULL,
    0x4cc5d4becb3e42b6ULL, 0x597f299cfc657e2aULL, 0x5fcb6fab3ad6faecULL, 0x6c44198c4a475817ULL,
};

constexpr std::uint64_t kInitialState[8] = {
    0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
    0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
};

inline std::uint64_t Rotr(std::uint64_t x, int n) {
    // Callers pass only shift counts from 1 to 61.
    return (x >> n) | (x << (64 - n));
}

}  // namespace

Sha512Base::~Sha512Base() {
    // Finish and Wipe both clear initialized_, so a hash that was finished is not wiped again
    // here.
    if (initialized_) Wipe();
}

void Sha512Base::Wipe() {
    // Start calls this first, so restarting in the middle of a digest drops the earlier input.
    bitCountHigh_ = 0;
    bitCountLow_ = 0;
    bufferFill_ = 0;
    platform::SecureFill(buffer_, 0, sizeof buffer_);
    platform::SecureFill(state_, 0, sizeof state_);
    initialized_ = false;
}

void Sha512Base::CheckStarted() const {
    if (!initialized_) throw HashError("Hash not initialized");
}

void Sha512Base::Feed(const void* buffer, std::size_t count) {
    CheckStarted();
    // The count times 8 overflows 64 bits for counts of 2^61 or more; the bits shifted out go to
    // bitCountHigh_.
    const std::uint64_t bits = static_cast<std::uint64_t>(count) << 3;
    bitCountHigh_ += static_cast<std::uint64_t>(count) >> 61;
    bitCountLow_ += bits;
    // A wrap of the low word carries one: a low word of 2^64 - 8 plus 16 bits wraps to 8, which is
    // below 16, so high gains one.
    if (bitCountLow_ < bits) ++bitCountHigh_;

    const auto* in = static_cast<const std::uint8_t*>(buffer);
    while (count > 0) {
        const std::size_t space = sizeof buffer_ - bufferFill_;
        // Strictly less, so input that exactly fills the buffer is compressed at once and
        // bufferFill_ stays below 128 between calls, as Finish needs.
        if (count < space) {
            std::memcpy(buffer_ + bufferFill_, in, count);
            bufferFill_ += static_cast<std::uint32_t>(count);
            return;
        }
        std::memcpy(buffer_ + bufferFill_, in, space);
        in += space;
        count -= space;
        Compress();
    }
}

void Sha512Base::Compress() {
    // Reset first, so that the next Feed writes from offset 0.
    bufferFill_ = 0;
    std::uint64_t w[80];
    // The first 16 schedule words are the block read as big-endian 64-bit words; the other 64 are
    // derived from earlier words.
    for (int i = 0; i < 16; ++i) w[i] = LoadBig64(buffer_ + 8 * i);
    for (int i = 16; i < 80; ++i) {
        const std::uint64_t s0 = Rotr(w[i - 15], 1) ^ Rotr(w[i - 15], 8) ^ (w[i - 15] >> 7);
        const std::uint64_t s1 = Rotr(w[i - 2], 19) ^ Rotr(w[i - 2], 61) ^ (w[i - 2] >> 6);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }

    std::uint64_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    std::uint64_t e = state_[4], f = state_[5], g = state_[6], h = state_[7];
    for (int i = 0; i < 80; ++i) {
        const std::uint64_t s1 = Rotr(e, 14) ^ Rotr(e, 18) ^ Rotr(e, 41);
        const std::uint64_t ch = (e & f) ^ (~e & g);
        const std::uint64_t t1 = h + s1 + ch + kRoundConstants[i] + w[i];
        const std::uint64_t s0 = Rotr(a, 28) ^ Rotr(a, 34) ^ Rotr(a, 39);
        const std::uint64_t maj = (a & b) ^ (a & c) ^ (b & c);
        const std::uint64_t t2 = s0 + maj;
        h = g;
        g = f;
        f = e;
        e = d + t1;
        d = c;
        c = b;
        b = a;
        a = t1 + t2;
    }
    // Adding rather than replacing chains this block onto the state left by all earlier blocks.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
    state_[4] += e;
    state_[5] += f;
    state_[6] += g;
    state_[7] += h;

    platform::SecureFill(w, 0, sizeof w);
    // Zeroing the buffer here lets Finish pad with zeros without writing them.
    platform::SecureFill(buffer_, 0, sizeof buffer_);
}

void Sha512::Start() {
    Wipe();
    std::memcpy(state_, kInitialState, sizeof state_);
    initialized_ = true;
}

void Sha512::Finish(void* digest) {
    CheckStarted();
    // The bytes after the 0x80 are already zero from Compress or Wipe.
    buffer_[bufferFill_] = 0x80;
    // With 111 bytes buffered, the 0x80 lands at 111 and the length fits at 112; with 112 or more,
    // this block is compressed and the length goes alone into a zeroed block.
    if (bufferFill_ >= 112) Compress();  // no room for the length: it goes into a fresh zero block
    StoreBig64(buffer_ + 112, bitCountHigh_);
    StoreBig64(buffer_ + 120, bitCountLow_);
    Compress();
    auto* out = static_cast<std::uint8_t*>(digest);
    for (int i = 0; i < 8; ++i) StoreBig64(out + 8 * i, state_[i]);
    // With the state wiped after output, a second Finish raises unless Start comes first.
    Wipe();
}

bool Sha512::CheckVectors() {
    static const std::uint8_t kAbc[64] = {
        0xdd, 0xaf, 0x35, 0xa1, 0x93, 0x61, 0x7a, 0xba, 0xcc, 0x41, 0x73, 0x49, 0xae, 0x20, 0x41, 0x31,
        0x12, 0xe6, 0xfa, 0x4e, 0x89, 0xa9, 0x7e, 0xa2, 0x0a, 0x9e, 0xee, 0xe6, 0x4b, 0x55, 0xd3, 0x9a,
        0x21, 0x92, 0x99, 0x2a, 0x27, 0x4f, 0xc1, 0xa8, 0x36, 0xba, 0x3c, 0x23, 0xa3, 0xfe, 0xeb, 0xbd,
        0x45, 0x4d, 0x44, 0x23, 0x64, 0x3c, 0xe8, 0x0e, 0x2a, 0x9a, 0xc9, 0x4f, 0xa5, 0x4c, 0xa4, 0x9f,
    };
    static const std::uint8_t kTwoBlocks[64] = {
        0x8e, 0x95, 0x9b, 0x75, 0xda, 0xe3, 0x13, 0xda, 0x8c, 0xf4, 0xf7, 0x28, 0x14, 0xfc, 0x14, 0x3f,
        0x8f, 0x77, 0x79, 0xc6, 0xeb, 0x9f, 0x7f, 0xa1, 0x72, 0x99, 0xae, 0xad, 0xb6, 0x88, 0x90, 0x18,
        0x50, 0x1d, 0x28, 0x9e, 0x49, 0x00, 0xf7, 0xe4, 0x33, 0x1b, 0x99, 0xde, 0xc4, 0xb5, 0x43, 0x3a,
        0xc7, 0xd3, 0x29, 0xee, 0xb6, 0xdd, 0x26, 0x54, 0x5e, 0x96, 0xe5, 0x5b, 0x87, 0x4b, 0xe9, 0x09,
    };
    Sha512 hash;
    std::uint8_t digest[64];
    hash.Start();
    hash.FeedText("abc");
    hash.Finish(digest);
    bool ok = std::memcmp(digest, kAbc, 64) == 0;
    // The same object is restarted after Finish, so this also checks that Finish leaves it ready
    // for Start.
    hash.Start();
    // This 112-character input leaves bufferFill_ at 112, so Finish takes its extra-block branch.
    hash.FeedText(
        "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
        "qrsmnopqrstnopqrstu");
    hash.Finish(digest);
    ok = ok && std::memcmp(digest, kTwoBlocks, 64) == 0;
    return ok;
}

}  // namespace qm
