// The formats of today's cameras and phones (HEIC, AVIF, WebP, JPEG XL):
// pictures written by libvips while the test runs import with their
// dimensions and a thumbnail, and decode for the viewer, whatever their
// names say.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

using testing::Pattern;
using testing::ToneName;
using testing::ToneOf;

struct ModernCase {
    std::string name;
    std::string suffix;  // what libvips writes it as
};

const ModernCase kModernFormats[] = {
    {"photo.heic", ".heic[Q=90]"}, {"photo.avif", ".heif[compression=av1,Q=90]"},
    {"photo.webp", ".webp[Q=90]"}, {"drawing.webp", ".webp[lossless]"},
    {"photo.jxl", ".jxl[Q=90]"},
};

// The middle of each half of an RGB(A) picture: red on the left, blue on the
// right.
template <class PixelAt>
void ExpectRedAndBlueHalves(int width, int height, PixelAt pixel) {
    const auto [lr, lg, lb] = pixel(width / 4, height / 2);
    const auto [rr, rg, rb] = pixel(width * 3 / 4, height / 2);
    EXPECT_STREQ(ToneName(ToneOf(lr, lg, lb)), "red");
    EXPECT_STREQ(ToneName(ToneOf(rr, rg, rb)), "blue");
}

struct Rgb {
    std::uint8_t r, g, b;
};

TEST(ModernFormat, ImportsWithItsDimensionsAndAThumbnail) {
    testing::ScratchFolder folder;
    for (const ModernCase& c : kModernFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testing::MakePicture(64, 48, Pattern::Halves, c.suffix);
        // The content decides, not the name.
        for (const std::string& name :
             {c.name, std::string("mislabelled.jpg"), std::string("no-extension")}) {
            SCOPED_TRACE(name);
            testing::WriteBytes(folder / name, bytes);
            const Thumbnail thumbnail = MakeThumbnail((folder / name).string());
            EXPECT_EQ(thumbnail.pictureWidth, 64u);
            EXPECT_EQ(thumbnail.pictureHeight, 48u);
            const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
            ASSERT_TRUE(jpeg.ok);
            EXPECT_TRUE(jpeg.jfif);
            EXPECT_EQ(jpeg.width, 133);  // 100 x 75, then 10000 div 75
            EXPECT_EQ(jpeg.height, 100);
            ExpectRedAndBlueHalves(jpeg.width, jpeg.height, [&](int x, int y) {
                const std::size_t at = (static_cast<std::size_t>(y) * jpeg.width + x) * 3;
                return Rgb{jpeg.rgb[at], jpeg.rgb[at + 1], jpeg.rgb[at + 2]};
            });
        }
    }
}

TEST(ModernFormat, DecodesForTheViewer) {
    for (const ModernCase& c : kModernFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testing::MakePicture(64, 48, Pattern::Halves, c.suffix);
        const DecodedPicture picture = DecodePicture(bytes.data(), bytes.size(), "", 800, 600);
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(picture.width, 64u);
        EXPECT_EQ(picture.height, 48u);
        EXPECT_EQ(picture.pixelWidth, 64u);
        EXPECT_EQ(picture.pixelHeight, 48u);
        ASSERT_EQ(picture.pixels.size(), std::size_t{64} * 48 * 4);
        ExpectRedAndBlueHalves(64, 48, [&](int x, int y) {
            const std::size_t at = (static_cast<std::size_t>(y) * 64 + x) * 4;
            EXPECT_EQ(picture.pixels[at + 3], 255);
            return Rgb{picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]};
        });
    }
}

// Larger pictures, reduced while they decode where the format allows (WebP
// scales as it decodes): the sizes are still exact.
TEST(ModernFormat, LargerPicturesComeOutAtExactlyTheSizeAsked) {
    testing::ScratchFolder folder;
    for (const ModernCase& c : kModernFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testing::MakePicture(800, 600, Pattern::Halves, c.suffix);
        testing::WriteBytes(folder / c.name, bytes);
        const Thumbnail thumbnail = MakeThumbnail((folder / c.name).string());
        EXPECT_EQ(thumbnail.pictureWidth, 800u);
        EXPECT_EQ(thumbnail.pictureHeight, 600u);
        const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
        EXPECT_EQ(jpeg.width, 133);
        EXPECT_EQ(jpeg.height, 100);

        for (const auto& [maxWidth, maxHeight, width, height] :
             {std::tuple{400u, 400u, 400u, 300u}, std::tuple{500u, 150u, 200u, 150u}}) {
            const DecodedPicture picture =
                DecodePicture(bytes.data(), bytes.size(), c.name, maxWidth, maxHeight);
            ASSERT_TRUE(picture.ok());
            EXPECT_EQ(picture.width, 800u);
            EXPECT_EQ(picture.pixelWidth, width);
            EXPECT_EQ(picture.pixelHeight, height);
            ExpectRedAndBlueHalves(static_cast<int>(width), static_cast<int>(height), [&](int x, int y) {
                const std::size_t at = (static_cast<std::size_t>(y) * width + x) * 4;
                return Rgb{picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]};
            });
        }
    }
}

// Damaged files of these formats import as 0 x 0 like any other, and an ISO
// media file that holds a video, not a still picture, is not taken for HEIF.
TEST(ModernFormat, DamagedFilesImportAsZeroByZero) {
    testing::ScratchFolder folder;
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases;
    for (const ModernCase& c : kModernFormats) {
        std::vector<std::uint8_t> bytes = testing::MakePicture(64, 48, Pattern::Halves, c.suffix);
        bytes.resize(bytes.size() / 2);
        cases.emplace_back("cut-" + c.name, bytes);
    }
    const std::string video(
        "\0\0\0\x18"
        "ftypisom\0\0\0\0isommp41",
        24);
    cases.emplace_back("clip.heic", std::vector<std::uint8_t>(video.begin(), video.end()));
    const std::string header("RIFF\x10\0\0\0WEBPVP8 ", 16);
    cases.emplace_back("header-only.webp", std::vector<std::uint8_t>(header.begin(), header.end()));
    for (const auto& [name, bytes] : cases) {
        testing::WriteBytes(folder / name, bytes);
        const Thumbnail thumbnail = MakeThumbnail((folder / name).string());
        EXPECT_EQ(thumbnail.pictureWidth, 0u) << name;
        EXPECT_EQ(thumbnail.pictureHeight, 0u) << name;
        EXPECT_TRUE(thumbnail.jpeg.empty()) << name;
        EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size(), name, 800, 600).ok()) << name;
    }
}

}  // namespace
}  // namespace qm::imaging
