/*
 * Implements the machinery shared by the cipher classes: the key-size check and initialized flag,
 * keying from a hashed phrase, chunked stream processing, mode dispatch, and the five 64-bit block
 * modes built on the subclass's EncryptBlock and DecryptBlock. Every mode reads and moves
 * chainValue_, which SetKey, LoadIV and RestartChain reset from iv_, so successive calls continue
 * one message until the chain is restarted. Whole blocks go first and a partial tail last. Wipe
 * overwrites the IV and chain with FF bytes and clears the flag.
 */
#include "cipher.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base64.h"
#include "crypto/errors.h"
#include "hash.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "read_chunk.h"

namespace qm {

namespace {

// out <- a XOR b over one block; out may alias either.
inline void XorBlock(std::uint8_t* out, const std::uint8_t* a, const std::uint8_t* b) {
    // Copying through 64-bit integers needs no alignment, and both inputs are loaded before the
    // store, which is what lets out alias a or b.
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    x ^= y;
    std::memcpy(out, &x, 8);
}

}  // namespace

// --- Cipher ---------------------------------------------------------------

void Cipher::CheckInitialized() const {
    if (!initialized_) throw CipherError("Cipher not initialized");
}

void Cipher::SetKey(const void* /*key*/, std::uint32_t sizeInBits, const void* /*iv*/) {
    // Wiping first means a rejected size below leaves the cipher unkeyed, not still holding the
    // previous key.
    if (initialized_) Wipe();
    // A size below 8 bits passes the multiple-of-4 rule but leaves no whole
    // key byte for a schedule: refused as well.
    if (sizeInBits < 8 || sizeInBits % 4 != 0 || sizeInBits > static_cast<std::uint32_t>(MaxKeySize()))
        throw CipherError("Invalid key size");
    initialized_ = true;
}

void Cipher::Wipe() {
    initialized_ = false;
}

void Cipher::SetKeyFromPhrase(const std::string& phrase, Hash& hash) {
    if (initialized_) Wipe();
    std::vector<std::uint8_t> digest;
    try {
        const int hashSize = hash.HashSize();
        // The digest length is bits / 8. A 512-bit hash gives 64 bytes, of which only the first
        // min(512, MaxKeySize) bits key the cipher; for Blowfish that is 448 bits, or 56 bytes.
        digest.assign(static_cast<std::size_t>(hashSize) / 8, 0);
        hash.Start();
        hash.FeedText(phrase);
        hash.Finish(digest.data());
        SetKey(digest.data(), static_cast<std::uint32_t>(std::min(hashSize, MaxKeySize())), nullptr);
        // The digest is key material, so it is overwritten once the key schedule has consumed it.
        platform::SecureFill(digest.data(), 0xFF, digest.size());
    } catch (...) {
        hash.Wipe();
        platform::SecureFill(digest.data(), 0xFF, digest.size());
        // Every failure, an invalid key size from SetKey included, is reported under this one
        // message. If assign itself threw, the digest is empty and the fill covers zero bytes.
        throw CipherError("Unable to allocate sufficient memory for hash digest");
    }
}

namespace {

template <class Op>
std::int64_t ProcessStream(Stream& in, Stream& out, std::int64_t count, Op op) {
    // The buffer holds plaintext on the stack, so it is zeroed on both the normal and the
    // exceptional exit.
    std::uint8_t buffer[Cipher::StreamChunkSize];
    std::int64_t total = 0;
    try {
        while (count > 0) {
            // Each read asks for min(count, 8192) bytes. For count 8195 that is 8192 and then 3,
            // so only the last chunk can carry a tail, and every earlier chunk is a multiple of 8
            // that moves the chain as one long buffer would.
            const std::int64_t want = std::min<std::int64_t>(count, static_cast<std::int64_t>(sizeof buffer));
            const std::int64_t got = ReadChunk(in, buffer, want);
            total += got;
            // Data is processed in place before it is written. A zero-byte read still passes
            // through op, where each mode only checks that the cipher is keyed.
            op(buffer, static_cast<std::size_t>(got));
            out.WriteBuffer(buffer, got);
            if (got < want) break;  // the source ended early: what was read is done
            count -= got;
        }
    } catch (...) {
        platform::SecureFill(buffer, 0, sizeof buffer);
        throw;
    }
    platform::SecureFill(buffer, 0, sizeof buffer);
    return total;
}

}  // namespace

std::int64_t Cipher::EncryptStreamData(Stream& in, Stream& out, std::int64_t count) {
    return ProcessStream(in, out, count,
                         [this](std::uint8_t* buffer, std::size_t n) { EncryptBuffer(buffer, buffer, n); });
}

std::int64_t Cipher::DecryptStreamData(Stream& in, Stream& out, std::int64_t count) {
    return ProcessStream(in, out, count,
                         [this](std::uint8_t* buffer, std::size_t n) { DecryptBuffer(buffer, buffer, n); });
}

// --- BlockCipher ----------------------------------------------------------

void BlockCipher::EncryptBuffer(const void* in, void* out, std::size_t count) {
    // The switch has no default, so a value outside the enum matches no case and nothing is
    // written.
    switch (mode_) {
        case CipherMode::Cbc: EncryptChained(in, out, count); break;
        case CipherMode::Cfb8: EncryptFeedback8(in, out, count); break;
        case CipherMode::CfbBlock: EncryptFeedbackBlock(in, out, count); break;
        case CipherMode::Ofb: EncryptOutputFeedback(in, out, count); break;
        case CipherMode::Ctr: EncryptCounter(in, out, count); break;
    }
}

void BlockCipher::DecryptBuffer(const void* in, void* out, std::size_t count) {
    switch (mode_) {
        case CipherMode::Cbc: DecryptChained(in, out, count); break;
        case CipherMode::Cfb8: DecryptFeedback8(in, out, count); break;
        case CipherMode::CfbBlock: DecryptFeedbackBlock(in, out, count); break;
        case CipherMode::Ofb: DecryptOutputFeedback(in, out, count); break;
        case CipherMode::Ctr: DecryptCounter(in, out, count); break;
    }
}

std::string BlockCipher::EncryptText(const std::string& s) {
    std::string encrypted(s.size(), '\0');
    // Eight-bit feedback needs no tail handling, so the ciphertext has exactly the text's length
    // before Base64.
    EncryptFeedback8(s.data(), encrypted.data(), s.size());
    return ToBase64Text(encrypted);
}

std::string BlockCipher::DecryptText(const std::string& s) {
    std::string result = FromBase64Text(s);
    // Decryption runs in place in the decoded string and continues from the current chain, so it
    // must start from the chain state the matching EncryptText started from.
    DecryptFeedback8(result.data(), result.data(), result.size());
    return result;
}

// --- BlockCipher64 --------------------------------------------------------

BlockCipher64::BlockCipher64() {
    // An unkeyed cipher shows the same FF pattern that Wipe leaves.
    std::memset(iv_, 0xFF, sizeof iv_);
    std::memset(chainValue_, 0xFF, sizeof chainValue_);
}

BlockCipher64::~BlockCipher64() {
    // By the time this runs the derived part is already destroyed, so only the IV, the chain and
    // the flag are wiped here.
    if (initialized_) BlockCipher64::Wipe();
}

void BlockCipher64::SetKey(const void* key, std::uint32_t sizeInBits, const void* iv) {
    // The base sets initialized_ only after the size check, so a rejected size throws before any
    // key schedule runs, and the check in RestartChain below passes.
    Cipher::SetKey(key, sizeInBits, iv);
    ExpandKey(key, sizeInBits);
    if (iv) {
        std::memcpy(iv_, iv, sizeof iv_);
    } else {
        std::memset(iv_, 0, sizeof iv_);
        // ExpandKey must already have run, because the IV here is the zero block encrypted under
        // the new key.
        EncryptBlock(iv_, iv_);
    }
    RestartChain();
}

void BlockCipher64::Wipe() {
    platform::SecureFill(iv_, 0xFF, sizeof iv_);
    platform::SecureFill(chainValue_, 0xFF, sizeof chainValue_);
    BlockCipher::Wipe();
}

void BlockCipher64::RestartChain() {
    CheckInitialized();
    std::memcpy(chainValue_, iv_, sizeof chainValue_);
}

void BlockCipher64::LoadIV(const void* value) {
    CheckInitialized();
    std::memcpy(iv_, value, sizeof iv_);
    RestartChain();
}

void BlockCipher64::ReadChainValue(void* value) const {
    CheckInitialized();
    std::memcpy(value, chainValue_, sizeof chainValue_);
}

void BlockCipher64::EncryptTail(const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    // The tail's keystream is E(CV), and CV keeps E(CV), so the chain moves on. A 3-byte tail uses
    // bytes 0..2 of the new CV.
    EncryptBlock(chainValue_, chainValue_);
    for (std::size_t i = 0; i < count; ++i) out[i] = in[i] ^ chainValue_[i];
}

void BlockCipher64::EncryptChained(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        // CBC: CV becomes E(CV XOR P), and that is also the ciphertext block the next one chains
        // from.
        XorBlock(chainValue_, chainValue_, src);
        EncryptBlock(chainValue_, chainValue_);
        std::memcpy(dst, chainValue_, 8);
    }
    if (count % 8) EncryptTail(src, dst, count % 8);
}

