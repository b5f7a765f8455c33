/*
 * Decrypts a container file forward as a Stream, so a copy can pull the plaintext in pieces of any
 * size. The constructor reads the salt and IV and keys the cipher. Read then decrypts whole blocks
 * straight into the caller's buffer, and keeps one block ahead in block_ for a request that ends
 * mid-block. The cipher's chaining lets reads go only forward, which SetPosition enforces.
 */
#include "vault/container_reader.h"

#include <algorithm>
#include <cstring>

#include "crypto/container.h"
#include "crypto/read_chunk.h"
#include "crypto/sha512.h"
#include "platform/errors.h"
#include "platform/secure_memory.h"

namespace qm {

ContainerReader::ContainerReader(const std::string& path, std::string_view userKey)
    : file_(path, FileStream::Mode::OpenRead) {
    if (file_.Size() < Container::HeaderSize) {
        throw ReadError("Cannot read file \"" + path + "\". It is too short to be an encrypted vault file",
                        path, "too short to be an encrypted vault file");
    }
    std::uint8_t header[Container::HeaderSize];  // salt, then IV
    file_.ReadBuffer(header, sizeof header);
    // The plaintext is exactly as long as the ciphertext that follows the salt and IV.
    size_ = file_.Size() - Container::HeaderSize;

    // Keyed as Container keys: the first 56 bytes of SHA-512(salt + key).
    std::uint8_t digest[Sha512::kHashSize / 8];
    Sha512 hash;
    hash.Start();
    hash.Feed(header, 8);
    hash.Feed(userKey.data(), userKey.size());
    hash.Finish(digest);
    cipher_.SetKey(digest, Blowfish::kMaxKeySize, header + 8);
    // Overwrites the derived key once the cipher holds it.
    platform::SecureFill(digest, 0xFF, sizeof digest);
}

ContainerReader::~ContainerReader() {
    cipher_.Wipe();
    platform::SecureFill(block_, 0, sizeof block_);
}

std::int64_t ContainerReader::Size() const {
    return size_;
}

std::int64_t ContainerReader::Position() const {
    return position_;
}

void ContainerReader::SetPosition(std::int64_t pos) {
    // Any other position would need the ciphertext block before it to continue the chain, so only
    // the current one is accepted.
    if (pos != position_) throw ReadError("Cannot read file \"" + file_.Path() + "\" out of order");
}

void ContainerReader::DecryptNext(std::uint8_t* out, std::int64_t count) {
    if (ReadChunk(file_, out, count) != count) {
        throw ReadError("Cannot read file \"" + file_.Path() + "\". It ended early", file_.Path(),
                        "the file ended early");
    }
    cipher_.DecryptBuffer(out, out, static_cast<std::size_t>(count));
}

std::int64_t ContainerReader::Read(void* buffer, std::int64_t count) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    // Clamped to what is left, so a read at the end returns 0.
    count = std::min(count, size_ - position_);
    std::int64_t done = 0;
    while (done < count) {
        if (blockUsed_ < 8) {
            const std::int64_t n = std::min<std::int64_t>(count - done, 8 - blockUsed_);
            std::memcpy(out + done, block_ + blockUsed_, static_cast<std::size_t>(n));
            blockUsed_ += n;
            done += n;
            continue;
        }
        // CBC's tail rule ends a message at a partial block, so only the
        // file's last bytes are decrypted as one; a read that wants part of
        // a block in the middle gets it from a whole block decrypted ahead.
        const std::int64_t fileLeft = size_ - (position_ + done);
        const std::int64_t wanted = count - done;
        // Example, 20 bytes: Read(3) decrypts 8 into block_ and hands out 3; Read(17) hands out
        // the other 5, then decrypts the last 12 as one tail.
        if (wanted == fileLeft || wanted >= 8) {
            const std::int64_t n = wanted == fileLeft ? wanted : wanted / 8 * 8;
            DecryptNext(out + done, n);
            done += n;
        } else {
            DecryptNext(block_, std::min<std::int64_t>(8, fileLeft));
            blockUsed_ = 0;
        }
    }
    position_ += done;
    return done;
}

std::int64_t ContainerReader::Write(const void*, std::int64_t) {
    throw WriteError("Cannot write file \"" + file_.Path() + "\": it is being read");
}

}  // namespace qm
