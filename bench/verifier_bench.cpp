// What one check of a password costs: the Argon2id hash of the verifier
// file, verified as an unlock verifies it, for the program's cost and the
// neighbouring ones it was chosen among. Prints the median and the fastest
// of a few checks each; the machine's load counts, so run it on a quiet one.
//
//   verifier_bench [checks per cost, default 5]

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vault/verifier.h"

namespace {

double Seconds(const std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    const int checks = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    const std::vector<qm::VerifierHashCost> costs = {
        {2, 64 * kMiB},        {3, 64 * kMiB},  {3, 96 * kMiB},  {2, 128 * kMiB},
        qm::kVerifierHashCost, {2, 192 * kMiB}, {3, 192 * kMiB},
    };
    const std::string text = qm::GetEncryptedText("a password of some length", qm::kDefaultVerifierPhrase);
    std::printf("Argon2id (libsodium, one lane), %d checks per cost\n", checks);
    for (const qm::VerifierHashCost& cost : costs) {
        const auto started = std::chrono::steady_clock::now();
        const std::string hash = qm::HashVerifierText(text, cost);
        const double hashing = Seconds(std::chrono::steady_clock::now() - started);
        std::vector<double> times;
        for (int i = 0; i < checks; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (!qm::VerifierMatches(hash, text)) {
                std::fprintf(stderr, "the check failed\n");
                return 1;
            }
            times.push_back(Seconds(std::chrono::steady_clock::now() - start));
        }
        std::sort(times.begin(), times.end());
        const bool chosen =
            cost.passes == qm::kVerifierHashCost.passes && cost.memory == qm::kVerifierHashCost.memory;
        std::printf("  t=%llu m=%4zu MiB: check median %.3f s, fastest %.3f s; hash %.3f s%s\n", cost.passes,
                    cost.memory / kMiB, times[times.size() / 2], times.front(), hashing,
                    chosen ? "   <- the program's" : "");
    }
    return 0;
}
