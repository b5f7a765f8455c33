#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "hash.h"

namespace qm {

// The SHA-512 state, block buffer and compression. Counts are kept as 128
// bits of message length.
class Sha512Base : public Hash {
public:
    ~Sha512Base() override;

    void Wipe() override;
    // Raises HashError ("Hash not initialized") before Start.
    void Feed(const void* buffer, std::size_t count) override;

    // Read-only views for the self-test and the wipe checks.
    const std::uint64_t* HashState() const { return state_; }
    const std::uint8_t* BlockBuffer() const { return buffer_; }
    std::uint32_t BufferFill() const { return bufferFill_; }

protected:
    Sha512Base() = default;
    // Compresses the full block buffer, then zeroes it and the message
    // schedule, so the buffer is all zero beyond what was fed since.
    void Compress();
    void CheckStarted() const;

    std::uint64_t bitCountHigh_ = 0;
    std::uint64_t bitCountLow_ = 0;
    std::uint32_t bufferFill_ = 0;
    std::uint64_t state_[8] = {};
    std::uint8_t buffer_[128] = {};
};

// SHA-512 (FIPS 180-2): 512-bit digest.
class Sha512 : public Sha512Base {
public:
    Sha512() = default;

    static constexpr int kId = 30;
    static constexpr std::string_view kAlgorithm = "SHA512";
    static constexpr int kHashSize = 512;
    // Two published known answers ("abc" and the 112-character message).
    static bool CheckVectors();

    int Id() const override { return kId; }
    std::string_view Algorithm() const override { return kAlgorithm; }
    int HashSize() const override { return kHashSize; }

    void Start() override;
    // Writes the 64-byte digest, then wipes. Raises HashError before Start.
    void Finish(void* digest) override;
};

}  // namespace qm
