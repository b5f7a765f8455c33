#include "container.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/errors.h"
#include "platform/random.h"
#include "platform/secure_memory.h"

namespace qm {

namespace {

constexpr int kSaltSize = 8;
constexpr int kIVSize = 8;

// Burns the cipher and the hash however the operation ends.
class KeyGuard {
public:
    KeyGuard(Blowfish& cipher, Sha512& hash) : cipher_(cipher), hash_(hash) {}
    ~KeyGuard() {
        cipher_.Wipe();
        hash_.Wipe();
    }
    KeyGuard(const KeyGuard&) = delete;
    KeyGuard& operator=(const KeyGuard&) = delete;

private:
    Blowfish& cipher_;
    Sha512& hash_;
};

// A container file must at least hold its salt and IV.
void CheckHeaderPresent(const FileStream& source) {
    if (source.Size() - source.Position() < Container::HeaderSize)
        throw ReadError("Cannot read file \"" + source.Path() +
                        "\". It is too short to be an encrypted vault file");
}

std::int64_t Remaining(const Stream& stream) {
    return std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
}

}  // namespace

Container::Container(std::string userKey) : userKey_(std::move(userKey)) {}

Container::~Container() {
    platform::SecureFill(userKey_.data(), 0, userKey_.size());
}

void Container::KeyCipher(const std::uint8_t salt[8], const std::uint8_t iv[8]) {
    std::uint8_t digest[Sha512::kHashSize / 8];
    hash_.Start();
    hash_.Feed(salt, kSaltSize);
    hash_.FeedText(userKey_);
    hash_.Finish(digest);
    try {
        cipher_.SetKey(digest, Blowfish::kMaxKeySize, iv);
    } catch (...) {
        platform::SecureFill(digest, 0xFF, sizeof digest);
        throw;
    }
    platform::SecureFill(digest, 0xFF, sizeof digest);
}

// --- encryption ------------------------------------------------------------

void Container::EncryptStreamToStream(Stream& source, Stream& dest) {
    KeyGuard guard(cipher_, hash_);
    std::uint8_t header[HeaderSize];  // salt, then IV
    platform::RandomBytes(header, sizeof header);
    dest.WriteBuffer(header, kSaltSize);
    dest.WriteBuffer(header + kSaltSize, kIVSize);
    KeyCipher(header, header + kSaltSize);
    cipher_.EncryptStreamData(source, dest, Remaining(source));
}

void Container::EncryptStreamToFile(Stream& source, const std::string& destName) {
    FileStream dest(destName, FileStream::Mode::Create);
    EncryptStreamToStream(source, dest);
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

// --- decryption ------------------------------------------------------------

void Container::DecryptStreamToStream(Stream& source, Stream& dest) {
    KeyGuard guard(cipher_, hash_);
    std::uint8_t salt[kSaltSize], iv[kIVSize];
    source.ReadBuffer(salt, sizeof salt);
    source.ReadBuffer(iv, sizeof iv);
    KeyCipher(salt, iv);
    cipher_.DecryptStreamData(source, dest, Remaining(source));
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
    const std::int64_t length = std::min(std::max<std::int64_t>(prefixLength, 0), source.Size());
    if (length < HeaderSize)
        throw ReadError("Cannot read file \"" + sourceName +
                        "\". The requested prefix is shorter than the container header");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    source.ReadBuffer(bytes.data(), length);

    KeyGuard guard(cipher_, hash_);
    KeyCipher(bytes.data(), bytes.data() + kSaltSize);
    std::vector<std::uint8_t> plain(bytes.begin() + HeaderSize, bytes.end());
    cipher_.DecryptBuffer(plain.data(), plain.data(), plain.size());
    return plain;
}

}  // namespace qm
