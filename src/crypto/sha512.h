#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hash.h"

namespace qm {

// The SHA-512 state, block buffer and compression. Counts are kept as 128
// bits of message length.
class Sha512Base : public Hash {
public:
    Sha512Base();
    ~Sha512Base() override;

    void Wipe() override;
    // Raises HashError ("Hash not initialized") before Start.
    void Feed(const void* buffer, std::size_t count) override;

    // Read-only views for the self-test and the wipe checks.
    const std::uint64_t* HashState() const { return state_; }
    const std::uint8_t* BlockBuffer() const { return buffer_; }
    std::uint32_t BufferFill() const { return bufferFill_; }

protected:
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

    static int ReportId() { return 30; }
    static std::string ReportAlgorithm() { return "SHA512"; }
    static int ReportHashSize() { return 512; }
    // Two published known answers ("abc" and the 112-character message).
    static bool CheckVectors();
    static const HashClass& Class() { return HashClass::Of<Sha512>(); }

    int Id() const override { return ReportId(); }
    std::string Algorithm() const override { return ReportAlgorithm(); }
    int HashSize() const override { return ReportHashSize(); }

    void Start() override;
    // Writes the 64-byte digest, then wipes. Raises HashError before Start.
    void Finish(void* digest) override;
};

}  // namespace qm
