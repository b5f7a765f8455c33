// Throughput of our Blowfish-CBC next to OpenSSL's on the same data, the cost
// of one container key set-up, and container file-to-file throughput.
//
// After the table it prints ours / OpenSSL for each CBC pair: at least 1.0
// is the goal, and the key set-up should stay under 20 microseconds.

#include <benchmark/benchmark.h>
#include <openssl/blowfish.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "crypto/blowfish.h"
#include "crypto/blowfish_rounds.h"
#include "crypto/container.h"
#include "crypto/sha512.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kChunk = 8192;
constexpr std::int64_t kLarge = std::int64_t{64} << 20;

Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes bytes(size);
    for (auto& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(seed >> 24);
    }
    return bytes;
}

const Bytes& Key() {
    static const Bytes key = Pattern(56, 1);
    return key;
}
const Bytes& IV() {
    static const Bytes iv = Pattern(8, 2);
    return iv;
}

void OurCbc(benchmark::State& state, bool encrypt, const qm::blowfish_rounds::Kernels& build) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Bytes data = Pattern(size, 3);
    qm::Blowfish cipher(build);
    cipher.SetKey(Key().data(), 448, IV().data());
    for (auto _ : state) {
        if (encrypt)
            cipher.EncryptBuffer(data.data(), data.data(), size);
        else
            cipher.DecryptBuffer(data.data(), data.data(), size);
        benchmark::DoNotOptimize(data.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void OpenSslCbc(benchmark::State& state, bool encrypt) {
    const auto size = static_cast<std::size_t>(state.range(0));
    Bytes data = Pattern(size, 3);
    BF_KEY schedule;
    BF_set_key(&schedule, 56, Key().data());
    unsigned char chain[8];
    std::memcpy(chain, IV().data(), 8);
    for (auto _ : state) {
        BF_cbc_encrypt(data.data(), data.data(), static_cast<long>(size), &schedule, chain,
                       encrypt ? BF_ENCRYPT : BF_DECRYPT);
        benchmark::DoNotOptimize(data.data());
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

void BM_CbcEncrypt_Ours(benchmark::State& s) {
    OurCbc(s, true, Fastest());
}
void BM_CbcEncrypt_OursPortable(benchmark::State& s) {
    OurCbc(s, true, Portable());
}
void BM_CbcEncrypt_OpenSsl(benchmark::State& s) {
    OpenSslCbc(s, true);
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
QM_CBC_BENCHMARK(BM_CbcEncrypt_Ours);
QM_CBC_BENCHMARK(BM_CbcEncrypt_OursPortable);
QM_CBC_BENCHMARK(BM_CbcEncrypt_OpenSsl);
QM_CBC_BENCHMARK(BM_CbcDecrypt_Ours);
QM_CBC_BENCHMARK(BM_CbcDecrypt_OursPortable);
QM_CBC_BENCHMARK(BM_CbcDecrypt_OpenSsl);

// What every container operation does before its first byte: SHA-512 of
// salt + key string, the Blowfish key schedule with the IV, and the wipe.
void BM_ContainerKeySetup(benchmark::State& state) {
    const Bytes salt = Pattern(8, 4);
    const std::string userKey = "Zm9vYmFyYmF6cXV1eDEyMzQ1Njc4";  // a verifier-sized key string
    qm::Sha512 hash;
    qm::Blowfish cipher;
    std::uint8_t digest[64];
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
    const Bytes digest = Pattern(64, 6);
    qm::Blowfish cipher(build);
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
        BF_set_key(&schedule, 56, digest.data());
        benchmark::DoNotOptimize(&schedule);
    }
}
BENCHMARK(BM_OpenSslKeySchedule)->Unit(benchmark::kMicrosecond);

// File to file through the container, including the flush to disk that
// every created file gets.
class ContainerFiles : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State& state) override {
        folder_ = std::filesystem::temp_directory_path() / ("qm-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const Bytes plain = Pattern(static_cast<std::size_t>(state.range(0)), 5);
        std::ofstream(Plain(), std::ios::binary)
            .write(reinterpret_cast<const char*>(plain.data()), static_cast<std::streamsize>(plain.size()));
        qm::Container("key").EncryptFileToFile(Plain(), Stored());
    }
    void TearDown(const benchmark::State&) override { std::filesystem::remove_all(folder_); }

    std::string Plain() const { return (folder_ / "plain.bin").string(); }
    std::string Stored() const { return (folder_ / "stored.dat").string(); }
    std::string Out() const { return (folder_ / "out.bin").string(); }

private:
    std::filesystem::path folder_;
};

BENCHMARK_DEFINE_F(ContainerFiles, EncryptFileToFile)(benchmark::State& state) {
    qm::Container container("key");
    for (auto _ : state) container.EncryptFileToFile(Plain(), Out());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK_REGISTER_F(ContainerFiles, EncryptFileToFile)->Arg(kLarge)->Unit(benchmark::kMillisecond);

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
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            const bool single = run.run_type == Run::RT_Iteration && run.repetitions <= 1;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const auto it = run.counters.find("bytes_per_second");
            if ((single || median) && it != run.counters.end())
                rates[run.run_name.function_name + "/" + run.run_name.args] = it->second.value;
        }
    }

    std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nOurs / OpenSSL, medians of CPU-time throughput (goal: at least 1.00)\n");
    std::printf("  this processor runs the %s build\n", Fastest().name);
    for (const char* op : {"Encrypt", "Decrypt"}) {
        for (const char* build : {"Ours", "OursPortable"}) {
            for (std::int64_t size : {kChunk, kLarge}) {
                const std::string suffix = "/" + std::to_string(size);
                const auto ours = reporter.rates.find(std::string("BM_Cbc") + op + "_" + build + suffix);
                const auto theirs = reporter.rates.find(std::string("BM_Cbc") + op + "_OpenSsl" + suffix);
                if (ours == reporter.rates.end() || theirs == reporter.rates.end()) continue;
                std::printf("  CBC %s %-13s %-7s %7.1f MiB/s vs %7.1f MiB/s  ratio %.2f\n", op, build,
                            size == kChunk ? "8 KiB" : "64 MiB", ours->second / 1048576.0,
                            theirs->second / 1048576.0, ours->second / theirs->second);
            }
        }
    }
    benchmark::Shutdown();
    return 0;
}
