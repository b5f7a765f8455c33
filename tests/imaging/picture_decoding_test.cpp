// Decoding a picture held in memory for the viewer: RGBA pixels, the
// picture's own size beside them, reduced to fit the bounds it is given.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

using testing::FixturePath;
using testing::ReadBytes;
using testing::Tone;
using testing::ToneName;
using testing::ToneOf;

struct Rgba {
    std::uint8_t r, g, b, a;
};

Rgba PixelAt(const DecodedPicture& picture, std::uint32_t x, std::uint32_t y) {
    const std::size_t at = (static_cast<std::size_t>(y) * picture.pixelWidth + x) * 4;
    return {picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2], picture.pixels[at + 3]};
}

DecodedPicture Decode(const std::vector<std::uint8_t>& bytes, const std::string& name, std::uint32_t maxWidth,
                      std::uint32_t maxHeight) {
    return DecodePicture(bytes.data(), bytes.size(), name, maxWidth, maxHeight);
}

TEST(DecodePicture, GivesRgbaPixelsOfEachFormat) {
    const struct {
        std::string fixture;
        std::uint32_t width, height;
        Tone left, right;
        std::uint8_t leftAlpha;
    } cases[] = {
        {"sample.jpg", 40, 30, Tone::Red, Tone::Blue, 255},
        {"sample.png", 45, 35, Tone::Other, Tone::Blue, 0},  // the left half is transparent
        {"sample.gif", 42, 32, Tone::Red, Tone::Blue, 255},  // first frame
        {"sample.tif", 41, 31, Tone::Red, Tone::Blue, 255},  // first page
        {"sample-cmyk.tif", 41, 31, Tone::Red, Tone::Blue, 255},
        {"sample.pgm", 48, 38, Tone::Light, Tone::Dark, 255},
        {"sample.jp2", 51, 41, Tone::Red, Tone::Blue, 255},
        {"sample.bmp", 44, 34, Tone::Red, Tone::Blue, 255},
        {"sample.pcx", 43, 33, Tone::Red, Tone::Blue, 255},
        {"sample.psd", 52, 42, Tone::Red, Tone::Blue, 255},
        {"sample.wmf", 53, 40, Tone::Red, Tone::Blue, 255},
        {"sample.tga", 46, 36, Tone::Red, Tone::Blue, 255},
        {"sample.wbmp", 50, 40, Tone::White, Tone::Black, 255},
        {"sample.dng", 64, 48, Tone::Red, Tone::Blue, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const DecodedPicture picture = Decode(ReadBytes(FixturePath(c.fixture)), c.fixture, 4000, 3000);
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(picture.width, c.width);
        EXPECT_EQ(picture.height, c.height);
        EXPECT_EQ(picture.pixelWidth, c.width);  // small enough: not reduced
        EXPECT_EQ(picture.pixelHeight, c.height);
        ASSERT_EQ(picture.pixels.size(), std::size_t{c.width} * c.height * 4);
        const Rgba left = PixelAt(picture, c.width / 4, c.height / 2);
        const Rgba right = PixelAt(picture, c.width * 3 / 4, c.height / 2);
        if (c.left != Tone::Other) {
            EXPECT_STREQ(ToneName(ToneOf(left.r, left.g, left.b)), ToneName(c.left));
        }
        EXPECT_STREQ(ToneName(ToneOf(right.r, right.g, right.b)), ToneName(c.right));
        EXPECT_EQ(left.a, c.leftAlpha);
        EXPECT_EQ(right.a, 255);
    }
}

// Targa and WBMP have no signature: the name given with the bytes is the
// only clue, and without it they do not decode.
TEST(DecodePicture, FallsBackToTheNameOnlyForFormatsWithoutASignature) {
    const auto tga = ReadBytes(FixturePath("sample.tga"));
    EXPECT_TRUE(Decode(tga, "holiday.TGA", 800, 600).ok());
    EXPECT_FALSE(Decode(tga, "holiday.bin", 800, 600).ok());
    const auto wbmp = ReadBytes(FixturePath("sample.wbmp"));
    EXPECT_TRUE(Decode(wbmp, "/some/folder/logo.wbmp", 800, 600).ok());
    EXPECT_FALSE(Decode(wbmp, "", 800, 600).ok());
    // A picture with a signature decodes whatever the name says.
    EXPECT_TRUE(Decode(ReadBytes(FixturePath("sample.png")), "photo.jpg", 800, 600).ok());
}

TEST(DecodePicture, ReducesALargerPictureToFitItsBounds) {
    const auto jpeg = testing::MakeJpeg(4000, 3000);
    const struct {
        std::uint32_t maxWidth, maxHeight;
        std::uint32_t pixelWidth, pixelHeight;
    } cases[] = {
        {1920, 1080, 1440, 1080},  // bound by the height
        {1000, 1000, 1000, 750},   // bound by the width
        {4000, 3000, 4000, 3000},  // fits exactly: not reduced
        {5000, 5000, 4000, 3000},  // never enlarged
        {0, 0, 4000, 3000},        // no bounds given
        {1, 1, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxWidth) + " x " + std::to_string(c.maxHeight));
        const DecodedPicture picture = Decode(jpeg, "big.jpg", c.maxWidth, c.maxHeight);
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(picture.width, 4000u);
        EXPECT_EQ(picture.height, 3000u);
        EXPECT_EQ(picture.pixelWidth, c.pixelWidth);
        EXPECT_EQ(picture.pixelHeight, c.pixelHeight);
        ASSERT_EQ(picture.pixels.size(), std::size_t{c.pixelWidth} * c.pixelHeight * 4);
        if (c.pixelWidth >= 4) {
            const Rgba left = PixelAt(picture, c.pixelWidth / 4, c.pixelHeight / 2);
            const Rgba right = PixelAt(picture, c.pixelWidth * 3 / 4, c.pixelHeight / 2);
            EXPECT_STREQ(ToneName(ToneOf(left.r, left.g, left.b)), "red");
            EXPECT_STREQ(ToneName(ToneOf(right.r, right.g, right.b)), "blue");
        }
    }
}

