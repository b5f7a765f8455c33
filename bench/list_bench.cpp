// Listing in a large vault, printed as plain text:
//
//   list_bench [--rounds R] [--make-only DIR]
//
// Makes two vaults with the same seven folders through quillmoor-cli's
// "init": a large one of 22,200 pictures (Images/Big 20,000, Images/Small
// 200, five more of 400) and a small one (Images/Small 200, the rest empty).
// Then, R (15) rounds, each in another order:
//   - "quillmoor-cli list Images/Small" and "quillmoor-cli folders" in each
//     vault, as processes (the password from standard input), wall time;
//   - the listing of Images/Big (20,000 pictures) in this process, as "list"
//     does it (names, then each record's header), next to list_floor, a small
//     C program doing the same reads, key set-ups and decryptions on OpenSSL;
//   - "quillmoor-cli list" of Images/Big and of Images/Small: peak memory.
// Medians, and the ratios the goals name: large / small vault (goal: at most
// 1.10) and listing / floor (goal: at most 1.30). With --make-only the two
// vaults are made in DIR (large, small; the password in DIR/password) and
// kept, for a profiler, and nothing is timed.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "crypto/container.h"
#include "platform/streams.h"
#include "temp_dir.h"
#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/record.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace {

using Clock = std::chrono::steady_clock;
using qm::bench::ChildSetup;
using qm::bench::RunChild;
using qm::test::TempDir;

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> Encrypted(qm::Container& container, const std::vector<std::uint8_t>& plain) {
    qm::MemoryStream source(plain), dest;
    container.EncryptStreamToStream(source, dest);
    return dest.TakeBytes();
}

struct Folder {
    const char* name;
    int large;  // pictures in the large vault
    int small;  // and in the small one
};
constexpr Folder kFolders[] = {{"Big", 20000, 0}, {"Small", 200, 200}, {"Trips", 400, 0}, {"Family", 400, 0},
                               {"Scans", 400, 0}, {"Pets", 400, 0},    {"Work", 400, 0}};

