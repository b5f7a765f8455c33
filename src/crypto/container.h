#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "blowfish.h"
#include "platform/locked_memory.h"
#include "platform/streams.h"
#include "sha512.h"

namespace qm {

// The vault's encrypted file container: 8 salt bytes, 8 IV bytes, then the
// plaintext in Blowfish-CBC (with the tail rule), exactly as long as the
// plaintext. The key is the first 56 bytes of SHA-512(salt + UserKey).
//
// Every operation keys the cipher (the pair operations both ciphers), uses it
// and wipes it before it returns, also when it fails. Each instance owns its
// own ciphers and hash, so two instances may work on two threads at once.
// The key string is copied into locked memory of its own (kept out of swap
// and core dumps, wiped when the container goes): pass the caller's key as
// it is held, not through a std::string made for the call, which would leave
// a copy in ordinary memory.
class Container {
public:
    explicit Container(std::string_view userKey);
    ~Container();
    Container(const Container&) = delete;
    Container& operator=(const Container&) = delete;

    // Failures raise. A destination file is written crash-safely (see
    // FileStream) and is absent if the operation failed.
    void EncryptFileToFile(const std::string& sourceName, const std::string& destName);
    void EncryptStreamToFile(Stream& source, const std::string& destName);
    void EncryptFileToStream(const std::string& sourceName, Stream& dest);
    void EncryptStreamToStream(Stream& source, Stream& dest);
    void DecryptFileToFile(const std::string& sourceName, const std::string& destName);
    void DecryptFileToStream(const std::string& sourceName, Stream& dest);
    void DecryptStreamToFile(Stream& source, const std::string& destName);
    void DecryptStreamToStream(Stream& source, Stream& dest);

    // Two containers at once: destA and destB get exactly what
    // EncryptStreamToStream(sourceA, destA) and EncryptStreamToStream(sourceB,
    // destB) would write, each with its own fresh salt and IV and so its own
    // key. The two CBC chains run interleaved, nearly twice as fast as one
    // container after the other; the longer source ends alone. Works in
    // PairChunkSize pieces.
    void EncryptStreamsToStreams(Stream& sourceA, Stream& destA, Stream& sourceB, Stream& destB);
    // The same into two created files, each written crash-safely as by
    // EncryptStreamToFile, and put in place A first, then B. A failure leaves
    // neither in place, except a failure to put B in place, after A was.
    void EncryptStreamsToFiles(Stream& sourceA, const std::string& destNameA, Stream& sourceB,
                               const std::string& destNameB);

    // Decrypts the first prefixLength bytes of a container file as a container
    // of its own. Of the result, the first 8 * ((n - 16) / 8) bytes are exact
    // plaintext, where n is the number of bytes actually read (a file shorter
    // than prefixLength gives all its plaintext, exactly). Raises FileOpenError
    // when the file cannot be opened and ReadError when it is shorter than
    // 16 bytes.
    std::vector<std::uint8_t> DecryptFilePrefix(const std::string& sourceName, std::int64_t prefixLength);

    static constexpr int HeaderSize = 16;  // salt + IV
    static constexpr std::size_t PairChunkSize = std::size_t{1} << 20;

    // Read-only, so that one can see no key outlives an operation.
    const Blowfish& Cipher() const { return cipher_; }
    const Blowfish& SecondCipher() const { return secondCipher_; }
    const Sha512& Hash() const { return hash_; }

private:
    void KeyCipher(Blowfish& cipher, const std::uint8_t salt[8], const std::uint8_t iv[8]);

    platform::LockedString userKey_;
    Blowfish cipher_;
    Blowfish secondCipher_;  // the second chain of the pair operations
    Sha512 hash_;
};

}  // namespace qm
