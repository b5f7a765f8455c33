// Photos taken with the camera turned: the thumbnail and the viewer's pixels
// show them upright, as their EXIF orientation asks, while the dimensions
// recorded at import stay those of the pixels as stored.
//
// The expected layouts come from the EXIF standard's own wording of each
// orientation: on which side of the upright picture the stored first row and
// first column lie.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

using testing::Pattern;
using testing::Tone;
using testing::ToneName;
using testing::ToneOf;

enum class Side {
    Top,
    Bottom,
    Left,
    Right
};

Side Opposite(Side side) {
    switch (side) {
        case Side::Top: return Side::Bottom;
        case Side::Bottom: return Side::Top;
        case Side::Left: return Side::Right;
        case Side::Right: return Side::Left;
    }
    return side;
}

struct OrientationCase {
    int orientation;
    Side firstRow;     // where the stored row 0 lies in the upright picture
    Side firstColumn;  // where the stored column 0 lies
};

const OrientationCase kOrientations[] = {
    {1, Side::Top, Side::Left},     {2, Side::Top, Side::Right},   {3, Side::Bottom, Side::Right},
    {4, Side::Bottom, Side::Left},  {5, Side::Left, Side::Top},    {6, Side::Right, Side::Top},
    {7, Side::Right, Side::Bottom}, {8, Side::Left, Side::Bottom},
};

bool Turned(const OrientationCase& c) {
    return c.firstRow == Side::Left || c.firstRow == Side::Right;
}

// The quarter of the upright picture that shows a quarter of the stored one.
struct Quarter {
    bool top = true;
    bool left = true;
};

Quarter UprightQuarter(const OrientationCase& c, bool storedTop, bool storedLeft) {
    Quarter quarter;
    for (Side side : {storedTop ? c.firstRow : Opposite(c.firstRow),
                      storedLeft ? c.firstColumn : Opposite(c.firstColumn)}) {
        if (side == Side::Top || side == Side::Bottom) quarter.top = side == Side::Top;
        if (side == Side::Left || side == Side::Right) quarter.left = side == Side::Left;
    }
    return quarter;
}

// Pattern::Quarters as stored: red, green / blue, white.
struct StoredQuarter {
    bool top, left;
    Tone tone;
};
const StoredQuarter kStoredQuarters[] = {{true, true, Tone::Red},
                                         {true, false, Tone::Green},
                                         {false, true, Tone::Blue},
                                         {false, false, Tone::White}};

// Checks the colour in the middle of each quarter of an upright picture of
// width x height; pixel gives its RGB at (x, y).
template <class PixelAt>
void ExpectUprightQuarters(const OrientationCase& c, int width, int height, PixelAt pixel) {
    for (const StoredQuarter& stored : kStoredQuarters) {
        const Quarter at = UprightQuarter(c, stored.top, stored.left);
        const int x = at.left ? width / 4 : width * 3 / 4;
        const int y = at.top ? height / 4 : height * 3 / 4;
        const auto [r, g, b] = pixel(x, y);
        EXPECT_STREQ(ToneName(ToneOf(r, g, b)), ToneName(stored.tone))
            << "orientation " << c.orientation << ", upright " << (at.top ? "top " : "bottom ")
            << (at.left ? "left" : "right");
    }
}

struct Rgb {
    std::uint8_t r, g, b;
};

Rgb ThumbnailPixel(const testing::DecodedJpeg& jpeg, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * jpeg.width + x) * 3;
    return {jpeg.rgb[at], jpeg.rgb[at + 1], jpeg.rgb[at + 2]};
}

Rgb ViewerPixel(const DecodedPicture& picture, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * picture.pixelWidth + x) * 4;
    return {picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2]};
}

class Orientation : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        stored_ =
            new std::vector<std::uint8_t>(testing::MakePicture(400, 300, Pattern::Quarters, ".jpg[Q=95]"));
    }
    static void TearDownTestSuite() {
        delete stored_;
        stored_ = nullptr;
    }
    static std::vector<std::uint8_t>* stored_;
    qm::test::TempDir folder_;
};
std::vector<std::uint8_t>* Orientation::stored_ = nullptr;

TEST_F(Orientation, TurnsTheThumbnailUprightAndKeepsTheStoredDimensions) {
    for (const OrientationCase& c : kOrientations) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::filesystem::path path = folder_ / ("turned-" + std::to_string(c.orientation) + ".jpg");
        testing::WriteBytes(path, testing::WithExifOrientation(*stored_, c.orientation));

        const Thumbnail thumbnail = MakeThumbnail(path.string());
        EXPECT_EQ(thumbnail.pictureWidth, 400u);
        EXPECT_EQ(thumbnail.pictureHeight, 300u);
        const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
        ASSERT_TRUE(jpeg.ok);
        // The two-pass size of the upright picture: 300 x 400 gives 75 x 100.
        EXPECT_EQ(jpeg.width, Turned(c) ? 75 : 133);
        EXPECT_EQ(jpeg.height, 100);
        ExpectUprightQuarters(c, jpeg.width, jpeg.height,
                              [&](int x, int y) { return ThumbnailPixel(jpeg, x, y); });
    }
}

