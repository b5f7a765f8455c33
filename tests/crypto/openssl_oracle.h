#pragma once

// A second implementation to check ours against: OpenSSL's Blowfish and
// SHA-512, wrapped so that the tests need not see the OpenSSL headers.

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

using Bytes = std::vector<std::uint8_t>;

Bytes OracleSha512(const Bytes& message);
// One bare block.
Bytes OracleBlowfishEncryptBlock(const Bytes& key, const Bytes& block);
// CBC over whole blocks (data.size() % 8 == 0).
Bytes OracleBlowfishCbc(const Bytes& key, const Bytes& iv, const Bytes& data, bool encrypt);

// CBC with the tail rule: whole blocks as above, then the last count % 8
// bytes XORed with E(last ciphertext block), or E(IV) if there is none.
Bytes OracleBlowfishCbcWithTail(const Bytes& key, const Bytes& iv, const Bytes& plain);

// The vault container built from the oracle's pieces: salt, IV, then CBC
// over the whole blocks and the tail XORed with E(last ciphertext block),
// under the first 56 bytes of SHA-512(salt + userKey).
Bytes OracleContainer(const Bytes& salt, const Bytes& iv, const std::string& userKey, const Bytes& plain);

// The password verifier's text: key from SHA-512(phrase), IV = E(zero
// block), 8-bit CFB from there, then standard Base64.
std::string OracleVerifierText(const std::string& phrase, const std::string& password);

}  // namespace qm::test
