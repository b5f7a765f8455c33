// What the import's duplicate check costs, printed as text:
//
//   duplicate_bench [--existing N] [--new M] [--rounds R]
//
// Fills a vault folder with N (20,000) pictures and makes M (1,000) new
// picture files beside it, none of them in the folder, then times the check
// the import makes before it starts: every new file looked up among the
// folder's records (DuplicateFinder). Records and files have camera-sized
// lengths (1.5 to 6 MB, spread at random, so that some lengths meet as they
// do in life); only their first bytes are written, the rest left sparse, as
// the check reads no further unless a name and size match. The records'
// headers are real containers under a key, so a record of a new file's
// length is decrypted as the import would decrypt it. Median over the rounds,
// each with a fresh finder (the folder's records read anew).
//
// Set beside import_bench's time per picture, this is the share of an import
// of M new pictures into a folder of N that the check adds.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "crypto/container.h"
#include "platform/streams.h"
#include "temp_dir.h"
#include "vault/duplicates.h"
#include "vault/record.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr const char* kUserKey = "YmVuY2htYXJrIGtleQ==";

// Writes bytes, then stretches the file to length (the rest reads as zeros
// and takes no room).
bool WriteSparse(const std::string& path, const std::vector<std::uint8_t>& bytes, std::int64_t length) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) &&
                    ::ftruncate(fd, std::max<std::int64_t>(length, std::int64_t(bytes.size()))) == 0;
    ::close(fd);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int existing = 20000;
    int fresh = 1000;
    int rounds = 5;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--existing") == 0 && i + 1 < argc) {
            existing = std::max(0, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--new") == 0 && i + 1 < argc) {
            fresh = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: duplicate_bench [--existing N] [--new M] [--rounds R]\n");
            return 2;
        }
    }
    qm::test::TempDir work("qm-duplicates");
    const qm::Vault vault = qm::Vault::Open(work / "data", qm::Vault::Access::Write);
    const std::string folder = vault.RootPath();
    const qm::VaultKey key(kUserKey);
    qm::Container container(key.Text());
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<std::int64_t> size(1'500'000, 6'000'000);

    for (int i = 0; i < existing; ++i) {
        qm::ImageHeader header;
        char name[64];
        std::snprintf(name, sizeof name, "/home/ann/Pictures/IMG_%05d.jpg", i);
        header.sourcePath = name;
        const std::int64_t length = size(random);
        header.sourceSize = static_cast<std::uint32_t>(length);
        const auto encoded = qm::EncodeImageHeader(header);
        qm::MemoryStream plain(std::vector<std::uint8_t>(encoded.begin(), encoded.end()));
        qm::MemoryStream cipher;
        container.EncryptStreamToStream(plain, cipher);
        const std::string stamp = qm::StampText(134000000000000000, i);
        if (!WriteSparse(
                folder + "/" + stamp + qm::kRecordExt, cipher.TakeBytes(),
                qm::Container::HeaderSize + static_cast<std::int64_t>(qm::kImageHeaderSize) + length) ||
            !WriteSparse(folder + "/" + stamp + qm::kThumbnailExt, {0xFF, 0xD8}, 2)) {
            std::fprintf(stderr, "cannot write the vault folder\n");
            return 2;
        }
    }
    std::vector<std::string> files;
    std::filesystem::create_directories(work / "new");
    for (int i = 0; i < fresh; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "DSC_%04d.jpg", i);
        files.push_back(work / ("new/" + std::string(name)));
        if (!WriteSparse(files.back(), {0xFF, 0xD8, 0xFF}, size(random))) return 2;
    }

    std::vector<double> seconds;
    std::size_t found = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        qm::DuplicateFinder finder(key);
        found = 0;
        for (const std::string& file : files) found += finder.AlreadyIn(folder, file) ? 1 : 0;
        seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf(
        "duplicate check: %d new files against a folder of %d pictures: %.1f ms (%.1f us per new file), "
        "%zu found\n",
        fresh, existing, median * 1000, median * 1e6 / fresh, found);
    std::printf("(%d rounds, median; a fresh finder each round, the folder in the page cache)\n", rounds);
    return found == 0 ? 0 : 1;
}
