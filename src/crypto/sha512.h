#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "hash.h"

namespace qm {

// The SHA-512 state, block buffer and compression. Counts are kept as 128
// bits of message length.
class TSha512Base : public THash {
public:
    TSha512Base();
    ~TSha512Base() override;

    void Wipe() override;
    // Raises EHash ("Hash not initialized") before Start.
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
class TSha512 : public TSha512Base {
public:
    TSha512() = default;

    static int ReportId() { return 30; }
    static std::string ReportAlgorithm() { return "SHA512"; }
    static int ReportHashSize() { return 512; }
    // Two published known answers ("abc" and the 112-character message).
    static bool CheckVectors();
    static const THashClass& Class() { return THashClass::Of<TSha512>(); }

    int Id() const override { return ReportId(); }
    std::string Algorithm() const override { return ReportAlgorithm(); }
    int HashSize() const override { return ReportHashSize(); }

    void Start() override;
    // Writes the 64-byte digest, then wipes. Raises EHash before Start.
    void Finish(void* digest) override;
};

}  // namespace qm
