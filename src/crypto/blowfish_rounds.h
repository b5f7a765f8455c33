#pragma once

#include <cstddef>
#include <cstdint>

namespace qm::blowfish_rounds {

// One CBC chain of the loops over several chains: its tables, where it reads and
// writes next, and its chaining value; the loop moves all of them on.
struct CbcLane {
    const std::uint32_t* p;
    const std::uint32_t* s;
    const std::uint8_t* in;
    std::uint8_t* out;
    std::uint32_t cl, cr;
};

// Blowfish's hot loops over raw tables: P (18 words) and the four S-boxes
// laid out one after another (1024 words). Halves are big-endian words.
//
// They exist in two builds of one source: a portable one, and one that takes
// the S-box indices with BMI1's BEXTR, a cycle shorter on each round's
// critical path (about 6 % on CBC encryption and on the key schedule). The
// processor decides at run time; both are tested against each other.
struct Kernels {
    const char* name;
    // CBC over whole blocks; cl, cr carry the chaining value in and out.
    void (*encryptCbc)(const std::uint32_t* p, const std::uint32_t* s, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks, std::uint32_t& cl, std::uint32_t& cr);
    void (*decryptCbc)(const std::uint32_t* p, const std::uint32_t* s, const std::uint8_t* in,
                       std::uint8_t* out, std::size_t blocks, std::uint32_t& cl, std::uint32_t& cr);
    // CBC encryption of two independent chains, blocks whole blocks each,
    // interleaved: each gives what encryptCbc would give it alone.
    void (*encryptCbcPair)(CbcLane& a, CbcLane& b, std::size_t blocks);
    // The same over three and over four chains: lanes[0..2] and lanes[0..3].
    void (*encryptCbcTriple)(CbcLane* lanes, std::size_t blocks);
    void (*encryptCbcQuad)(CbcLane* lanes, std::size_t blocks);
    // The key schedule's 521 encryptions: replaces P and then the S-boxes,
    // starting from the zero block, each with the tables as replaced so far.
    void (*replaceTables)(std::uint32_t* p, std::uint32_t* s);
};

extern const Kernels kPortable;
// Only for processors with BMI1.
extern const Kernels kBmi;

bool ProcessorHasBmi();
// kBmi where the processor has BMI1, else kPortable.
const Kernels& Fastest();

// One block, portable build (the modes other than CBC use it).
void EncryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left, std::uint32_t& right);
void DecryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left, std::uint32_t& right);

}  // namespace qm::blowfish_rounds
