#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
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
// Every operation keys the cipher (those on several containers one cipher
// each), uses it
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

    // One container of EncryptStreamsToStreams: its plaintext and where it
    // goes.
    struct StreamLane {
        Stream& source;
        Stream& dest;
    };
    static constexpr std::size_t kMaxLanes = Blowfish::kMaxChainedMessages;

    // Up to four containers at once: each dest gets exactly what
    // EncryptStreamToStream(source, dest) would write, with its own fresh
    // salt and IV and so its own key. The CBC chains run interleaved (four
    // about 3.3 times as fast as one container after the other); the longer
    // sources end alone. Works in PairChunkSize pieces. More than kMaxLanes
    // lanes is a CipherError, raised before anything is written.
    void EncryptStreamsToStreams(std::span<const StreamLane> lanes);
    // Two of them.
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
    const Blowfish& Cipher() const { return ciphers_[0]; }
    const Blowfish& SecondCipher() const { return ciphers_[1]; }
    const Blowfish& LaneCipher(std::size_t lane) const { return ciphers_.at(lane); }
    const Sha512& Hash() const { return hash_; }

private:
    void KeyCipher(Blowfish& cipher, const std::uint8_t salt[8], const std::uint8_t iv[8]);

    platform::LockedString userKey_;
    // The first serves the single operations; lane i of the operations on
    // several containers at once uses the i-th.
    std::array<Blowfish, kMaxLanes> ciphers_;
    Sha512 hash_;
    // The working buffer of the operations on several containers at once:
    // plaintext during one of them, wiped after each.
    std::vector<std::uint8_t> laneBuffer_;
};

}  // namespace qm