// A vault made by quillmoor-cli "init", filled with pictures written
// directly (the listing reads records and thumbnails, not how they came).
// Returns the vault's user key: the first line of its verifier file.
std::string MakeVault(const std::string& dataDir, const std::string& passwordFile, bool large) {
    ChildSetup setup;
    setup.stdinPath = passwordFile;
    if (!RunChild({QM_CLI_PATH, "--data-dir", dataDir, "init", "--password-stdin"}, setup).ok) std::exit(2);
    std::string userKey;
    std::getline(std::ifstream(dataDir + "/userdata.dat"), userKey);
    if (!userKey.empty() && userKey.back() == '\r') userKey.pop_back();

    qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
    qm::Container container(userKey);
    // A thumbnail-sized JPEG's worth of bytes; only records are decrypted.
    const std::vector<std::uint8_t> thumbnail(4500, 0x5A);
    std::int64_t stamp = 133500000000000000;
    for (const Folder& folder : kFolders) {
        qm::CreateFolder(vault, vault.RootPath(), folder.name);
        const std::string path = vault.RootPath() + "/" + folder.name;
        for (int i = 0; i < (large ? folder.large : folder.small); ++i, ++stamp) {
            qm::ImageHeader header;
            header.sourcePath =
                "/home/ann/Pictures/" + std::string(folder.name) + "/IMG_" + std::to_string(i) + ".jpg";
            header.sourceSize = 2000;
            header.pictureWidth = 4000;
            header.pictureHeight = 3000;
            const auto encoded = qm::EncodeImageHeader(header);
            std::vector<std::uint8_t> record(encoded.begin(), encoded.end());
            record.resize(record.size() + 2000, 0xA5);
            const std::string name = path + "/" + qm::StampText(stamp, 0);
            WriteFile(name + ".tmb", Encrypted(container, thumbnail));
            WriteFile(name + ".dat", Encrypted(container, record));
        }
    }
    return userKey;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 15;
    std::string keepIn;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--make-only") == 0 && i + 1 < argc) {
            keepIn = argv[++i];
        } else {
            std::fprintf(stderr, "usage: list_bench [--rounds R] [--make-only DIR]\n");
            return 2;
        }
    }
    TempDir work("qm-list");
    const std::string base = keepIn.empty() ? work.Path() : keepIn;
    const std::string passwordFile = base + "/password";
    std::ofstream(passwordFile) << "a bench password\n";
    const std::string largeDir = base + "/large";
    const std::string smallDir = base + "/small";
    const std::string userKey = MakeVault(largeDir, passwordFile, true);
    MakeVault(smallDir, passwordFile, false);
    if (!keepIn.empty()) return 0;
    const std::string bigFolder = largeDir + "/Images/Big";
    std::printf("vaults: 22,200 pictures in 7 folders, and 200 in the same 7 folders\n");
    std::fflush(stdout);

    const auto cli = [&](const std::string& dataDir, std::vector<std::string> command) {
        std::vector<std::string> args = {QM_CLI_PATH, "--data-dir", dataDir, "--password-stdin"};
        args.insert(args.end(), command.begin(), command.end());
        ChildSetup setup;
        setup.stdinPath = passwordFile;
        const auto cost = RunChild(args, setup);
        if (!cost.ok) {
            std::fprintf(stderr, "quillmoor-cli %s failed\n", command[0].c_str());
            std::exit(1);
        }
        return cost;
    };
    const qm::VaultKey key(userKey);
    std::size_t listed = 0;
    const auto listInProcess = [&] {
        const auto start = Clock::now();
        qm::CatalogueReader reader(key);
        std::size_t n = 0;
        for (const std::string& name : qm::PairedThumbnailNames(bigFolder)) {
            if (const auto entry = reader.Entry(bigFolder, name, false))
                n += entry->header.pictureWidth == 4000;
        }
        listed = n;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::size_t floorRecords = 0;
    const auto listFloor = [&] {
        const std::string result = work / "floor";
        if (!RunChild({QM_LIST_FLOOR_PATH, bigFolder, userKey, result}).ok) std::exit(1);
        double seconds = -1;
        std::ifstream(result) >> floorRecords >> seconds;
        return seconds;
    };

    struct Measure {
        const char* name;
        std::function<double()> run;
        std::vector<double> values;
    };
    double bigPeak = 0, smallPeak = 0;
    std::vector<Measure> measures = {
        {"list Images/Small, large vault",
         [&] {
             return cli(largeDir, {"list", "Images/Small"}).seconds;
         },
         {}},
        {"list Images/Small, small vault",
         [&] {
             return cli(smallDir, {"list", "Images/Small"}).seconds;
         },
         {}},
        {"folders, large vault", [&] { return cli(largeDir, {"folders"}).seconds; }, {}},
        {"folders, small vault", [&] { return cli(smallDir, {"folders"}).seconds; }, {}},
        {"listing of 20,000, in process", listInProcess, {}},
        {"listing of 20,000, C floor", listFloor, {}},
        {"list Images/Big (quillmoor-cli)",
         [&] {
             const auto cost = cli(largeDir, {"list", "Images/Big"});
             bigPeak = std::max(bigPeak, cost.peakMiB);
             return cost.seconds;
         },
         {}},
    };
    // Warm the caches once, then the rounds, each in another order.
    for (Measure& m : measures) m.run();
    smallPeak = cli(largeDir, {"list", "Images/Small"}).peakMiB;
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < measures.size(); ++k) {
            Measure& m = measures[(k + static_cast<std::size_t>(round)) % measures.size()];
            m.values.push_back(m.run());
        }
    }
    if (listed != 20000 || floorRecords != 20000) {
        std::fprintf(stderr, "listed %zu, the floor %zu\n", listed, floorRecords);
        return 1;
    }

    std::vector<double> ms;
    for (const Measure& m : measures) {
        ms.push_back(Median(m.values) * 1000.0);
        std::printf("%-36s %9.2f ms\n", m.name, ms.back());
    }
    std::printf("list Images/Small, large / small vault: %.3f (goal: at most 1.10)\n", ms[0] / ms[1]);
    std::printf("folders, large / small vault:           %.3f (goal: at most 1.10)\n", ms[2] / ms[3]);
    std::printf(
        "listing of 20,000: %.1f us/record in process, %.1f us/record the floor, ratio %.3f (goal: at "
        "most 1.30)\n",
        ms[4] * 1000.0 / 20000, ms[5] * 1000.0 / 20000, ms[4] / ms[5]);
    std::printf("quillmoor-cli list, peak memory: Images/Big %.1f MiB, Images/Small %.1f MiB\n", bigPeak,
                smallPeak);
    std::printf("(%d rounds, medians)\n", rounds);
    return 0;
}
