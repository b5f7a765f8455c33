/*
 * Builds and reads the vault's encrypted containers. Each operation draws a fresh salt and IV, or
 * reads them back. It hashes the salt and the user key with the instance's Sha512, keys one of the
 * instance's Blowfish ciphers with the digest and streams the rest through that cipher. The file
 * variants open FileStreams around EncryptStreamToStream, EncryptStreamsToStreams or
 * DecryptStreamToStream, and they commit a destination only after the inner call returns. KeyGuard
 * and WipeGuard are created before any key or plaintext exists, so the ciphers, the hash and the
 * shared lane buffer are burnt on every exit, exceptions included.
 */
#include "container.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "crypto/errors.h"
#include "platform/errors.h"
#include "platform/random.h"
#include "platform/secure_memory.h"
#include "read_chunk.h"

namespace qm {

namespace {

// The salt comes first in the header and the IV right after it, so together they make
// Container::HeaderSize, 8 + 8 = 16 bytes.
constexpr int kSaltSize = 8;
constexpr int kIVSize = 8;

// Burns the ciphers and the hash however the operation ends.
class KeyGuard {
public:
    KeyGuard(std::span<Blowfish> ciphers, Sha512& hash) : ciphers_(ciphers), hash_(hash) {}
    // The guard holds a span rather than copies, so it wipes the instance's own ciphers; each
    // operation creates it before KeyCipher, so a key that was set before a later step raises is
    // still burnt.
    ~KeyGuard() {
        for (Blowfish& cipher : ciphers_) cipher.Wipe();
        hash_.Wipe();
    }
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;

private:
    std::span<Blowfish> ciphers_;
    Sha512& hash_;
};

// One container of several encrypted at once: where its plaintext comes
// from and goes, how much is still to come, and its piece of the working
// buffer.
struct PairLane {
    Stream& source;
    Stream& dest;
    // Plaintext bytes still to read, taken from Remaining(source) at the start; at 0 the lane only
    // adds empty messages while the other lanes go on.
    std::int64_t left;
    // This lane's slice of laneBuffer_, BufferSize of the starting length; left only falls, so
    // every chunk Next reads fits in it.
    std::uint8_t* buffer;

    // The bytes of the working buffer a lane of count bytes takes.
    static std::size_t BufferSize(std::int64_t count) {
        // A lane of 300 bytes takes 300, one of 3 MiB takes PairChunkSize (1 MiB), and a negative
        // count takes 0.
        return static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, Container::PairChunkSize));
    }

    // The next chunk, read in full unless the source ends first; a source that
    // ended early ends the lane, as it ends EncryptStreamData.
    std::int64_t Next() {
        if (left <= 0) return 0;
        const std::int64_t want = std::min<std::int64_t>(left, Container::PairChunkSize);
        const std::int64_t got = ReadChunk(source, buffer, want);
        // A short read means the source ended before the length measured at the start, so the lane
        // stops and no further chunk follows one shorter than PairChunkSize.
        left = got < want ? 0 : left - got;
        return got;
    }
};

// Burns the first count bytes of a working buffer however the operation ends.
class WipeGuard {
public:
    WipeGuard(std::uint8_t* bytes, std::size_t count) : bytes_(bytes), count_(count) {}
    // Runs after the last write or when an exception leaves, so plaintext in the reused buffer
    // does not outlast the operation; only the bytes this operation used are wiped.
    ~WipeGuard() { platform::SecureFill(bytes_, 0, count_); }
    WipeGuard(const WipeGuard&) = delete;
    WipeGuard& operator=(const WipeGuard&) = delete;

private:
    std::uint8_t* bytes_;
    std::size_t count_;
};

// A container file must at least hold its salt and IV.
void CheckHeaderPresent(const FileStream& source) {
    // Measured from the current position, so a 10-byte file raises here before any key is derived.
    if (source.Size() - source.Position() < Container::HeaderSize)
        throw ReadError("Cannot read file \"" + source.Path() +
                        "\". It is too short to be an encrypted vault file");
}

std::int64_t Remaining(const Stream& stream) {
    // Clamped so that a stream positioned past its end yields 0 rather than a negative length.
    return std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
}

}  // namespace

Container::Container(std::string_view userKey) : userKey_(userKey) {}

Container::~Container() = default;

