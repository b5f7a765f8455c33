// Throughput of our Blowfish-CBC next to OpenSSL's on the same data, the cost
// of one container key set-up, and container file-to-file throughput.
//
// After the table it prints ours / OpenSSL for each CBC pair: at least 1.0
// is the goal, and the key set-up should stay under 20 microseconds. Then
// two streams encrypted interleaved (as the vault writes a picture's two
// files) against OpenSSL on one stream of as many bytes: at least 1.6; and
// four (as an import writes four pictures' records).

#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/blowfish_rounds.h"
#include "crypto/container.h"
#include "crypto/sha512.h"
#include "platform/streams.h"
#include "temp_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// 8 KiB for a small buffer and 64 << 20 = 67,108,864 bytes (64 MiB) for a large one. Both are
// whole 8-byte Blowfish blocks, and so are their halves (4096, 32 MiB) and quarters (2048, 16
// MiB), so no stream ends in a part block.
constexpr std::int64_t kChunk = 8192;
constexpr std::int64_t kLarge = std::int64_t{64} << 20;

// Deterministic filler: each byte is the top 8 bits of a 32-bit state advanced by one linear
// congruential step. The same seed always gives the same bytes, and distinct seeds keep keys, IV
// and data apart.
Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

// Built on first use and shared by every benchmark: 56 bytes, the 448-bit key that both libraries
// are given.
const Bytes& Key() {
    static const Bytes key = Pattern(56, 1);
    return key;
}
// One 8-byte block, the CBC starting value shared by every cipher here.
const Bytes& IV() {
    static const Bytes iv = Pattern(8, 2);
    return iv;
}

