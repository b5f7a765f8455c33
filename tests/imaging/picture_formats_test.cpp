// Every extension of the open-picture dialog that a decoder here reads, from
// a small fixture of that format: real dimensions and a JPEG thumbnail of the
// two-pass size, with the picture's colours where they belong.

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

using testing::DecodeJpeg;
using testing::FixturePath;
using testing::Tone;
using testing::ToneName;
using testing::ToneOf;

struct FormatCase {
    std::string fixture;
    std::string importedAs;  // the fixture is copied under this name first
    std::uint32_t width, height;
    Tone left, right;  // colours in the middle of each half of the thumbnail
};

std::ostream& operator<<(std::ostream& out, const FormatCase& c) {
    return out << c.importedAs;
}

class PictureFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(PictureFormat, ImportsWithItsDimensionsAndAThumbnail) {
    const FormatCase& c = GetParam();
    qm::test::TempDir folder;
    const std::filesystem::path path = folder / c.importedAs;
    std::filesystem::copy_file(FixturePath(c.fixture), path);

    const Thumbnail thumbnail = MakeThumbnail(path.string());

    EXPECT_EQ(thumbnail.pictureWidth, c.width);
    EXPECT_EQ(thumbnail.pictureHeight, c.height);
    const auto decoded = DecodeJpeg(thumbnail.jpeg);
    ASSERT_TRUE(decoded.ok) << "the thumbnail is not a readable JPEG";
    EXPECT_TRUE(decoded.jfif);
    const Size expected = ThumbnailSize(c.width, c.height);
    EXPECT_EQ(decoded.width, static_cast<int>(expected.width));
    EXPECT_EQ(decoded.height, static_cast<int>(expected.height));

    const auto toneAt = [&](int x) {
        const std::size_t at = (static_cast<std::size_t>(decoded.height / 2) * decoded.width + x) * 3;
        return ToneOf(decoded.rgb[at], decoded.rgb[at + 1], decoded.rgb[at + 2]);
    };
    EXPECT_STREQ(ToneName(toneAt(decoded.width / 4)), ToneName(c.left));
    EXPECT_STREQ(ToneName(toneAt(decoded.width * 3 / 4)), ToneName(c.right));
}

std::vector<FormatCase> FormatCases() {
    std::vector<FormatCase> cases = {
        {"sample.tif", "photo.tif", 41, 31, Tone::Red, Tone::Blue},
        {"sample.tif", "photo.tiff", 41, 31, Tone::Red, Tone::Blue},
        {"sample.tif", "photo.xif", 41, 31, Tone::Red, Tone::Blue},
        {"sample.tif", "scan.fax", 41, 31, Tone::Red, Tone::Blue},   // a TIFF fax; raw G3 data is not read
        {"sample.gif", "photo.gif", 42, 32, Tone::Red, Tone::Blue},  // the first frame, not the green one
        {"sample.jpg", "photo.jpg", 40, 30, Tone::Red, Tone::Blue},
        {"sample.jpg", "photo.jpeg", 40, 30, Tone::Red, Tone::Blue},
        {"sample.jpg", "photo.jpe", 40, 30, Tone::Red, Tone::Blue},
        {"sample.jpg", "photo.jif", 40, 30, Tone::Red, Tone::Blue},
        {"sample.pcx", "photo.pcx", 43, 33, Tone::Red, Tone::Blue},
        {"sample.bmp", "photo.bmp", 44, 34, Tone::Red, Tone::Blue},
        {"sample.bmp", "photo.dib", 44, 34, Tone::Red, Tone::Blue},
        {"sample.rle", "photo.rle", 54, 43, Tone::Red, Tone::Blue},
        {"sample.png", "photo.png", 45, 35, Tone::White, Tone::Blue},  // transparent half over white
        {"sample.wmf", "photo.wmf", 53, 40, Tone::Red, Tone::Blue},
        {"sample.tga", "photo.tga", 46, 36, Tone::Red, Tone::Blue},
        {"sample.tga", "photo.targa", 46, 36, Tone::Red, Tone::Blue},
        {"sample.tga", "photo.vda", 46, 36, Tone::Red, Tone::Blue},
        {"sample.tga", "photo.icb", 46, 36, Tone::Red, Tone::Blue},
        {"sample.tga", "photo.vst", 46, 36, Tone::Red, Tone::Blue},
        {"sample.tga", "photo.pix", 46, 36, Tone::Red, Tone::Blue},
        {"sample.ppm", "photo.ppm", 47, 37, Tone::Red, Tone::Blue},
        {"sample.ppm", "photo.pxm", 47, 37, Tone::Red, Tone::Blue},
        {"sample.pgm", "photo.pgm", 48, 38, Tone::Light, Tone::Dark},
        {"sample.pbm", "photo.pbm", 49, 39, Tone::White, Tone::Black},
        {"sample.wbmp", "photo.wbmp", 50, 40, Tone::White, Tone::Black},
        {"sample.jp2", "photo.jp2", 51, 41, Tone::Red, Tone::Blue},
        {"sample.psd", "photo.psd", 52, 42, Tone::Red, Tone::Blue},
        // The kinds of pixels each format may hold.
        {"sample-cmyk.jpg", "cmyk.jpg", 40, 30, Tone::Red, Tone::Blue},
        {"sample-cmyk.tif", "cmyk.tif", 41, 31, Tone::Red, Tone::Blue},
        {"sample-16bit.tif", "rgba16.tif", 41, 31, Tone::White, Tone::Blue},
        {"sample-palette.png", "palette.png", 45, 35, Tone::Red, Tone::Blue},
        {"sample-grey16.png", "grey16.png", 45, 35, Tone::Light, Tone::Dark},
        // The format comes from the content, whatever the name says.
        {"sample.png", "mislabelled.jpg", 45, 35, Tone::White, Tone::Blue},
        {"sample.jpg", "mislabelled.bmp", 40, 30, Tone::Red, Tone::Blue},
        {"sample.bmp", "mislabelled.tga", 44, 34, Tone::Red, Tone::Blue},
    };
    // Camera raw: a DNG under each raw extension goes through LibRaw, which
    // develops its Bayer samples into colour (read as a TIFF, they would be
    // one grey band).
    for (const char* ext : {".crw", ".cr2", ".nef", ".raw", ".pef", ".raf", ".x3f", ".bay", ".orf", ".srf",
                            ".mrw", ".dcr", ".sr2", ".dng"})
        cases.push_back({"sample.dng", std::string("raw") + ext, 64, 48, Tone::Red, Tone::Blue});
    return cases;
}

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
    std::string name = info.param.importedAs;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PictureFormat, ::testing::ValuesIn(FormatCases()), CaseName);

}  // namespace
}  // namespace qm::imaging