void BlockCipher64::DecryptChained(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        std::uint8_t cipherBlock[8], plain[8] = {};
        // The ciphertext is saved before dst is written, since an in-place call would otherwise
        // overwrite the next chain value.
        std::memcpy(cipherBlock, src, 8);
        DecryptBlock(cipherBlock, plain);
        XorBlock(dst, plain, chainValue_);
        std::memcpy(chainValue_, cipherBlock, 8);
    }
    // The tail XORs the same E(CV) that encryption used, so a 13-byte message decrypts as one
    // block plus a 5-byte tail.
    if (count % 8) EncryptTail(src, dst, count % 8);
}

void BlockCipher64::EncryptFeedback8(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t keystream[8] = {};
        // One block encryption per byte, of which only the first keystream byte is used. The
        // register then shifts left one byte and takes the ciphertext byte, so b0..b7 becomes
        // b1..b7,c.
        EncryptBlock(chainValue_, keystream);
        const std::uint8_t c = src[i] ^ keystream[0];
        dst[i] = c;
        std::memmove(chainValue_, chainValue_ + 1, 7);
        chainValue_[7] = c;
    }
}

void BlockCipher64::DecryptFeedback8(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t keystream[8] = {};
        EncryptBlock(chainValue_, keystream);
        const std::uint8_t c = src[i];  // read before the in-place write
        dst[i] = c ^ keystream[0];
        std::memmove(chainValue_, chainValue_ + 1, 7);
        // Like encryption, decryption feeds back the ciphertext byte, so both sides keep identical
        // registers.
        chainValue_[7] = c;
    }
}

