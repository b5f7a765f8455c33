#include "container.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "exceptions.h"
#include "random.h"
#include "secure_fill.h"

namespace qm {

namespace {

constexpr int kSaltSize = 8;
constexpr int kIVSize = 8;

// Burns the cipher and the hash however the operation ends.
class TKeyGuard {
public:
    TKeyGuard(TBlowfish& cipher, TSha512& hash) : cipher_(cipher), hash_(hash) {}
    ~TKeyGuard()
    {
        cipher_.Wipe();
        hash_.Wipe();
    }
    TKeyGuard(const TKeyGuard&) = delete;
    TKeyGuard& operator=(const TKeyGuard&) = delete;

private:
    TBlowfish& cipher_;
    TSha512& hash_;
};

// A container file must at least hold its salt and IV.
void CheckHeaderPresent(const TFileStream& source)
{
    if (source.Size() - source.Position() < TContainer::HeaderSize)
        throw EReadError("Cannot read file \"" + source.Path() +
                         "\". It is too short to be an encrypted vault file");
}

std::int64_t Remaining(const TStream& stream)
{
    return std::max<std::int64_t>(stream.Size() - stream.Position(), 0);
}

}  // namespace

TContainer::TContainer(std::string userKey) : userKey_(std::move(userKey)) {}

TContainer::~TContainer()
{
    SecureFill(userKey_.data(), 0, userKey_.size());
}

void TContainer::KeyCipher(const std::uint8_t salt[8], const std::uint8_t iv[8])
{
    std::uint8_t digest[64];
    hash_.Start();
    hash_.Feed(salt, kSaltSize);
    hash_.FeedText(userKey_);
    hash_.Finish(digest);
    try {
        cipher_.SetKey(digest, static_cast<std::uint32_t>(cipher_.MaxKeySize()), iv);
    } catch (...) {
        SecureFill(digest, 0xFF, sizeof digest);
        throw;
    }
    SecureFill(digest, 0xFF, sizeof digest);
}

// --- encryption ------------------------------------------------------------

bool TContainer::EncryptStreamToStream(TStream& source, TStream& dest)
{
    TKeyGuard guard(cipher_, hash_);
    std::uint8_t header[HeaderSize];  // salt, then IV
    RandomBytes(header, sizeof header);
    dest.WriteBuffer(header, kSaltSize);
    dest.WriteBuffer(header + kSaltSize, kIVSize);
    KeyCipher(header, header + kSaltSize);
    cipher_.EncryptStreamData(source, dest, Remaining(source));
    return true;
}

bool TContainer::EncryptStreamToFile(TStream& source, const std::string& destName)
{
    TFileStream dest(destName, TFileStream::Mode::Create);
    EncryptStreamToStream(source, dest);
    dest.Commit();
    return true;
}

bool TContainer::EncryptFileToStream(const std::string& sourceName, TStream& dest)
{
    TFileStream source(sourceName, TFileStream::Mode::OpenRead);
    return EncryptStreamToStream(source, dest);
}

bool TContainer::EncryptFileToFile(const std::string& sourceName, const std::string& destName)
{
    TFileStream source(sourceName, TFileStream::Mode::OpenRead);
    return EncryptStreamToFile(source, destName);
}

// --- decryption ------------------------------------------------------------

bool TContainer::DecryptStreamToStream(TStream& source, TStream& dest)
{
    TKeyGuard guard(cipher_, hash_);
    std::uint8_t salt[kSaltSize], iv[kIVSize];
    source.ReadBuffer(salt, sizeof salt);
    source.ReadBuffer(iv, sizeof iv);
    KeyCipher(salt, iv);
    cipher_.DecryptStreamData(source, dest, Remaining(source));
    return true;
}

bool TContainer::DecryptStreamToFile(TStream& source, const std::string& destName)
{
    TFileStream dest(destName, TFileStream::Mode::Create);
    DecryptStreamToStream(source, dest);
    dest.Commit();
    return true;
}

bool TContainer::DecryptFileToStream(const std::string& sourceName, TStream& dest)
{
    TFileStream source(sourceName, TFileStream::Mode::OpenRead);
    CheckHeaderPresent(source);
    DecryptStreamToStream(source, dest);
    dest.SetPosition(0);
    return true;
}

bool TContainer::DecryptFileToFile(const std::string& sourceName, const std::string& destName)
{
    TFileStream source(sourceName, TFileStream::Mode::OpenRead);
    CheckHeaderPresent(source);
    return DecryptStreamToFile(source, destName);
}

std::vector<std::uint8_t> TContainer::DecryptFilePrefix(const std::string& sourceName,
                                                        std::int64_t prefixLength)
{
    TFileStream source(sourceName, TFileStream::Mode::OpenRead);
    CheckHeaderPresent(source);
    const std::int64_t length = std::min(std::max<std::int64_t>(prefixLength, 0), source.Size());
    if (length < HeaderSize)
        throw EReadError("Cannot read file \"" + sourceName +
                         "\". The requested prefix is shorter than the container header");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    source.ReadBuffer(bytes.data(), length);

    TKeyGuard guard(cipher_, hash_);
    KeyCipher(bytes.data(), bytes.data() + kSaltSize);
    std::vector<std::uint8_t> plain(bytes.begin() + HeaderSize, bytes.end());
    cipher_.DecryptBuffer(plain.data(), plain.data(), plain.size());
    return plain;
}

}  // namespace qm