TEST(DecodePicture, GivesAnEmptyPictureForBytesThatDoNotDecode) {
    const std::string text = "not a picture at all";
    const std::vector<std::uint8_t> textBytes(text.begin(), text.end());
    auto jpeg = ReadBytes(FixturePath("sample.jpg"));
    jpeg.resize(100);  // the headers only, not one row of the scan
    for (const auto& [bytes, name] : {std::pair{textBytes, std::string("note.jpg")},
                                      std::pair{std::vector<std::uint8_t>{}, std::string("empty.png")},
                                      std::pair{jpeg, std::string("headers-only.jpg")}}) {
        const DecodedPicture picture = Decode(bytes, name, 800, 600);
        EXPECT_FALSE(picture.ok()) << name;
        EXPECT_TRUE(picture.pixels.empty()) << name;
    }
    EXPECT_FALSE(DecodePicture(nullptr, 0, "x.jpg", 800, 600).ok());
}

// A file cut short shows its intact top, marked partial; a whole one is not.
TEST(DecodePicture, GivesWhatDecodesOfATruncatedPicture) {
    const std::vector<std::uint8_t> whole =
        testing::MakePicture(200, 200, testing::Pattern::Quarters, ".jpg");
    const DecodedPicture intact = Decode(whole, "whole.jpg", 0, 0);
    ASSERT_TRUE(intact.ok());
    EXPECT_FALSE(intact.partial);

    // The top half and a little more: the top quarters are all there.
    std::vector<std::uint8_t> bytes = whole;
    bytes.resize(bytes.size() * 7 / 10);
    const DecodedPicture picture = Decode(bytes, "cut.jpg", 0, 0);
    ASSERT_TRUE(picture.ok());
    EXPECT_TRUE(picture.partial);
    EXPECT_EQ(picture.width, 200u);
    EXPECT_EQ(picture.height, 200u);
    const Rgba topLeft = PixelAt(picture, 20, 20);
    const Rgba topRight = PixelAt(picture, 180, 20);
    EXPECT_STREQ(ToneName(ToneOf(topLeft.r, topLeft.g, topLeft.b)), "red");
    EXPECT_STREQ(ToneName(ToneOf(topRight.r, topRight.g, topRight.b)), "green");
}

}  // namespace
}  // namespace qm::imaging