TEST_F(Orientation, TurnsTheViewersPixelsUprightAndGivesTheUprightSize) {
    for (const OrientationCase& c : kOrientations) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const auto bytes = testing::WithExifOrientation(*stored_, c.orientation);
        for (const auto& [maxWidth, maxHeight] : {std::pair{200u, 200u}, std::pair{0u, 0u}}) {
            const DecodedPicture picture = DecodePicture(bytes.data(), bytes.size(), "", maxWidth, maxHeight);
            ASSERT_TRUE(picture.ok());
            EXPECT_EQ(picture.width, Turned(c) ? 300u : 400u);
            EXPECT_EQ(picture.height, Turned(c) ? 400u : 300u);
            const std::uint32_t longSide = maxWidth == 0 ? 400u : 200u;
            const std::uint32_t shortSide = maxWidth == 0 ? 300u : 150u;
            EXPECT_EQ(picture.pixelWidth, Turned(c) ? shortSide : longSide);
            EXPECT_EQ(picture.pixelHeight, Turned(c) ? longSide : shortSide);
            ASSERT_EQ(picture.pixels.size(), std::size_t{picture.pixelWidth} * picture.pixelHeight * 4);
            ExpectUprightQuarters(c, static_cast<int>(picture.pixelWidth),
                                  static_cast<int>(picture.pixelHeight),
                                  [&](int x, int y) { return ViewerPixel(picture, x, y); });
        }
    }
}

// A camera photo held on its side: 4000 x 3000 as stored, a 75 x 100
// thumbnail, and a viewer window of the upright shape.
TEST_F(Orientation, APhotoTakenUprightGetsAnUprightThumbnailAndViewerSize) {
    const std::filesystem::path path = folder_ / "portrait.jpg";
    testing::WriteBytes(path, testing::WithExifOrientation(testing::MakeJpeg(4000, 3000), 6));
    const Thumbnail thumbnail = MakeThumbnail(path.string());
    EXPECT_EQ(thumbnail.pictureWidth, 4000u);
    EXPECT_EQ(thumbnail.pictureHeight, 3000u);
    const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
    EXPECT_EQ(jpeg.width, 75);
    EXPECT_EQ(jpeg.height, 100);

    const auto bytes = testing::ReadBytes(path);
    const DecodedPicture picture = DecodePicture(bytes.data(), bytes.size(), "portrait.jpg", 1920, 1050);
    EXPECT_EQ(picture.width, 3000u);
    EXPECT_EQ(picture.height, 4000u);
    EXPECT_EQ(picture.pixelWidth, 788u);  // 3000 x 1050 / 4000, rounded
    EXPECT_EQ(picture.pixelHeight, 1050u);
}

// The kept fixture: 40 x 30, red on the left and blue on the right as
// stored, orientation 6 (a quarter turn clockwise): red on top once upright.
TEST_F(Orientation, TheRotatedFixtureShowsRedAboveBlue) {
    const auto path = testing::FixturePath("sample-rotated.jpg");
    const Thumbnail thumbnail = MakeThumbnail(path.string());
    EXPECT_EQ(thumbnail.pictureWidth, 40u);
    EXPECT_EQ(thumbnail.pictureHeight, 30u);
    const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.width, 75);
    EXPECT_EQ(jpeg.height, 100);
    const auto top = ThumbnailPixel(jpeg, jpeg.width / 2, jpeg.height / 4);
    const auto bottom = ThumbnailPixel(jpeg, jpeg.width / 2, jpeg.height * 3 / 4);
    EXPECT_STREQ(ToneName(ToneOf(top.r, top.g, top.b)), "red");
    EXPECT_STREQ(ToneName(ToneOf(bottom.r, bottom.g, bottom.b)), "blue");
}

// Orientation reaches the program in other ways than a JPEG's EXIF block: a
// TIFF tag, a WebP's EXIF chunk, a camera raw file's own tag.
TEST_F(Orientation, IsTakenFromEveryFormatThatRecordsIt) {
    std::vector<std::uint8_t> raw = testing::ReadBytes(testing::FixturePath("sample.dng"));
    // The fixture's orientation entry (tag 0x0112, SHORT, one value: 1) made 6.
    const std::vector<std::uint8_t> entry = {0x12, 0x01, 3, 0, 1, 0, 0, 0, 1, 0};
    const auto at = std::search(raw.begin(), raw.end(), entry.begin(), entry.end());
    ASSERT_NE(at, raw.end());
    at[8] = 6;
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::uint32_t width, height;
    } cases[] = {
        {"turned.tif", testing::MakePicture(64, 48, Pattern::Halves, ".tif", 6), 64, 48},
        {"turned.webp", testing::MakePicture(64, 48, Pattern::Halves, ".webp[lossless]", 6), 64, 48},
        {"turned.dng", raw, 64, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder_ / c.name;
        testing::WriteBytes(path, c.bytes);
        const Thumbnail thumbnail = MakeThumbnail(path.string());
        EXPECT_EQ(thumbnail.pictureWidth, c.width);
        EXPECT_EQ(thumbnail.pictureHeight, c.height);
        const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
        ASSERT_TRUE(jpeg.ok);
        EXPECT_EQ(jpeg.width, 75);
        EXPECT_EQ(jpeg.height, 100);
        const auto top = ThumbnailPixel(jpeg, jpeg.width / 2, jpeg.height / 4);
        const auto bottom = ThumbnailPixel(jpeg, jpeg.width / 2, jpeg.height * 3 / 4);
        EXPECT_STREQ(ToneName(ToneOf(top.r, top.g, top.b)), "red");
        EXPECT_STREQ(ToneName(ToneOf(bottom.r, bottom.g, bottom.b)), "blue");

        const DecodedPicture picture = DecodePicture(c.bytes.data(), c.bytes.size(), c.name, 800, 600);
        EXPECT_EQ(picture.width, c.height);
        EXPECT_EQ(picture.height, c.width);
    }
}

}  // namespace
}  // namespace qm::imaging
