#include <gtest/gtest.h>

#include <string>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

struct SizeCase {
    std::uint32_t width, height;
    std::uint32_t thumbWidth, thumbHeight;
};

// The two resampling passes: 100 wide with the height in proportion, then
// 100 high with the width in proportion to that, in integer division.
TEST(ThumbnailSize, FollowsTheTwoPassRule) {
    const SizeCase cases[] = {
        {4000, 3000, 133, 100},    // 100 x 75, then 133 x 100
        {3000, 4000, 75, 100},     // 100 x 133, then 75 x 100
        {1920, 1080, 178, 100},    // 100 x 56, then 178 x 100 (not 177.8 rounded from the picture)
        {50, 50, 100, 100},        // enlarged
        {10000, 100, 10000, 100},  // first pass leaves 100 x 1
        {100, 10000, 1, 100},      // second pass gives less than one pixel
        {65535, 1, 10000, 100},    // first pass height 0 becomes 1
        {1, 65535, 1, 100},       {1, 1, 100, 100},
        {40, 30, 133, 100},       {333, 100, 333, 100},  // 100 x 30, then 10000 div 30
        {7, 3, 238, 100},                                // 100 x 42, then 10000 div 42
    };
    for (const SizeCase& c : cases) {
        const Size size = ThumbnailSize(c.width, c.height);
        EXPECT_EQ(size.width, c.thumbWidth) << c.width << " x " << c.height;
        EXPECT_EQ(size.height, c.thumbHeight) << c.width << " x " << c.height;
    }
}

TEST(ThumbnailSize, IsEmptyForAnEmptyPicture) {
    for (const auto& [w, h] : {std::pair{0u, 0u}, std::pair{0u, 50u}, std::pair{50u, 0u}}) {
        const Size size = ThumbnailSize(w, h);
        EXPECT_EQ(size.width, 0u);
        EXPECT_EQ(size.height, 0u);
    }
}

// Real pictures of extreme shapes get thumbnails of exactly those sizes,
// however far each axis is reduced or enlarged.
TEST(ThumbnailSize, IsTheSizeOfTheThumbnailMade) {
    const SizeCase cases[] = {
        {4000, 3000, 133, 100}, {50, 50, 100, 100},     {10000, 100, 10000, 100}, {100, 10000, 1, 100},
        {1, 1, 100, 100},       {20000, 1, 10000, 100}, {1, 20000, 1, 100},       {1920, 1080, 178, 100},
    };
    qm::test::TempDir folder;
    for (const SizeCase& c : cases) {
        const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + ".png";
        testing::WriteBytes(folder / name, testing::MakeBlackPng(c.width, c.height, 2, 8));
        const Thumbnail thumbnail = MakeThumbnail(folder / name);
        EXPECT_EQ(thumbnail.pictureWidth, c.width) << name;
        EXPECT_EQ(thumbnail.pictureHeight, c.height) << name;
        const auto decoded = testing::DecodeJpeg(thumbnail.jpeg);
        EXPECT_TRUE(decoded.ok) << name;
        EXPECT_EQ(decoded.width, static_cast<int>(c.thumbWidth)) << name;
        EXPECT_EQ(decoded.height, static_cast<int>(c.thumbHeight)) << name;
    }
}

}  // namespace
}  // namespace qm::imaging
