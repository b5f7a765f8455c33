// The import of camera-sized JPEG files next to the stock tools doing the
// same work, printed as plain text:
//
//   import_bench [--pictures N] [--rounds R]
//
// Makes N (40) photo-like 4000 x 3000 JPEG files (12 megapixels, about
// 3.8 MB each) in a temporary folder, then times in turn, R (3) rounds:
//   - the vault's import of all of them into a fresh vault, in a child
//     process pinned to one processor ("1 job") and free to use all ("2 jobs");
//   - a shell loop running vipsthumbnail on each picture (the thumbnail
//     alone), as one job pinned to one processor, and as two jobs each taking
//     every other picture;
//   - the stock-tool loop of bench/import_baseline.sh: vipsthumbnail, then
//     the thumbnail and the picture each encrypted by "openssl enc -bf-cbc",
//     likewise as one job and as two.
// Medians over the rounds, in pictures per second and milliseconds per
// picture, and the ratios of the import to each loop on as many processors.
// The import's own time is taken inside its child (its thumbnails, both
// encryptions and every sync), not the child's start.

#include <vips/vips.h>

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
#include "imaging/picture.h"
#include "photo_maker.h"
#include "platform/allocator.h"
#include "temp_dir.h"
#include "vault/import.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace {

using Clock = std::chrono::steady_clock;
using qm::bench::ChildSetup;
using qm::bench::RunChild;
using qm::test::TempDir;

constexpr const char* kUserKey = "YmVuY2htYXJrIGtleQ==";

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::vector<std::string> Pictures(const std::string& folder, int count) {
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%03d.jpg", i);
        files.push_back(folder + "/" + name);
    }
    return files;
}

// The child: imports every picture into a fresh vault at dataDir and writes
// the seconds it took to resultPath.
int ImportOnce(const std::string& pictureDir, int count, const std::string& dataDir,
               const std::string& resultPath) {
    qm::imaging::Initialize();
    qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
    const qm::VaultKey key(kUserKey);
    const std::vector<std::string> files = Pictures(pictureDir, count);
    const auto start = Clock::now();
    const qm::OperationResult result = qm::ImportImages(vault, key, files, vault.RootPath());
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (result.done != files.size() || !result.warnings.empty()) {
        std::fprintf(stderr, "import: %zu of %zu done, %zu warnings\n", result.done, files.size(),
                     result.warnings.size());
        return 1;
    }
    std::ofstream(resultPath) << seconds << '\n';
    return 0;
}

