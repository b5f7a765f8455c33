// Figures for the picture side of the vault, printed as plain text:
//
//   vault_bench import PICTURE_DIR   imports every file of PICTURE_DIR into a
//                                    fresh vault folder; pictures per second
//   vault_bench list [COUNT]         lists a folder of COUNT (2000) pictures;
//                                    seconds to the first entries and to all
//
// bench/import_baseline.sh runs both next to the shell loop it compares with.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "temp_dir.h"

#include "platform/allocator.h"
#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

using qm::test::TempDir;

constexpr const char* kUserKey = "YmVuY2htYXJrIGtleQ==";

int BenchImport(const std::string& pictureDir) {
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(pictureDir)) {
        if (entry.is_regular_file()) files.push_back(entry.path().string());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no pictures in %s\n", pictureDir.c_str());
        return 2;
    }
    TempDir data;
    qm::Vault vault = qm::Vault::Open(data.Path(), qm::Vault::Access::Write);
    const qm::VaultKey key(kUserKey);
    const auto start = Clock::now();
    const auto result = qm::ImportImages(vault, key, files, vault.RootPath());
    const double seconds = Seconds(start);
    std::printf("import: %zu pictures in %.2f s = %.2f pictures/s\n", result.done, seconds,
                static_cast<double>(result.done) / seconds);
    return 0;
}

int BenchList(std::size_t count) {
    TempDir data;
    const std::string picture = data / "thumb-source.jpg";
    const std::string cmd = "vips black " + data / "b.v" + " 640 480 --bands 3 && vips jpegsave " +
                            data / "b.v" + " " + picture + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) return 2;
    qm::Vault vault = qm::Vault::Open(data.Path(), qm::Vault::Access::Write);
    const qm::VaultKey key(kUserKey);
    const std::string folder = vault.RootPath();
    // The same file again and again: a real import of all of them, each its own pair.
    qm::ImportImages(vault, key, std::vector<std::string>(count, picture), folder);
    // A cold listing would also time the disk; this measures the program.
    constexpr std::size_t kFirst = 24;  // about one screenful of thumbnails

    const auto start = Clock::now();
    const auto names = qm::PairedThumbnailNames(folder);
    const double namesSeconds = Seconds(start);
    qm::CatalogueReader reader(key);
    for (std::size_t i = 0; i < std::min(kFirst, names.size()); ++i) reader.Entry(folder, names[i]);
    const double firstSeconds = Seconds(start);

    const auto whole = Clock::now();
    const auto entries = qm::ListImages(key, folder);
    const double allSeconds = Seconds(whole);
    std::printf("list: %zu pictures in %.3f s (names %.4f s, first %zu entries %.4f s)\n", entries.size(),
                allSeconds, namesSeconds, kFirst, firstSeconds);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qm::platform::TuneAllocatorForPictures();  // as the programs run
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "import" && argc == 3) return BenchImport(argv[2]);
    if (mode == "list") return BenchList(argc > 2 ? std::stoul(argv[2]) : 2000);
    std::fprintf(stderr, "usage: vault_bench import PICTURE_DIR | vault_bench list [COUNT]\n");
    return 2;
}