// The key is SHA-512 of the salt followed by the user key; the cipher takes the first
// Blowfish::kMaxKeySize digest bytes plus the IV, and hash_.Finish leaves the hash wiped.
void Container::KeyCipher(Blowfish& cipher, const std::uint8_t salt[8], const std::uint8_t iv[8]) {
    std::uint8_t digest[Sha512::kHashSize / 8];
    hash_.Start();
    hash_.Feed(salt, kSaltSize);
    const std::string_view userKey = userKey_.View();
    hash_.Feed(userKey.data(), userKey.size());
    hash_.Finish(digest);
    try {
        cipher.SetKey(digest, Blowfish::kMaxKeySize, iv);
    } catch (...) {
        // The digest is burnt on the failing path as well as the succeeding one before control
        // leaves.
        platform::SecureFill(digest, 0xFF, sizeof digest);
        throw;
    }
    platform::SecureFill(digest, 0xFF, sizeof digest);
}

// --- encryption ------------------------------------------------------------

void Container::EncryptStreamToStream(Stream& source, Stream& dest) {
    KeyGuard guard{std::span(ciphers_).first(1), hash_};
    std::uint8_t header[HeaderSize];  // salt, then IV
    // One call draws salt and IV together, and the salt is written before the IV, in the order
    // DecryptStreamToStream reads them back.
    platform::RandomBytes(header, sizeof header);
    dest.WriteBuffer(header, kSaltSize);
    dest.WriteBuffer(header + kSaltSize, kIVSize);
    KeyCipher(ciphers_[0], header, header + kSaltSize);
    ciphers_[0].EncryptStreamData(source, dest, Remaining(source));
}

void Container::EncryptStreamToFile(Stream& source, const std::string& destName) {
    FileStream dest(destName, FileStream::Mode::Create);
    EncryptStreamToStream(source, dest);
    // Reached only when encryption returned; an exception skips Commit, so the destination is not
    // put in place.
    dest.Commit();
}

void Container::EncryptFileToStream(const std::string& sourceName, Stream& dest) {
    FileStream source(sourceName, FileStream::Mode::OpenRead);
    EncryptStreamToStream(source, dest);
}

void Container::EncryptFileToFile(const std::string& sourceName, const std::string& destName) {
    FileStream source(sourceName, FileStream::Mode::OpenRead);
    EncryptStreamToFile(source, destName);
}

void Container::EncryptStreamsToStreams(std::span<const StreamLane> lanes) {
    const std::size_t n = lanes.size();
    // Checked before the guard, the headers and any write, so a call with too many lanes leaves
    // every destination untouched.
    if (n > kMaxLanes) throw CipherError("At most four containers can be encrypted at once");
    KeyGuard guard{std::span(ciphers_).first(n), hash_};
    std::uint8_t headers[kMaxLanes][HeaderSize];  // salt, then IV
    for (std::size_t i = 0; i < n; ++i) platform::RandomBytes(headers[i], HeaderSize);
    for (std::size_t i = 0; i < n; ++i) lanes[i].dest.WriteBuffer(headers[i], HeaderSize);
    for (std::size_t i = 0; i < n; ++i) KeyCipher(ciphers_[i], headers[i], headers[i] + kSaltSize);

    std::int64_t lengths[kMaxLanes];
    std::size_t used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        lengths[i] = Remaining(lanes[i].source);
        // Two lanes of 1.5 MiB and 200 KiB use 1 MiB + 200 KiB.
        used += PairLane::BufferSize(lengths[i]);
    }
    // Kept from one operation to the next, so that its pages stay mapped
    // (taken anew each time, they were faulted in anew: an import encrypts
    // four records at a time through here); wiped after every operation.
    if (laneBuffer_.size() < used) laneBuffer_.assign(used, 0);
    WipeGuard wipe(laneBuffer_.data(), used);
    // The lanes are held in optional because PairLane has reference members and cannot be
    // default-constructed; only the first n are filled.
    std::optional<PairLane> work[kMaxLanes];
    for (std::size_t i = 0, at = 0; i < n; at += PairLane::BufferSize(lengths[i]), ++i)
        work[i].emplace(PairLane{lanes[i].source, lanes[i].dest, lengths[i], laneBuffer_.data() + at});
    const auto anyLeft = [&] {
        return std::any_of(work, work + n,
                           [](const std::optional<PairLane>& lane) { return lane->left > 0; });
    };
    // With lanes of 1.5 MiB and 200 KiB, the first round encrypts 1 MiB and 200 KiB, and the
    // second round encrypts 512 KiB and an empty message.
    while (anyLeft()) {
        std::int64_t counts[kMaxLanes];
        Blowfish::ChainedMessage messages[kMaxLanes];
        for (std::size_t i = 0; i < n; ++i) {
            counts[i] = work[i]->Next();
            std::uint8_t* data = work[i]->buffer;
            // The message is encrypted in place, because the lane's buffer is both its input and
            // its output.
            messages[i] = {&ciphers_[i], data, data, static_cast<std::size_t>(counts[i])};
        }
        Blowfish::EncryptChainedMany(std::span(messages, n));
        for (std::size_t i = 0; i < n; ++i) work[i]->dest.WriteBuffer(work[i]->buffer, counts[i]);
    }
}