// The two stock-tool loops; $1 the pictures, $2 where their output goes, $3
// and $4 which pictures (every $4-th from the $3-th), so that two jobs share
// the list.
constexpr const char* kThumbnailLoop = R"sh(
i=0
for f in "$1"/*.jpg; do
    if [ $((i % $4)) -eq "$3" ]; then
        n="$(basename "$f" .jpg)"
        vipsthumbnail "$f" --size x100 -o "$2/$n-tn.jpg[Q=80]"
    fi
    i=$((i + 1))
done
)sh";

constexpr const char* kStockLoop = R"sh(
key=000102030405060708090a0b0c0d0e0f
iv=0001020304050607
i=0
for f in "$1"/*.jpg; do
    if [ $((i % $4)) -eq "$3" ]; then
        n="$(basename "$f" .jpg)"
        vipsthumbnail "$f" --size x100 -o "$2/$n-tn.jpg[Q=80]"
        openssl enc -bf-cbc -provider legacy -provider default -K $key -iv $iv \
            -in "$2/$n-tn.jpg" -out "$2/$n.tmb"
        openssl enc -bf-cbc -provider legacy -provider default -K $key -iv $iv \
            -in "$f" -out "$2/$n.dat"
    fi
    i=$((i + 1))
done
)sh";

// Seconds for a loop as one job on one processor, or as two jobs at once.
double TimeLoop(const char* script, const std::string& pictureDir, const std::string& outDir, int jobs) {
    ChildSetup setup;
    if (jobs == 1) {
        setup.onlyCpu = 0;
        const auto cost = RunChild({"bash", "-c", script, "loop", pictureDir, outDir, "0", "1"}, setup);
        return cost.ok ? cost.seconds : -1;
    }
    const char* both =
        "bash -c \"$0\" loop \"$1\" \"$2\" 0 2 & a=$!\n"
        "bash -c \"$0\" loop \"$1\" \"$2\" 1 2 & b=$!\n"
        "wait $a && wait $b\n";
    const auto cost = RunChild({"bash", "-c", both, script, pictureDir, outDir}, setup);
    return cost.ok ? cost.seconds : -1;
}

}  // namespace

int main(int argc, char** argv) {
    qm::platform::TuneAllocatorForPictures();  // as the programs run
    if (argc == 6 && std::strcmp(argv[1], "--import-once") == 0) {
        return ImportOnce(argv[2], std::atoi(argv[3]), argv[4], argv[5]);
    }
    int count = 40;
    int rounds = 3;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0 && i + 1 < argc) {
            count = std::max(2, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: import_bench [--pictures N] [--rounds R]\n");
            return 2;
        }
    }
    qm::imaging::Initialize();
    TempDir work("qm-import");
    const std::string pictureDir = work / "pictures";
    std::filesystem::create_directories(pictureDir);

    // Eight different photographs, repeated: each decodes like a new one.
    const std::vector<std::string> files = Pictures(pictureDir, count);
    std::vector<std::vector<std::uint8_t>> photos;
    for (int seed = 1; seed <= std::min(count, 8); ++seed) {
        photos.push_back(qm::bench::MakePhotoJpeg(4000, 3000, seed));
        if (photos.back().empty()) return 2;
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& jpeg = photos[i % photos.size()];
        std::ofstream(files[i], std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        bytes += jpeg.size();
    }
    std::printf("pictures: %d photo-like 4000 x 3000 JPEG files, %.1f MB each on average\n", count,
                static_cast<double>(bytes) / count / 1e6);
    std::fflush(stdout);

    char self[4096];
    const ssize_t selfLength = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (selfLength <= 0) return 2;
    self[selfLength] = '\0';

    const auto timeImport = [&](int jobs) -> double {
        TempDir data("qm-import-vault");
        const std::string result = work / "import-seconds";
        ChildSetup setup;
        setup.quiet = false;
        if (jobs == 1) setup.onlyCpu = 0;
        const auto cost = RunChild(
            {self, "--import-once", pictureDir, std::to_string(count), data / "data", result}, setup);
        if (!cost.ok) return -1;
        double seconds = -1;
        std::ifstream(result) >> seconds;
        return seconds;
    };
    const auto timeLoop = [&](const char* script, int jobs) -> double {
        const std::string out = work / "loop";
        std::filesystem::remove_all(out);
        std::filesystem::create_directories(out);
        return TimeLoop(script, pictureDir, out, jobs);
    };

    struct Measure {
        const char* name;
        std::function<double()> run;
        std::vector<double> seconds;
    };
    std::vector<Measure> measures = {
        {"vault import, 1 job (one processor)", [&] { return timeImport(1); }, {}},
        {"vault import, 2 jobs (both processors)", [&] { return timeImport(2); }, {}},
        {"vipsthumbnail loop, 1 job (one processor)", [&] { return timeLoop(kThumbnailLoop, 1); }, {}},
        {"vipsthumbnail loop, 2 jobs", [&] { return timeLoop(kThumbnailLoop, 2); }, {}},
        {"stock-tool loop, 1 job (one processor)", [&] { return timeLoop(kStockLoop, 1); }, {}},
        {"stock-tool loop, 2 jobs", [&] { return timeLoop(kStockLoop, 2); }, {}},
    };
    // Each round in another order, so that none always follows the same one.
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t k = 0; k < measures.size(); ++k) {
            Measure& m = measures[(k + static_cast<std::size_t>(round)) % measures.size()];
            const double seconds = m.run();
            if (seconds <= 0) {
                std::fprintf(stderr, "%s failed\n", m.name);
                return 1;
            }
            m.seconds.push_back(seconds);
        }
    }

    std::vector<double> perPicture;
    for (const Measure& m : measures) {
        const double seconds = Median(m.seconds);
        perPicture.push_back(seconds * 1000.0 / count);
        std::printf("%-42s %7.2f pictures/s  %7.1f ms/picture\n", m.name, count / seconds, perPicture.back());
    }
    std::printf("import / vipsthumbnail loop, time per picture: 1 job %.2f, 2 jobs %.2f (goal: at most 1)\n",
                perPicture[0] / perPicture[2], perPicture[1] / perPicture[3]);
    std::printf("import / stock-tool loop, time per picture:    1 job %.2f, 2 jobs %.2f\n",
                perPicture[0] / perPicture[4], perPicture[1] / perPicture[5]);
    std::printf("(%d rounds, medians; the import's thumbnails, encryptions and syncs included)\n", rounds);
    return 0;
}
