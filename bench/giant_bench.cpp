// Peak memory and time of making the thumbnail of a giant picture, next to
// vipsthumbnail on the same file, printed as plain text:
//
//   giant_bench [--runs N] [TIFF]
//
// Without TIFF it writes a 16000 x 16000 16-bit RGBA TIFF (2.05 GB,
// uncompressed) into a temporary folder and removes it afterwards. Each
// thumbnail is made in a child process of its own, so that its peak resident
// set size is the thumbnail's alone; ours is the child's peak plus that of
// the decoder helper it ran (both hold memory at the same time). The figures
// are the median time and the highest peak over the runs.

#include <vips/vips.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "imaging/decoder_pool.h"
#include "imaging/picture.h"
#include "temp_dir.h"

namespace {

constexpr int kSide = 16000;

// A smooth 16-bit gradient with an opaque alpha band, streamed straight
// into the file: nothing of it is held in memory whole.
bool MakeGiantTiff(const std::string& path) {
    VipsImage* context = vips_image_new();
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(context), 8));
    const double scale[] = {4.0, 4.0};
    const double offset[] = {0.0, 0.0};
    const bool ok = vips_xyz(&t[0], kSide, kSide, nullptr) == 0 &&
                    vips_linear(t[0], &t[1], scale, offset, 2, nullptr) == 0 &&  // red and green: 0 ... 64000
                    vips_extract_band(t[0], &t[2], 0, nullptr) == 0 &&
                    vips_extract_band(t[0], &t[3], 1, nullptr) == 0 &&
                    vips_add(t[2], t[3], &t[4], nullptr) == 0 &&  // blue: x + y, times two below
                    vips_linear1(t[4], &t[5], 2.0, 0.0, nullptr) == 0 &&
                    vips_bandjoin2(t[1], t[5], &t[6], nullptr) == 0 &&
                    vips_bandjoin_const1(t[6], &t[7], 65535.0, nullptr) == 0;
    VipsImage* rgba = nullptr;
    VipsImage* tagged = nullptr;
    bool saved =
        ok && vips_cast(t[7], &rgba, VIPS_FORMAT_USHORT, nullptr) == 0 &&
        vips_copy(rgba, &tagged, "interpretation", VIPS_INTERPRETATION_RGB16, nullptr) == 0 &&
        vips_tiffsave(tagged, path.c_str(), "compression", VIPS_FOREIGN_TIFF_COMPRESSION_NONE, nullptr) == 0;
    if (!saved) std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), vips_error_buffer());
    if (tagged) g_object_unref(tagged);
    if (rgba) g_object_unref(rgba);
    g_object_unref(context);
    return saved;
}

// The file in the page cache, so that neither contender pays for the disk.
void ReadThrough(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
    }
}

// The child: makes the thumbnail, ends its helper and writes its own peak
// resident set size and the helper's (KiB) to report.
int MakeThumbnailHere(const std::string& path, const std::string& report) {
    const qm::imaging::Thumbnail thumbnail = qm::imaging::MakeThumbnail(path);
    std::printf("%u x %u, %zu bytes of JPEG\n", thumbnail.pictureWidth, thumbnail.pictureHeight,
                thumbnail.jpeg.size());
    qm::imaging::StopDecoders();
    struct rusage self {};
    struct rusage helpers {};
    getrusage(RUSAGE_SELF, &self);
    getrusage(RUSAGE_CHILDREN, &helpers);
    std::ofstream(report) << self.ru_maxrss << " " << helpers.ru_maxrss << "\n";
    return thumbnail.jpeg.empty() ? 1 : 0;
}

// What the child and its helper held at their peaks, together (the peak
// the system reports for the child is the larger of the two).
qm::bench::ChildCost WithHelper(qm::bench::ChildCost cost, const std::string& report) {
    double selfKiB = 0;
    double helperKiB = 0;
    std::ifstream(report) >> selfKiB >> helperKiB;
    cost.peakMiB = (selfKiB + helperKiB) / 1024.0;
    cost.ok = cost.ok && selfKiB > 0 && helperKiB > 0;
    return cost;
}

struct Figures {
    std::vector<double> seconds;
    double peakMiB = 0;
    bool ok = true;

    void Add(const qm::bench::ChildCost& cost) {
        ok = ok && cost.ok;
        seconds.push_back(cost.seconds);
        peakMiB = std::max(peakMiB, cost.peakMiB);
    }
    double MedianSeconds() const {
        std::vector<double> sorted = seconds;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--thumbnail") == 0) return MakeThumbnailHere(argv[2], argv[3]);

    int runs = 3;
    std::string picture;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (argv[i][0] != '-' && picture.empty()) {
            picture = argv[i];
        } else {
            std::fprintf(stderr, "usage: giant_bench [--runs N] [TIFF]\n");
            return 2;
        }
    }
    if (VIPS_INIT(argv[0]) != 0) return 2;

    qm::test::TempDir folder("qm-giant");
    if (picture.empty()) {
        picture = folder / "giant.tif";
        std::printf("writing a %d x %d 16-bit RGBA TIFF ...\n", kSide, kSide);
        std::fflush(stdout);
        if (!MakeGiantTiff(picture)) return 2;
    }
    VipsImage* header = vips_image_new_from_file(picture.c_str(), nullptr);
    if (!header) {
        std::fprintf(stderr, "cannot read %s\n", picture.c_str());
        return 2;
    }
    std::printf("picture: %s, %d x %d, %d bands of %s, %.2f GB\n", picture.c_str(), header->Xsize,
                header->Ysize, header->Bands, vips_enum_nick(VIPS_TYPE_BAND_FORMAT, header->BandFmt),
                static_cast<double>(std::filesystem::file_size(picture)) / 1e9);
    g_object_unref(header);
    ReadThrough(picture);

    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string stockOutput = folder / "stock.jpg[Q=80]";
    Figures ours;
    Figures stock;
    for (int run = 0; run < runs; ++run) {
        const std::string report = folder / "helper-peak";
        ours.Add(WithHelper(qm::bench::RunChild({self, "--thumbnail", picture, report}), report));
        stock.Add(qm::bench::RunChild({"vipsthumbnail", picture, "--size", "x100", "-o", stockOutput}));
    }
    if (!ours.ok || !stock.ok) {
        std::fprintf(stderr, "a thumbnail failed (%s)\n", ours.ok ? "vipsthumbnail" : "MakeThumbnail");
        return 1;
    }
    std::printf("%-28s %10s %12s\n", "", "peak RSS", "time");
    std::printf("%-28s %6.0f MiB %10.2f s\n", "imaging::MakeThumbnail+helper", ours.peakMiB,
                ours.MedianSeconds());
    std::printf("%-28s %6.0f MiB %10.2f s\n", "vipsthumbnail --size x100", stock.peakMiB,
                stock.MedianSeconds());
    std::printf(
        "ratio (ours / vipsthumbnail): memory %.2f, time %.2f  (%d runs each, median time, "
        "highest peak)\n",
        ours.peakMiB / stock.peakMiB, ours.MedianSeconds() / stock.MedianSeconds(), runs);
    return 0;
}
