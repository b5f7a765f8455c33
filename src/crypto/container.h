#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blowfish.h"
#include "sha512.h"
#include "streams.h"

namespace qm {

// The vault's encrypted file container: 8 salt bytes, 8 IV bytes, then the
// plaintext in Blowfish-CBC (with the tail rule), exactly as long as the
// plaintext. The key is the first 56 bytes of SHA-512(salt + UserKey).
//
// Every operation keys the cipher, uses it and wipes it before it returns,
// also when it fails. Each instance owns its own cipher and hash, so two
// instances may work on two threads at once.
class TContainer {
public:
    explicit TContainer(std::string userKey);
    ~TContainer();
    TContainer(const TContainer&) = delete;
    TContainer& operator=(const TContainer&) = delete;

    const std::string& UserKey() const { return userKey_; }

    // Each returns true; failures raise. A destination file is written
    // crash-safely (see TFileStream) and is absent if the operation failed.
    bool EncryptFileToFile(const std::string& sourceName, const std::string& destName);
    bool EncryptStreamToFile(TStream& source, const std::string& destName);
    bool EncryptFileToStream(const std::string& sourceName, TStream& dest);
    bool EncryptStreamToStream(TStream& source, TStream& dest);
    bool DecryptFileToFile(const std::string& sourceName, const std::string& destName);
    bool DecryptFileToStream(const std::string& sourceName, TStream& dest);
    bool DecryptStreamToFile(TStream& source, const std::string& destName);
    bool DecryptStreamToStream(TStream& source, TStream& dest);

    // Decrypts the first prefixLength bytes of a container file as a container
    // of its own. Of the result, the first 8 * ((n - 16) / 8) bytes are exact
    // plaintext, where n is the number of bytes actually read (a file shorter
    // than prefixLength gives all its plaintext, exactly). Raises EFOpenError
    // when the file cannot be opened and EReadError when it is shorter than
    // 16 bytes.
    std::vector<std::uint8_t> DecryptFilePrefix(const std::string& sourceName,
                                                std::int64_t prefixLength);

    static constexpr int HeaderSize = 16;  // salt + IV

    // Read-only, so that one can see no key outlives an operation.
    const TBlowfish& Cipher() const { return cipher_; }
    const TSha512& Hash() const { return hash_; }

private:
    void KeyCipher(const std::uint8_t salt[8], const std::uint8_t iv[8]);

    std::string userKey_;
    TBlowfish cipher_;
    TSha512 hash_;
};

}  // namespace qm