// The buffer is processed in place, so each iteration works on the previous one's output and no
// copy is timed.
void OurCbc(benchmark::State& state, bool encrypt, const qm::blowfish_rounds::Kernels& build) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Bytes data = Pattern(size, 3);
    qm::Blowfish cipher(build);
    // 448 is the key length in bits, that is, all 56 bytes of Key().
    cipher.SetKey(Key().data(), 448, IV().data());
    for (auto _ : state) {
        if (encrypt)
            cipher.EncryptBuffer(data.data(), data.data(), size);
        else
            cipher.DecryptBuffer(data.data(), data.data(), size);
        // Keeps the compiler from treating the in-place result as unused and dropping the work.
        benchmark::DoNotOptimize(data.data());
    }
    // Counts the whole buffer once per iteration; the reporter below builds its ratios from the
    // bytes_per_second counter this produces.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void OpenSslCbc(benchmark::State& state, bool encrypt) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Bytes data = Pattern(size, 3);
    BF_KEY schedule;
    // OpenSSL takes the key length in bytes: 56, the same 448 bits that ours is given.
    BF_set_key(&schedule, 56, Key().data());
    // BF_cbc_encrypt writes the last chain block back into this copy, so the chain runs on across
    // iterations instead of restarting from the IV.
    unsigned char chain[8];
    std::memcpy(chain, IV().data(), 8);
    for (auto _ : state) {
        BF_cbc_encrypt(data.data(), data.data(), static_cast<long>(size), &schedule, chain,
                       encrypt ? BF_ENCRYPT : BF_DECRYPT);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Two streams under two keys, interleaved, with as many bytes in all as the
// single-stream runs: half in each.
void OurCbcPair(benchmark::State& state, const qm::blowfish_rounds::Kernels& build) {
    // At 8192 bytes each stream gets 4096, and the throughput below still counts all 8192, so the
    // figure compares with a single stream of that size.
    const auto half = static_cast<std::size_t>(state.range(0)) / 2;
    Bytes dataA = Pattern(half, 3), dataB = Pattern(half, 4);
    // The second stream has its own key (seed 7) and data (seed 4), so the two chains share
    // nothing.
    const Bytes keyB = Pattern(56, 7);
    qm::Blowfish cipherA(build), cipherB(build);
    cipherA.SetKey(Key().data(), 448, IV().data());
    cipherB.SetKey(keyB.data(), 448, IV().data());
    for (auto _ : state) {
        // One call advances both chains together; each cipher keeps its own key schedule and chain
        // value.
        cipherA.EncryptChainedPair(cipherB, dataA.data(), dataA.data(), half, dataB.data(), dataB.data(),
                                   half);
        benchmark::DoNotOptimize(dataA.data());
        benchmark::DoNotOptimize(dataB.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// Four streams under four keys, interleaved, a quarter of the bytes in each
// (as an import encrypts four pictures' records).
void OurCbcFour(benchmark::State& state, const qm::blowfish_rounds::Kernels& build) {
    // 8192 bytes give four streams of 2048 each; 64 MiB gives four of 16 MiB.
    const auto quarter = static_cast<std::size_t>(state.range(0)) / 4;
    std::vector<Bytes> data;
    // Each cipher sits behind a pointer, so the addresses stored in messages stay put while the
    // vector grows.
    std::vector<std::unique_ptr<qm::Blowfish>> ciphers;
    std::vector<qm::Blowfish::ChainedMessage> messages;
    for (std::uint32_t i = 0; i < 4; ++i) {
        data.push_back(Pattern(quarter, 3 + i));
        const Bytes key = Pattern(56, 7 + i);
        ciphers.push_back(std::make_unique<qm::Blowfish>(build));
        ciphers.back()->SetKey(key.data(), 448, IV().data());
    }
    // Filled only once all four ciphers and buffers exist. Each message names its cipher, its
    // source and destination (the same buffer), and its length.
    for (std::size_t i = 0; i < 4; ++i)
        messages.push_back({ciphers[i].get(), data[i].data(), data[i].data(), quarter});
    for (auto _ : state) {
        qm::Blowfish::EncryptChainedMany(messages);
        for (Bytes& bytes : data) benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

// "Ours" is what the program runs on this processor; "OursPortable" is the
// build for processors without BMI1.
const qm::blowfish_rounds::Kernels& Fastest() {
    return qm::blowfish_rounds::Fastest();
}
const qm::blowfish_rounds::Kernels& Portable() {
    return qm::blowfish_rounds::kPortable;
}

// These names matter: main rebuilds them as BM_Cbc + operation + _ + build and BM_CbcEncrypt +
// Pair or Four + _ + build. A renamed function silently drops out of the ratio table.
void BM_CbcEncrypt_Ours(benchmark::State& s) {
    OurCbc(s, true, Fastest());
}
void BM_CbcEncrypt_OursPortable(benchmark::State& s) {
    OurCbc(s, true, Portable());
}
void BM_CbcEncrypt_OpenSsl(benchmark::State& s) {
    OpenSslCbc(s, true);
}
void BM_CbcEncryptPair_Ours(benchmark::State& s) {
    OurCbcPair(s, Fastest());
}
void BM_CbcEncryptPair_OursPortable(benchmark::State& s) {
    OurCbcPair(s, Portable());
}
void BM_CbcEncryptFour_Ours(benchmark::State& s) {
    OurCbcFour(s, Fastest());
}
void BM_CbcEncryptFour_OursPortable(benchmark::State& s) {
    OurCbcFour(s, Portable());
}
void BM_CbcDecrypt_Ours(benchmark::State& s) {
    OurCbc(s, false, Fastest());
}
void BM_CbcDecrypt_OursPortable(benchmark::State& s) {
    OurCbc(s, false, Portable());
}
void BM_CbcDecrypt_OpenSsl(benchmark::State& s) {
    OpenSslCbc(s, false);
}

// Several repetitions each: on a shared machine one run can be unlucky, and
// the ratios are taken between medians.
#define QM_CBC_BENCHMARK(fn) BENCHMARK(fn)->Arg(kChunk)->Arg(kLarge)->Repetitions(5)->DisplayAggregatesOnly()
// Each runs at 8 KiB and at 64 MiB, five times over, and only the aggregates reach the reporter.
// The median of, for example, BM_CbcEncrypt_Ours/8192 is the rate kept for the ratios.
QM_CBC_BENCHMARK(BM_CbcEncrypt_Ours);
QM_CBC_BENCHMARK(BM_CbcEncrypt_OursPortable);
QM_CBC_BENCHMARK(BM_CbcEncrypt_OpenSsl);
QM_CBC_BENCHMARK(BM_CbcEncryptPair_Ours);
QM_CBC_BENCHMARK(BM_CbcEncryptPair_OursPortable);
QM_CBC_BENCHMARK(BM_CbcEncryptFour_Ours);
QM_CBC_BENCHMARK(BM_CbcEncryptFour_OursPortable);
QM_CBC_BENCHMARK(BM_CbcDecrypt_Ours);
QM_CBC_BENCHMARK(BM_CbcDecrypt_OursPortable);
QM_CBC_BENCHMARK(BM_CbcDecrypt_OpenSsl);

// What every container operation does before its first byte: SHA-512 of
// salt + key string, the Blowfish key schedule with the IV, and the wipe.
void BM_ContainerKeySetup(benchmark::State& state) {
    // The salt and key text are made once; only the hashing, the key schedule and the wipe are
    // timed.
    const Bytes salt = Pattern(8, 4);
    const std::string userKey = "Zm9vYmFyYmF6cXV1eDEyMzQ1Njc4";  // a verifier-sized key string
    qm::Sha512 hash;
    qm::Blowfish cipher;
    std::uint8_t digest[64];
    // Each iteration repeats the whole set-up, so the time per iteration is one set-up. No bytes
    // are counted, so this benchmark has no entry in the ratio table.
    for (auto _ : state) {
        hash.Start();
        hash.Feed(salt.data(), salt.size());
        hash.FeedText(userKey);
        hash.Finish(digest);
        cipher.SetKey(digest, 448, IV().data());
        benchmark::DoNotOptimize(cipher.ChainValue());
        cipher.Wipe();
    }
}
BENCHMARK(BM_ContainerKeySetup)->Unit(benchmark::kMicrosecond);

// The key schedule alone (521 block encryptions).
void BlowfishKeySchedule(benchmark::State& state, const qm::blowfish_rounds::Kernels& build) {
    // 64 bytes, the size of a SHA-512 digest, of which SetKey is told to use 448 bits (56 bytes).
    const Bytes digest = Pattern(64, 6);
    qm::Blowfish cipher(build);
    // The wipe stays inside the loop, as in the container set-up above, so the difference between
    // the two timings is the hashing.
    for (auto _ : state) {
        cipher.SetKey(digest.data(), 448, IV().data());
        benchmark::DoNotOptimize(cipher.ChainValue());
        cipher.Wipe();
    }
}
void BM_BlowfishKeySchedule(benchmark::State& s) {
    BlowfishKeySchedule(s, Fastest());
}
void BM_BlowfishKeySchedulePortable(benchmark::State& s) {
    BlowfishKeySchedule(s, Portable());
}
BENCHMARK(BM_BlowfishKeySchedule)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BlowfishKeySchedulePortable)->Unit(benchmark::kMicrosecond);

void BM_OpenSslKeySchedule(benchmark::State& state) {
    const Bytes digest = Pattern(64, 6);
    BF_KEY schedule;
    for (auto _ : state) {
        // OpenSSL's schedule on the same 56 key bytes, for the microsecond comparison; it does no
        // wipe.
        BF_set_key(&schedule, 56, digest.data());
        benchmark::DoNotOptimize(&schedule);
    }
}
BENCHMARK(BM_OpenSslKeySchedule)->Unit(benchmark::kMicrosecond);

// File to file through the container, including the flush to disk that
// every created file gets.
class ContainerFiles : public benchmark::Fixture {
public:
    // SetUp runs outside the timed loop, so writing the input files is not measured.
    void SetUp(const benchmark::State& state) override {
        folder_ = std::make_unique<qm::test::TempDir>("qm-crypto-bench");
        const auto size = static_cast<std::size_t>(state.range(0));
        const Bytes plain = Pattern(size, 5);
        Write(Plain(), plain.data(), size);
        Write(PlainA(), plain.data(), size / 2);
        // B gets size - size/2 so an odd size loses no byte (7 would split into 3 and 4); at 64
        // MiB each half is 32 MiB.
        Write(PlainB(), plain.data() + size / 2, size - size / 2);
        // Encrypted once here, with the same key string the decrypt benchmark uses, to give that
        // benchmark its input.
        qm::Container("key").EncryptFileToFile(Plain(), Stored());
    }
    // Resetting the pointer destroys the folder object and with it every file written there.
    void TearDown(const benchmark::State&) override { folder_.reset(); }

    std::string Plain() const { return *folder_ / "plain.bin"; }
    std::string PlainA() const { return *folder_ / "plain-a.bin"; }
    std::string PlainB() const { return *folder_ / "plain-b.bin"; }
    std::string Stored() const { return *folder_ / "stored.dat"; }
    std::string Out() const { return *folder_ / "out.bin"; }
    std::string OutA() const { return *folder_ / "out-a.dat"; }
    std::string OutB() const { return *folder_ / "out-b.dat"; }

private:
    static void Write(const std::string& path, const std::uint8_t* data, std::size_t size) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    std::unique_ptr<qm::test::TempDir> folder_;
};

BENCHMARK_DEFINE_F(ContainerFiles, EncryptFileToFile)(benchmark::State& state) {
    qm::Container container("key");
    for (auto _ : state) container.EncryptFileToFile(Plain(), Out());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
// Registered at 64 MiB only and without repetitions, so its single run is what the reporter keeps,
// under ContainerFiles/EncryptFileToFile/67108864.
BENCHMARK_REGISTER_F(ContainerFiles, EncryptFileToFile)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// The same bytes as two files of half the size each, written as a pair.
BENCHMARK_DEFINE_F(ContainerFiles, EncryptPairToFiles)(benchmark::State& state) {
    qm::Container container("key");
    for (auto _ : state) {
        // Opened afresh in each iteration, so every pass reads both halves from their first byte.
        qm::FileStream sourceA(PlainA(), qm::FileStream::Mode::OpenRead);
        qm::FileStream sourceB(PlainB(), qm::FileStream::Mode::OpenRead);
        container.EncryptStreamsToFiles(sourceA, OutA(), sourceB, OutB());
    }
    // The two halves add up to range(0) bytes, so this figure compares directly with the single
    // file's.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_REGISTER_F(ContainerFiles, EncryptPairToFiles)->Arg(kLarge)->Unit(benchmark::kMillisecond);

BENCHMARK_DEFINE_F(ContainerFiles, DecryptFileToFile)(benchmark::State& state) {
    qm::Container container("key");
    for (auto _ : state) container.DecryptFileToFile(Stored(), Out());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_REGISTER_F(ContainerFiles, DecryptFileToFile)->Arg(kLarge)->Unit(benchmark::kMillisecond);

// Keeps the console table and remembers each run's throughput for the
// ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        // The console table is printed first, unchanged.
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // A run counts when it is a benchmark's only run or the median of its repetitions.
            // Individual repetitions and other aggregates are skipped, so each name keeps one
            // rate.
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Only benchmarks that call SetBytesProcessed have this counter, so the key-schedule
            // runs are left out. The key is function_name/args, for example
            // BM_CbcEncrypt_Ours/8192.
            const auto it = run.counters.find("bytes_per_second");
            if ((single || median) && it != run.counters.end())
                rates[run.run_name.function_name + "/" + run.run_name.args] = it->second.value;
        }
    }

    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    // Initialize removes the library's own flags from argv; anything left over is reported and
    // ends the run with status 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    // The reporter prints the table and fills rates, which every line below reads.
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nOurs / OpenSSL, medians of CPU-time throughput (goal: at least 1.00)\n");
    std::printf("  this processor runs the %s build\n", Fastest().name);
    for (const char* op : {"Encrypt", "Decrypt"}) {
        for (const char* build : {"Ours", "OursPortable"}) {
            for (std::int64_t size : {kChunk, kLarge}) {
                const std::string suffix = "/" + std::to_string(size);
                const auto ours = reporter.rates.find(std::string("BM_Cbc") + op + "_" + build + suffix);
                const auto theirs = reporter.rates.find(std::string("BM_Cbc") + op + "_OpenSsl" + suffix);
                // A pair missing from rates, for example one filtered out on the command line,
                // prints no row. Dividing bytes per second by 1048576 gives MiB/s, and a ratio
                // above 1 means ours is faster.
                if (ours == reporter.rates.end() || theirs == reporter.rates.end()) continue;
                std::printf("  CBC %s %-13s %-7s %7.1f MiB/s vs %7.1f MiB/s  ratio %.2f\n", op, build,
                            size == kChunk ? "8 KiB" : "64 MiB", ours->second / 1048576.0,
                            theirs->second / 1048576.0, ours->second / theirs->second);
            }
        }
    }

    std::printf(
        "\nTwo (Pair) and four (Four) streams interleaved / OpenSSL on one stream of as many bytes (goal for "
        "two: at least 1.60)\n");
    for (const char* streams : {"Pair", "Four"}) {
        for (const char* build : {"Ours", "OursPortable"}) {
            for (std::int64_t size : {kChunk, kLarge}) {
                const std::string suffix = "/" + std::to_string(size);
                const auto ours =
                    reporter.rates.find(std::string("BM_CbcEncrypt") + streams + "_" + build + suffix);
                // The denominator is always OpenSSL encrypting a single stream of the same total
                // size.
                const auto theirs = reporter.rates.find("BM_CbcEncrypt_OpenSsl" + suffix);
                if (ours == reporter.rates.end() || theirs == reporter.rates.end()) continue;
                std::printf("  CBC Encrypt%s %-13s %-7s %7.1f MiB/s vs %7.1f MiB/s  ratio %.2f\n", streams,
                            build, size == kChunk ? "8 KiB" : "64 MiB", ours->second / 1048576.0,
                            theirs->second / 1048576.0, ours->second / theirs->second);
            }
        }
    }
    // Both must have run; the ratio shows what writing two files as a pair gains over one file of
    // the same total size.
    const auto pair = reporter.rates.find("ContainerFiles/EncryptPairToFiles/" + std::to_string(kLarge));
    const auto single = reporter.rates.find("ContainerFiles/EncryptFileToFile/" + std::to_string(kLarge));
    if (pair != reporter.rates.end() && single != reporter.rates.end())
        std::printf(
            "  Container files, two of 32 MiB as a pair vs one of 64 MiB: %.1f vs %.1f MiB/s  ratio %.2f\n",
            pair->second / 1048576.0, single->second / 1048576.0, pair->second / single->second);
    benchmark::Shutdown();
    return 0;
}
