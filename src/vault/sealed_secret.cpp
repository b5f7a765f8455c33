/*
 * Seals a short secret under a password into one line of text and opens it again. SealSecret
 * derives an Argon2id key from a fresh salt, pads the secret and encrypts it under a random nonce,
 * with the line's head (prefix, cost, salt) as associated data. UnsealSecret splits the same
 * fields with NextField and ParseCost, derives the key again, decrypts and unpads. The key and the
 * plaintext are zeroed after use on each path.
 */
#include "vault/sealed_secret.h"

#include <sodium.h>

#include <charconv>
#include <vector>

#include "platform/errors.h"
#include "platform/secure_memory.h"
#include "vault/secret_text.h"

namespace qm {
namespace {

constexpr std::string_view kPrefix = "$sealed$v=1$";
constexpr std::size_t kPadBlock = 256;
// A secret longer than this is no key of ours.
constexpr std::size_t kLongestSecret = 64 * 1024;
constexpr std::size_t kKeyBytes = crypto_aead_xchacha20poly1305_ietf_KEYBYTES;
constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

void RequireSodium() {
    // sodium_init runs once, on the first call. If it failed, every later call raises again.
    static const bool ready = sodium_init() >= 0;
    if (!ready) throw Error("The password hashing library could not be started");
}

std::string ToBase64(const unsigned char* bytes, std::size_t count) {
    // The encoded length includes a terminating NUL, which the pop_back below drops.
    std::string text(sodium_base64_ENCODED_LEN(count, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes, count, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
    text.pop_back();  // the terminating NUL
    return text;
}

bool FromBase64(std::string_view text, std::vector<unsigned char>& bytes) {
    // Each 4 Base64 characters hold 3 bytes, so this is room enough. For a 22-character salt it is
    // 17 bytes, of which 16 are used.
    bytes.assign(text.size() * 3 / 4 + 1, 0);
    std::size_t count = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &count, &end,
                          sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
        end != text.data() + text.size()) {
        return false;
    }
    bytes.resize(count);
    return true;
}

// The sealing key of password under salt at cost. False when the cost is
// out of Argon2id's range (a damaged line); raises Error when the memory
// cannot be had.
bool DeriveKey(unsigned char (&key)[kKeyBytes], std::string_view password, const unsigned char* salt,
               const VerifierHashCost& cost) {
    // An out-of-range cost comes from a damaged line and returns false here. A failure of
    // crypto_pwhash at a valid cost is then taken as a lack of memory.
    if (cost.passes < crypto_pwhash_OPSLIMIT_MIN || cost.passes > crypto_pwhash_OPSLIMIT_MAX ||
        cost.memory < crypto_pwhash_MEMLIMIT_MIN || cost.memory > crypto_pwhash_MEMLIMIT_MAX) {
        return false;
    }
    if (crypto_pwhash(key, sizeof key, password.data(), password.size(), salt, cost.passes, cost.memory,
                      crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw Error("There is not enough memory to check the password");
    }
    return true;
}

std::string_view NextField(std::string_view& rest) {
    const std::size_t dollar = rest.find('$');
    const std::string_view field = rest.substr(0, dollar);
    // Without a '$', the field is all of rest and rest becomes empty. For "a$b", the result is "a"
    // with rest "b".
    rest = dollar == std::string_view::npos ? std::string_view() : rest.substr(dollar + 1);
    return field;
}

bool ParseCost(std::string_view field, VerifierHashCost& cost) {
    unsigned long long kib = 0, passes = 0;
    if (!field.starts_with("m=")) return false;
    const char* at = field.data() + 2;
    const char* end = field.data() + field.size();
    auto parsed = std::from_chars(at, end, kib);
    // Only the exact form "m=<KiB>,t=<passes>,p=1" is accepted, with nothing after "p=1". For
    // "m=65536,t=3,p=1", memory is 67108864 bytes and passes is 3.
    if (parsed.ec != std::errc() || std::string_view(parsed.ptr, end).substr(0, 3) != ",t=") return false;
    parsed = std::from_chars(parsed.ptr + 3, end, passes);
    if (parsed.ec != std::errc() || std::string_view(parsed.ptr, end) != ",p=1") return false;
    // Checked before multiplying by 1024, so the product cannot overflow.
    if (kib > crypto_pwhash_MEMLIMIT_MAX / 1024) return false;
    cost = {passes, static_cast<std::size_t>(kib) * 1024};
    return true;
}

}  // namespace

bool IsSealedSecret(std::string_view text) {
    return text.starts_with(kPrefix);
}

std::string SealSecret(std::string_view secret, std::string_view password, const VerifierHashCost& cost) {
    RequireSodium();
    if (secret.size() > kLongestSecret) throw Error("The secret is too long to be sealed");
    unsigned char salt[crypto_pwhash_SALTBYTES];
    randombytes_buf(salt, sizeof salt);
    // The head ends with '$', so it is the exact text before the box. UnsealSecret takes the same
    // span from the line as its associated data.
    const std::string head = std::string(kPrefix) + "m=" + std::to_string(cost.memory / 1024) +
                             ",t=" + std::to_string(cost.passes) + ",p=1$" + ToBase64(salt, sizeof salt) +
                             "$";

    unsigned char key[kKeyBytes];
    if (!DeriveKey(key, password, salt, cost)) throw Error("The cost of the password hash is out of range");
    // The buffer is rounded up to the next multiple of 256 strictly above the secret's size,
    // leaving room for the pad marker. A 100-byte secret gets 256 bytes and a 256-byte secret gets
    // 512.
    std::vector<unsigned char> plain((secret.size() / kPadBlock + 1) * kPadBlock);
    std::copy(secret.begin(), secret.end(), plain.begin());
    std::size_t padded = 0;
    sodium_pad(&padded, plain.data(), secret.size(), kPadBlock, plain.size());
    // The box is laid out as the nonce, then the ciphertext of padded bytes, then the tag.
    std::vector<unsigned char> box(kNonceBytes + padded + kTagBytes);
    randombytes_buf(box.data(), kNonceBytes);
    unsigned long long sealedLength = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(box.data() + kNonceBytes, &sealedLength, plain.data(), padded,
                                               reinterpret_cast<const unsigned char*>(head.data()),
                                               head.size(), nullptr, box.data(), key);
    sodium_memzero(key, sizeof key);
    sodium_memzero(plain.data(), plain.size());
    return head + ToBase64(box.data(), box.size());
}

bool UnsealSecret(std::string_view sealed, std::string_view password, std::string& secret) {
    if (!IsSealedSecret(sealed)) return false;
    RequireSodium();
    std::string_view rest = sealed.substr(kPrefix.size());
    VerifierHashCost cost{};
    if (!ParseCost(NextField(rest), cost)) return false;
    std::vector<unsigned char> salt, box;
    if (!FromBase64(NextField(rest), salt) || salt.size() != crypto_pwhash_SALTBYTES) return false;
    // The head runs from the line's start to where the box field begins, including its '$'. This
    // matches the associated data SealSecret used.
    const std::string_view head = sealed.substr(0, static_cast<std::size_t>(rest.data() - sealed.data()));
    // A further '$' means an extra field. The box must hold at least one pad block and at most the
    // longest secret plus one block.
    if (rest.find('$') != std::string_view::npos || !FromBase64(rest, box) ||
        box.size() < kNonceBytes + kTagBytes + kPadBlock ||
        box.size() > kNonceBytes + kTagBytes + kLongestSecret + kPadBlock) {
        return false;
    }

    unsigned char key[kKeyBytes];
    if (!DeriveKey(key, password, salt.data(), cost)) return false;
    // This is the padded plaintext's length: the box without its nonce and tag.
    std::string plain(box.size() - kNonceBytes - kTagBytes, '\0');
    unsigned long long length = 0;
    const bool opened =
        crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(plain.data()), &length, nullptr, box.data() + kNonceBytes,
            box.size() - kNonceBytes, reinterpret_cast<const unsigned char*>(head.data()), head.size(),
            box.data(), key) == 0;
    sodium_memzero(key, sizeof key);
    std::size_t unpadded = 0;
    // A failed decryption and a bad pad are both reported as false. Either way the buffer is wiped
    // first.
    if (!opened ||
        sodium_unpad(&unpadded, reinterpret_cast<unsigned char*>(plain.data()), length, kPadBlock) != 0) {
        WipeString(plain);
        return false;
    }
    plain.resize(unpadded);
    // The old contents of secret are wiped before they are replaced.
    WipeString(secret);
    secret = std::move(plain);
    return true;
}

}  // namespace qm
