// What the keys of a vault cost: the unlock of a strong vault, the cheapest
// test of one password guess against anything in the data folder, a change
// of password, and re-keying streamed next to a classic change of password.
// Prints processor seconds (one thread each), which a busy machine changes
// less than the wall clock.
//
//   key_bench [pictures for the streaming figures, default 40 of 2 MiB]
//
// The cheapest guess test: a copy of a strong vault's data folder offers
// the verifier file (the recovery key sealed under the password) and the
// records and thumbnails (keyed with the recovery key's verifier text, 120
// random bits, which no password guess reaches). A guess is tested by
// deriving the sealing key (one Argon2id at the line's cost) and opening
// the seal; it is timed here with wrong passwords.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "crypto/container.h"
#include "platform/streams.h"
#include "temp_dir.h"
#include "vault/layout.h"
#include "vault/record.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

namespace {

double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The processor time work took: on a busy machine the wall clock says more
// about the others than about us. Everything timed here runs on one thread.
double Seconds(const std::function<void()>& work) {
    const double start = CpuSeconds();
    work();
    return CpuSeconds() - start;
}

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void Check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "key_bench: %s\n", what);
    std::exit(1);
}

// A vault in dataDir whose password is "secret" (strong or classic, cheap
// verifier), with pictures of size bytes each under its key.
void FillVault(const std::string& dataDir, bool strong, std::size_t pictures, std::size_t size) {
    qm::VaultSession session(dataDir, qm::kCheapestVerifierHashCost);
    session.Open(qm::Vault::Access::Write);
    if (strong) {
        Check(!session.ChoosePassword("secret").empty(), "the vault is not strong");
    } else {
        qm::PasswordVerifier(dataDir, qm::kDefaultVerifierPhrase)
            .Store(qm::GetEncryptedText("secret", qm::kDefaultVerifierPhrase), false,
                   qm::kCheapestVerifierHashCost);
        Check(session.Unlock("secret"), "the classic vault does not open");
    }
    std::vector<std::uint8_t> plain(qm::kImageHeaderSize + size, 0x5A);
    std::vector<std::uint8_t> thumbnail(6000, 0x33);
    thumbnail[0] = 0xFF, thumbnail[1] = 0xD8, thumbnail[2] = 0xFF;
    for (std::size_t i = 0; i < pictures; ++i) {
        qm::ImageHeader header;
        header.sourcePath = "/bench/" + std::to_string(i) + ".jpg";
        header.sourceSize = static_cast<std::uint32_t>(size);
        const auto bytes = qm::EncodeImageHeader(header);
        std::copy(bytes.begin(), bytes.end(), plain.begin());
        const std::string stem = qm::VaultRootPath(dataDir) + "/" + std::to_string(1000 + i);
        qm::MemoryStream record(plain), small(thumbnail);
        qm::Container(session.Key().Text()).EncryptStreamToFile(small, stem + ".tmb");
        qm::Container(session.Key().Text()).EncryptStreamToFile(record, stem + ".dat");
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    constexpr std::size_t kPictureSize = std::size_t{2} << 20;
    const qm::VerifierHashCost cost = qm::kVerifierHashCost;
    std::printf("Argon2id at the program's cost: t=%llu, m=%zu MiB, one lane\n", cost.passes,
                cost.memory >> 20);

    {
        qm::test::TempDir dir;
        const std::string dataDir = dir / "data";
        std::string recoveryKey;
        {
            qm::VaultSession session(dataDir, cost);
            session.Open(qm::Vault::Access::Write);
            recoveryKey = session.ChoosePassword("secret");
        }
        std::string line;
        Check(qm::PasswordVerifier(dataDir, qm::kDefaultVerifierPhrase).GetUserPassword(line), "no line");
        std::vector<double> unlock, guess, passwd;
        for (int i = 0; i < 5; ++i) {
            qm::VaultSession session(dataDir, cost);
            session.Open(qm::Vault::Access::Write);
            unlock.push_back(Seconds([&] { Check(session.Unlock("secret"), "the unlock failed"); }));
            std::string opened;
            guess.push_back(Seconds([&] {
                Check(!qm::UnsealVerifier(line, "guess " + std::to_string(i), opened), "a guess opened it");
            }));
            passwd.push_back(
                Seconds([&] { Check(session.ChangePassword("secret", "secret"), "the change failed"); }));
        }
        std::printf("  unlock of a strong vault:            median %.3f s of CPU\n", Median(unlock));
        std::printf("  one wrong guess against the seal:    median %.3f s (the cheapest test of a guess)\n",
                    Median(guess));
        std::printf("  change of password (any vault size): median %.3f s = %.1f unlocks\n", Median(passwd),
                    Median(passwd) / Median(unlock));
    }

    // Streaming: the same pictures re-keyed (strong vault) and changed to a
    // new password (classic vault), with cheap verifier hashes so that only
    // the re-encryption is timed.
    const double megabytes = static_cast<double>(pictures * kPictureSize) / 1e6;
    std::printf("Re-encryption of %zu pictures of %zu MiB (%.0f MB):\n", pictures, kPictureSize >> 20,
                megabytes);
    for (const bool rekey : {false, true}) {
        std::vector<double> times;
        for (int run = 0; run < 3; ++run) {
            qm::test::TempDir dir;
            const std::string dataDir = dir / "data";
            FillVault(dataDir, rekey, pictures, kPictureSize);
            qm::VaultSession session(dataDir, qm::kCheapestVerifierHashCost);
            session.Open(qm::Vault::Access::Write);
            times.push_back(Seconds([&] {
                if (rekey)
                    Check(!session.Rekey("secret").empty(), "the re-keying failed");
                else
                    Check(session.ChangePassword("secret", "another"), "the change failed");
            }));
            Check(session.PasswordChangeResult().done == pictures, "not every picture was encrypted anew");
        }
        std::printf("  %-36s median %.2f s, %.0f MB/s\n",
                    rekey ? "re-keying:" : "classic change of password:", Median(times),
                    megabytes / Median(times));
    }
    return 0;
}
