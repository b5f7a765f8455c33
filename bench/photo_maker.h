#pragma once

// Camera-like JPEG files made while a benchmark runs: smooth shapes with a
// fine grain, the kind of content whose decoding costs what a photograph's
// does (about 3.8 MB for 12 megapixels at quality 90). Nothing is kept.

#include <vips/vips.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qm::bench {

// A width x height JPEG at quality 90; seed varies the content. Empty on
// failure, with libvips's message on standard error.
inline std::vector<std::uint8_t> MakePhotoJpeg(int width, int height, int seed) {
    // libvips in the benchmark itself, for making photos; the programs'
    // code decodes in its helpers.
    static const bool started = VIPS_INIT("quillmoor-bench") == 0;
    if (!started) return {};
    VipsImage* context = vips_image_new();
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(context), 7));
    void* buffer = nullptr;
    std::size_t length = 0;
    bool ok = vips_perlin(&t[0], width, height, "cell_size", 256, "seed", seed, nullptr) == 0 &&
              vips_linear1(t[0], &t[1], 100.0, 128.0, "uchar", TRUE, nullptr) == 0 &&
              vips_gaussnoise(&t[2], width, height, "sigma", 12.0, "seed", seed, nullptr) == 0 &&
              vips_add(t[1], t[2], &t[3], nullptr) == 0;
    if (ok) {
        VipsImage* bands[3] = {t[3], t[3], t[1]};
        ok = vips_bandjoin(bands, &t[4], 3, nullptr) == 0 &&
             vips_cast(t[4], &t[5], VIPS_FORMAT_UCHAR, nullptr) == 0 &&
             vips_copy(t[5], &t[6], "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) == 0 &&
             vips_jpegsave_buffer(t[6], &buffer, &length, "Q", 90, nullptr) == 0;
    }
    g_object_unref(context);
    if (!ok) {
        std::fprintf(stderr, "cannot make a photo: %s\n", vips_error_buffer());
        return {};
    }
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> jpeg(bytes, bytes + length);
    g_free(buffer);
    return jpeg;
}

}  // namespace qm::bench