void BlockCipher64::EncryptFeedbackBlock(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        // CFB: CV becomes E(CV) XOR P, which is the ciphertext, so CV always holds the last
        // ciphertext block.
        EncryptBlock(chainValue_, chainValue_);
        XorBlock(chainValue_, chainValue_, src);
        std::memcpy(dst, chainValue_, 8);
    }
    if (count % 8) EncryptTail(src, dst, count % 8);
}

void BlockCipher64::DecryptFeedbackBlock(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        std::uint8_t cipherBlock[8];
        // The ciphertext is kept so that an in-place call still chains from it after dst is
        // overwritten.
        std::memcpy(cipherBlock, src, 8);
        EncryptBlock(chainValue_, chainValue_);
        XorBlock(dst, cipherBlock, chainValue_);
        std::memcpy(chainValue_, cipherBlock, 8);
    }
    if (count % 8) EncryptTail(src, dst, count % 8);
}

void BlockCipher64::Output(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        // OFB: CV becomes E(CV) whatever the data, so one routine serves both directions.
        EncryptBlock(chainValue_, chainValue_);
        XorBlock(dst, src, chainValue_);
    }
    if (count % 8) EncryptTail(src, dst, count % 8);
}

void BlockCipher64::EncryptOutputFeedback(const void* in, void* out, std::size_t count) {
    Output(in, out, count);
}

void BlockCipher64::DecryptOutputFeedback(const void* in, void* out, std::size_t count) {
    Output(in, out, count);
}

void BlockCipher64::IncrementCounter() {
    // Big-endian 64-bit counter, modulo 2^64.
    for (int i = 7; i >= 0; --i) {
        // The carry runs from the last byte: ...01 FF becomes ...02 00, and all FF wraps to all
        // zeros.
        if (++chainValue_[i] != 0) break;
    }
}

void BlockCipher64::Counter(const void* in, void* out, std::size_t count) {
    CheckInitialized();
    auto* src = static_cast<const std::uint8_t*>(in);
    auto* dst = static_cast<std::uint8_t*>(out);
    std::uint8_t keystream[8] = {};
    for (std::size_t n = count / 8; n > 0; --n, src += 8, dst += 8) {
        // The keystream is E(counter), and the counter steps once per block, the tail block
        // included.
        EncryptBlock(chainValue_, keystream);
        IncrementCounter();
        XorBlock(dst, src, keystream);
    }
    if (count % 8) {
        EncryptBlock(chainValue_, keystream);
        IncrementCounter();
        for (std::size_t i = 0; i < count % 8; ++i) dst[i] = src[i] ^ keystream[i];
    }
    // Only the keystream is zeroed; the counter stays in chainValue_ for the next call.
    platform::SecureFill(keystream, 0, sizeof keystream);
}

void BlockCipher64::EncryptCounter(const void* in, void* out, std::size_t count) {
    Counter(in, out, count);
}

void BlockCipher64::DecryptCounter(const void* in, void* out, std::size_t count) {
    Counter(in, out, count);
}

}  // namespace qm
