/*
 * Builds the Blowfish hot loops twice from one shared source: once with shift-and-truncate byte
 * extraction, and once with BMI1's BEXTR under a per-function target attribute. Each build's
 * functions are gathered into a Kernels table. Fastest picks a table from a processor check made
 * once, and the single-block helpers always use the portable build.
 */
#include "blowfish_rounds.h"

#include <immintrin.h>

#include "byte_order.h"

namespace qm::blowfish_rounds {

namespace portable {
#define QM_BF_TARGET
// Truncating to 8 bits keeps bits 16..23, so 0x11223344 gives 0x22, and BYTE1 gives 0x33.
#define QM_BF_BYTE2(x) static_cast<std::uint8_t>((x) >> 16)
#define QM_BF_BYTE1(x) static_cast<std::uint8_t>((x) >> 8)
#include "blowfish_rounds.inc"
#undef QM_BF_BYTE1
#undef QM_BF_BYTE2
#undef QM_BF_TARGET
}  // namespace portable

namespace bmi {
// The attribute enables BMI1 only for these functions, so the file still builds for any x86-64
// target and kBmi must only be reached on a processor that has BMI1.
#define QM_BF_TARGET [[gnu::target("bmi")]]
#define QM_BF_BYTE2(x) _bextr_u32((x), 16, 8)
#define QM_BF_BYTE1(x) _bextr_u32((x), 8, 8)
#include "blowfish_rounds.inc"
#undef QM_BF_BYTE1
#undef QM_BF_BYTE2
#undef QM_BF_TARGET
}  // namespace bmi

const Kernels kPortable = {"portable",
                           portable::EncryptCbc,
                           portable::DecryptCbc,
                           portable::EncryptCbcPair,
                           portable::EncryptCbcTriple,
                           portable::EncryptCbcQuad,
                           portable::ReplaceTables};
const Kernels kBmi = {"bmi",
                      bmi::EncryptCbc,
                      bmi::DecryptCbc,
                      bmi::EncryptCbcPair,
                      bmi::EncryptCbcTriple,
                      bmi::EncryptCbcQuad,
                      bmi::ReplaceTables};

bool ProcessorHasBmi() {
    // Computed on the first call only, and function-local static initialization is thread-safe.
    // The CPU data is initialized before the feature query.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("bmi") != 0;
    }();
    return has;
}

const Kernels& Fastest() {
    return ProcessorHasBmi() ? kBmi : kPortable;
}

void EncryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                   std::uint32_t& right) {
    // Always the portable build, whatever Fastest would choose.
    portable::Encrypt(p, s, left, right);
}

void DecryptHalves(const std::uint32_t* p, const std::uint32_t* s, std::uint32_t& left,
                   std::uint32_t& right) {
    portable::Decrypt(p, s, left, right);
}

}  // namespace qm::blowfish_rounds
