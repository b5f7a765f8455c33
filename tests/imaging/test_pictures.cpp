#include "test_pictures.h"

#include <vips/vips.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "imaging/picture.h"

namespace qm::imaging::testing {

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(QM_TEST_DATA_DIR) / "pictures" / name;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qm-imaging-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& jpeg) {
    DecodedJpeg result;
    if (jpeg.size() < 11) return result;
    result.jfif = jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[2] == 0xFF && jpeg[3] == 0xE0 &&
                  std::string(jpeg.begin() + 6, jpeg.begin() + 11) == std::string("JFIF\0", 5);
    Initialize();
    VipsImage* image = nullptr;
    if (vips_jpegload_buffer(const_cast<std::uint8_t*>(jpeg.data()), jpeg.size(), &image, "fail_on",
                             VIPS_FAIL_ON_WARNING, nullptr) != 0) {
        vips_error_clear();
        return result;
    }
    result.width = image->Xsize;
    result.height = image->Ysize;
    result.bands = image->Bands;
    VipsImage* rgb = nullptr;
    if (vips_colourspace(image, &rgb, VIPS_INTERPRETATION_sRGB, nullptr) == 0) {
        std::size_t length = 0;
        if (void* pixels = vips_image_write_to_memory(rgb, &length)) {
            const auto* bytes = static_cast<const std::uint8_t*>(pixels);
            result.rgb.assign(bytes, bytes + length);
            g_free(pixels);
            result.ok = result.rgb.size() == static_cast<std::size_t>(result.width) * result.height * 3;
        }
        g_object_unref(rgb);
    }
    vips_error_clear();
    g_object_unref(image);
    return result;
}

Tone ToneOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // A channel that stands well clear of the other two names the colour;
    // CMYK pictures come back somewhat darker through a real CMYK profile.
    const auto dominant = [](int channel, int other1, int other2) {
        return channel >= 110 && channel - std::max(other1, other2) >= 70;
    };
    if (dominant(r, g, b)) return Tone::Red;
    if (dominant(g, r, b)) return Tone::Green;
    if (dominant(b, r, g)) return Tone::Blue;
    if (r >= 235 && g >= 235 && b >= 235) return Tone::White;
    if (r <= 20 && g <= 20 && b <= 20) return Tone::Black;
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    if (spread <= 30 && r >= 150) return Tone::Light;
    if (spread <= 30 && r <= 100) return Tone::Dark;
    return Tone::Other;
}

const char* ToneName(Tone tone) {
    switch (tone) {
        case Tone::Red: return "red";
        case Tone::Blue: return "blue";
        case Tone::Green: return "green";
        case Tone::White: return "white";
        case Tone::Black: return "black";
        case Tone::Light: return "light grey";
        case Tone::Dark: return "dark grey";
        case Tone::Other: return "other";
    }
    return "?";
}

}  // namespace qm::imaging::testing
