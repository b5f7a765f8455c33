/*
 * Wraps OpenSSL's SHA-512 and Blowfish in small functions over byte vectors, so tests can compute
 * expected outputs without our own cipher code. The simpler wrappers are building blocks for the
 * composite ones. OracleBlowfishCbcWithTail runs CBC over the whole blocks and then handles the
 * leftover bytes. OracleContainer derives a key from salt and user key, encrypts with that tail
 * rule, and lays out salt, IV and body. OracleVerifierText runs 8-bit CFB and then Base64. Each
 * call builds its own key schedule, so calls share no state.
 */
#include "openssl_oracle.h"

#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstring>
#include <stdexcept>

namespace qm::test {

Bytes OracleSha512(const Bytes& message) {
    Bytes digest(SHA512_DIGEST_LENGTH);
    SHA512(message.data(), message.size(), digest.data());
    return digest;
}

Bytes OracleBlowfishEncryptBlock(const Bytes& key, const Bytes& block) {
    BF_KEY schedule;
    // BF_set_key takes the key length in bytes, not bits.
    BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
    Bytes out(8);
    BF_ecb_encrypt(block.data(), out.data(), &schedule, BF_ENCRYPT);
    return out;
}

Bytes OracleBlowfishCbc(const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt) {
    if (data.size() % 8 != 0 || iv.size() != 8)
        throw std::invalid_argument("whole blocks and an 8-byte IV only");
    BF_KEY schedule;
    BF_set_key(&schedule, static_cast<int>(key.size()), key.data());
    // BF_cbc_encrypt advances the IV buffer in place, so it works on a copy and the caller's iv
    // stays unchanged.
    unsigned char chain[8];
    std::memcpy(chain, iv.data(), 8);
    Bytes out(data.size());
    BF_cbc_encrypt(data.data(), out.data(), static_cast<long>(data.size()), &schedule, chain,
                   encrypt ? BF_ENCRYPT : BF_DECRYPT);
    return out;
}

Bytes OracleBlowfishCbcWithTail(const Bytes& key, const Bytes& iv, const Bytes& plain) {
    // Rounds down to whole blocks; for 13 bytes, whole is 8 and 5 tail bytes remain.
    const std::size_t whole = plain.size() / 8 * 8;
    Bytes body = OracleBlowfishCbc(key, iv, Bytes(plain.begin(), plain.begin() + whole), true);
    // With fewer than 8 bytes there is no ciphertext block, so the IV is encrypted instead; 5
    // plain bytes give pad = E(iv) and 5 output bytes.
    const Bytes last = whole ? Bytes(body.end() - 8, body.end()) : iv;
    const Bytes pad = OracleBlowfishEncryptBlock(key, last);
    for (std::size_t i = whole; i < plain.size(); ++i) body.push_back(plain[i] ^ pad[i - whole]);
    return body;
}

Bytes OracleContainer(const Bytes& salt, const Bytes& iv, const std::string& userKey, const Bytes& plain) {
    Bytes material(salt);
    material.insert(material.end(), userKey.begin(), userKey.end());
    const Bytes digest = OracleSha512(material);
    // 56 of the 64 digest bytes make a 448-bit key.
    const Bytes key(digest.begin(), digest.begin() + 56);

    const Bytes body = OracleBlowfishCbcWithTail(key, iv, plain);

    Bytes container(salt);
    container.insert(container.end(), iv.begin(), iv.end());
    container.insert(container.end(), body.begin(), body.end());
    return container;
}

std::string OracleVerifierText(const std::string& phrase, const std::string& password) {
    const Bytes digest = OracleSha512(Bytes(phrase.begin(), phrase.end()));
    const Bytes key(digest.begin(), digest.begin() + 56);
    BF_KEY schedule;
    BF_set_key(&schedule, 56, key.data());
    unsigned char shift[8] = {};
    // The CFB register starts as the encryption of an all-zero block.
    BF_ecb_encrypt(shift, shift, &schedule, BF_ENCRYPT);  // IV = E(zero block)

    Bytes encrypted;
    for (unsigned char p : password) {
        unsigned char k[8];
        // 8-bit CFB: encrypt the register, XOR one byte, then shift the ciphertext byte in at the
        // right.
        BF_ecb_encrypt(shift, k, &schedule, BF_ENCRYPT);
        const unsigned char c = p ^ k[0];
        encrypted.push_back(c);
        std::memmove(shift, shift + 1, 7);
        shift[7] = c;
    }

    // Four Base64 characters per three bytes rounded up, plus the NUL that EVP_EncodeBlock writes;
    // 5 bytes need 9, and resizing to n drops the NUL. An empty password gives an empty string.
    std::string text(4 * ((encrypted.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), encrypted.data(),
                                  static_cast<int>(encrypted.size()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

}  // namespace qm::test
