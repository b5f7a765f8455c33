// The viewer's decoding of a camera-sized JPEG held in memory, as it runs
// once the record is decrypted, printed as plain text:
//
//   decode_bench [--rounds N] [--bound WxH]
//
// Times imaging::DecodePicture of a photo-like 4000 x 3000 JPEG (made in
// memory while the program runs) fitted within a typical work area
// (1920 x 1050 unless given), upright and with an EXIF quarter turn, and,
// for comparison, decoded whole. Medians and fastest in milliseconds.

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "photo_maker.h"

namespace {

using Clock = std::chrono::steady_clock;

// The same JPEG with an EXIF block asking for a quarter turn clockwise.
std::vector<std::uint8_t> TurnedOnItsSide(const std::vector<std::uint8_t>& jpeg) {
    const std::uint8_t segment[] = {0xFF, 0xE1, 0, 34, 'E', 'x', 'i', 'f', 0,    0,    'I', 'I',
                                    42,   0,    8, 0,  0,   0,   1,   0,   0x12, 0x01, 3,   0,
                                    1,    0,    0, 0,  6,   0,   0,   0,   0,    0,    0,   0};
    std::vector<std::uint8_t> turned(jpeg.begin(), jpeg.begin() + 2);
    turned.insert(turned.end(), std::begin(segment), std::end(segment));
    turned.insert(turned.end(), jpeg.begin() + 2, jpeg.end());
    return turned;
}

void Time(const char* what, const std::vector<std::uint8_t>& jpeg, std::uint32_t maxWidth,
          std::uint32_t maxHeight, int rounds) {
    std::vector<double> times;
    qm::imaging::DecodedPicture picture;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        picture = qm::imaging::DecodePicture(jpeg.data(), jpeg.size(), "photo.jpg", maxWidth, maxHeight);
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        if (!picture.ok()) {
            std::fprintf(stderr, "%s: the picture did not decode\n", what);
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%-34s %4u x %-4u -> %4u x %-4u  median %7.1f ms  fastest %7.1f ms\n", what, picture.width,
                picture.height, picture.pixelWidth, picture.pixelHeight, times[times.size() / 2],
                times.front());
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 20;
    unsigned boundWidth = 1920;
    unsigned boundHeight = 1050;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--bound") == 0 && i + 1 < argc &&
                   std::sscanf(argv[++i], "%ux%u", &boundWidth, &boundHeight) == 2) {
        } else {
            std::fprintf(stderr, "usage: decode_bench [--rounds N] [--bound WxH]\n");
            return 2;
        }
    }
    qm::imaging::Initialize();
    const std::vector<std::uint8_t> photo = qm::bench::MakePhotoJpeg(4000, 3000, 1);
    if (photo.empty()) return 2;
    const std::vector<std::uint8_t> turned = TurnedOnItsSide(photo);
    std::printf("picture: photo-like 4000 x 3000 JPEG, %.1f MB, in memory; bound %u x %u; %d rounds\n",
                static_cast<double>(photo.size()) / 1e6, boundWidth, boundHeight, rounds);

    qm::imaging::DecodePicture(photo.data(), photo.size(), "photo.jpg", boundWidth, boundHeight);  // warm-up
    Time("fitted to the bound", photo, boundWidth, boundHeight, rounds);
    Time("fitted, EXIF orientation 6", turned, boundWidth, boundHeight, rounds);
    Time("whole (no bound), for comparison", photo, 0, 0, std::max(1, rounds / 4));
    return 0;
}
