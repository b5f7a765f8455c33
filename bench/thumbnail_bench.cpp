// The import's thumbnail of camera-sized JPEG files next to libvips's own
// thumbnailer, printed as plain text:
//
//   thumbnail_bench [--rounds N] [--size WxH]
//
// Makes three photo-like 4000 x 3000 JPEG files (12 megapixels) in a
// temporary folder, then times, picture by picture and in turn:
//   - imaging::MakeThumbnail (what the import calls: through a decoder
//     helper process);
//   - the same decoding in this process (decoding::MakeThumbnail, what the
//     helper runs), so that the difference is the cost of the round trip;
//   - vips_thumbnail in this process with vipsthumbnail's options for
//     "--size x100 -o thumb.jpg[Q=80]" (the file, 100 pixels high, a
//     quality-80 JPEG in memory), which is the stock thumbnailer's work
//     without the cost of starting a process;
//   - the vipsthumbnail program itself, as a process, for reference.
// Medians over all pictures and rounds, in milliseconds per picture.

#include <fcntl.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "decoder/decoding.h"
#include "decoder/picture_input.h"
#include "imaging/picture.h"
#include "photo_maker.h"
#include "temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// vipsthumbnail's work for "--size x100": at most 100 high, any width.
bool StockThumbnail(const std::string& path, std::size_t& bytes) {
    VipsImage* thumbnail = nullptr;
    if (vips_thumbnail(path.c_str(), &thumbnail, VIPS_MAX_COORD, "height", 100, nullptr) != 0) return false;
    void* buffer = nullptr;
    const bool ok = vips_jpegsave_buffer(thumbnail, &buffer, &bytes, "Q", 80, "strip", TRUE, nullptr) == 0;
    g_free(buffer);
    g_object_unref(thumbnail);
    return ok;
}

// The helper's decoding, run here.
qm::imaging::Thumbnail InProcessThumbnail(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<qm::decoding::PictureInput> input = qm::decoding::PictureInput::FromDescriptor(fd, ".jpg");
    qm::imaging::Thumbnail thumbnail;
    if (input) thumbnail = qm::decoding::MakeThumbnail(*input);
    ::close(fd);
    return thumbnail;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 10;
    int width = 4000;
    int height = 3000;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc &&
                   std::sscanf(argv[++i], "%dx%d", &width, &height) == 2 && width > 0 && height > 0) {
        } else {
            std::fprintf(stderr, "usage: thumbnail_bench [--rounds N] [--size WxH]\n");
            return 2;
        }
    }
    // The helper's start, here too: only its loaders, no operation cache.
    qm::decoding::Initialize();
    qm::imaging::Initialize();

    qm::test::TempDir folder("qm-thumbnail");
    std::vector<std::string> photos;
    std::size_t fileBytes = 0;
    for (int seed = 1; seed <= 3; ++seed) {
        const std::vector<std::uint8_t> jpeg = qm::bench::MakePhotoJpeg(width, height, seed);
        if (jpeg.empty()) return 2;
        photos.push_back(folder / ("photo-" + std::to_string(seed) + ".jpg"));
        std::ofstream(photos.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), static_cast<std::streamsize>(jpeg.size()));
        fileBytes += jpeg.size();
    }
    std::printf("pictures: %zu photo-like %d x %d JPEG files, %.1f MB each on average\n", photos.size(),
                width, height, static_cast<double>(fileBytes) / photos.size() / 1e6);

    // One of each first, so that neither pays for loading a library.
    std::size_t stockBytes = 0;
    const qm::imaging::Thumbnail first = qm::imaging::MakeThumbnail(photos[0]);
    if (first.jpeg.empty() || !StockThumbnail(photos[0], stockBytes)) {
        std::fprintf(stderr, "a thumbnail failed: %s\n", vips_error_buffer());
        return 1;
    }
    const qm::imaging::Thumbnail here = InProcessThumbnail(photos[0]);
    std::printf("the helper's thumbnail and this process's are %s\n",
                here.jpeg == first.jpeg ? "identical" : "DIFFERENT");

    // In turn, each going first every other time, so that neither gains from
    // what the other left in the caches; the program runs in a loop of its
    // own, as starting a process disturbs the caches for whatever follows.
    std::vector<double> ours, inProcess, stock, program;
    const auto timeOurs = [&](const std::string& photo) {
        const auto start = Clock::now();
        const bool ok = !qm::imaging::MakeThumbnail(photo).jpeg.empty();
        ours.push_back(Milliseconds(start));
        return ok;
    };
    const auto timeInProcess = [&](const std::string& photo) {
        const auto start = Clock::now();
        const bool ok = !InProcessThumbnail(photo).jpeg.empty();
        inProcess.push_back(Milliseconds(start));
        return ok;
    };
    const auto timeStock = [&](const std::string& photo) {
        const auto start = Clock::now();
        const bool ok = StockThumbnail(photo, stockBytes);
        stock.push_back(Milliseconds(start));
        return ok;
    };
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& photo : photos) {
            const bool oursFirst = (ours.size() % 2) == 0;
            const bool ok = oursFirst ? timeOurs(photo) && timeInProcess(photo) && timeStock(photo)
                                      : timeStock(photo) && timeInProcess(photo) && timeOurs(photo);
            if (!ok) return 1;
        }
    }
    const std::string programOutput = folder / "stock.jpg[Q=80]";
    for (int round = 0; round < rounds; ++round) {
        for (const std::string& photo : photos) {
            const auto cost =
                qm::bench::RunChild({"vipsthumbnail", photo, "--size", "x100", "-o", programOutput});
            if (!cost.ok) return 1;
            program.push_back(cost.seconds * 1000.0);
        }
    }
    const double oursMs = Median(ours);
    const double stockMs = Median(stock);
    std::printf("%-44s %8.1f ms/picture\n", "imaging::MakeThumbnail (through a helper)", oursMs);
    std::printf("%-44s %8.1f ms/picture\n", "the same decoding in this process", Median(inProcess));
    std::printf("%-44s %8.1f ms/picture\n", "vips_thumbnail in process (height 100, Q 80)", stockMs);
    std::printf("%-44s %8.1f ms/picture\n", "vipsthumbnail program (process start included)",
                Median(program));
    std::printf(
        "ratio (MakeThumbnail / vips_thumbnail in process): %.2f  (%d rounds x %zu pictures, median)\n",
        oursMs / stockMs, rounds, photos.size());
    std::printf("round trip to the helper: %.1f ms/picture (median of the differences)\n", [&] {
        std::vector<double> differences;
        for (std::size_t i = 0; i < ours.size(); ++i) differences.push_back(ours[i] - inProcess[i]);
        return Median(differences);
    }());
    return 0;
}