void Container::EncryptStreamsToStreams(Stream& sourceA, Stream& destA, Stream& sourceB, Stream& destB) {
    const StreamLane lanes[] = {{sourceA, destA}, {sourceB, destB}};
    EncryptStreamsToStreams(lanes);
}

void Container::EncryptStreamsToFiles(Stream& sourceA, const std::string& destNameA, Stream& sourceB,
                                      const std::string& destNameB) {
    FileStream destA(destNameA, FileStream::Mode::Create);
    FileStream destB(destNameB, FileStream::Mode::Create);
    EncryptStreamsToStreams(sourceA, destA, sourceB, destB);
    destA.Commit();
    destB.Commit();
}

// --- decryption ------------------------------------------------------------

void Container::DecryptStreamToStream(Stream& source, Stream& dest) {
    KeyGuard guard{std::span(ciphers_).first(1), hash_};
    std::uint8_t salt[kSaltSize], iv[kIVSize];
    // This path does not check the length itself; the file variants call CheckHeaderPresent first.
    source.ReadBuffer(salt, sizeof salt);
    source.ReadBuffer(iv, sizeof iv);
    KeyCipher(ciphers_[0], salt, iv);
    ciphers_[0].DecryptStreamData(source, dest, Remaining(source));
}

void Container::DecryptStreamToFile(Stream& source, const std::string& destName) {
    FileStream dest(destName, FileStream::Mode::Create);
    DecryptStreamToStream(source, dest);
    dest.Commit();
}

void Container::DecryptFileToStream(const std::string& sourceName, Stream& dest) {
    FileStream source(sourceName, FileStream::Mode::OpenRead);
    CheckHeaderPresent(source);
    DecryptStreamToStream(source, dest);
    // Rewinds dest so the caller reads the plaintext from its start.
    dest.SetPosition(0);
}

void Container::DecryptFileToFile(const std::string& sourceName, const std::string& destName) {
    FileStream source(sourceName, FileStream::Mode::OpenRead);
    CheckHeaderPresent(source);
    DecryptStreamToFile(source, destName);
}

std::vector<std::uint8_t> Container::DecryptFilePrefix(const std::string& sourceName,
                                                       std::int64_t prefixLength) {
    FileStream source(sourceName, FileStream::Mode::OpenRead);
    CheckHeaderPresent(source);
    // A negative prefixLength counts as 0 and one beyond the file is cut to the file size, so
    // asking for 100 bytes of a 1000-byte file reads 100.
    const std::int64_t length = std::min(std::max<std::int64_t>(prefixLength, 0), source.Size());
    if (length < HeaderSize)
        throw ReadError("Cannot read file \"" + sourceName +
                        "\". The requested prefix is shorter than the container header");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    source.ReadBuffer(bytes.data(), length);

    KeyGuard guard{std::span(ciphers_).first(1), hash_};
    KeyCipher(ciphers_[0], bytes.data(), bytes.data() + kSaltSize);
    std::vector<std::uint8_t> plain(bytes.begin() + HeaderSize, bytes.end());
    // With 100 bytes read, the 84 bytes after the header are decrypted in one call, as if they
    // were a whole container body.
    ciphers_[0].DecryptBuffer(plain.data(), plain.data(), plain.size());
    return plain;
}

}  // namespace qm
