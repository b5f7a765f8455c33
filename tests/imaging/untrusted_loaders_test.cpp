// Only the decoders of the importable formats may ever see a picture's
// bytes: libvips's other loaders are blocked, and ImageMagick is never left
// to choose a coder by guessing from the content.

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <string>
#include <vector>

#include "decoder/decoding.h"
#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

const std::string kSvg =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"30\">"
    "<rect width=\"40\" height=\"30\" fill=\"red\"/></svg>\n";

std::vector<std::uint8_t> Bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// The decoding library as the helper starts it.
TEST(UntrustedLoaders, AreBlockedInLibvips) {
    decoding::Initialize();
    // Present in this libvips, so the refusal below is the block at work.
    ASSERT_NE(vips_type_find("VipsOperation", "svgload_buffer"), 0u);

    VipsImage* image = vips_image_new_from_buffer(kSvg.data(), kSvg.size(), "", nullptr);
    EXPECT_EQ(image, nullptr);
    vips_error_clear();
    if (image) g_object_unref(image);

    const auto jpeg = testing::ReadBytes(testing::FixturePath("sample.jpg"));
    image = vips_image_new_from_buffer(jpeg.data(), jpeg.size(), "", nullptr);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Xsize, 40);
    g_object_unref(image);
}

// A drawing given a name whose format has no signature would be rendered if
// ImageMagick picked its coder from the content.
TEST(UntrustedLoaders, ImageMagickNeverGuessesTheCoder) {
    qm::test::TempDir folder;
    for (const char* name : {"drawing.tga", "drawing.wmf", "drawing.wbmp", "drawing.nef", "drawing.pcx"}) {
        const std::filesystem::path path = folder / name;
        testing::WriteBytes(path, Bytes(kSvg));
        const Thumbnail thumbnail = MakeThumbnail(path.string());
        EXPECT_EQ(thumbnail.pictureWidth, 0u) << name;
        EXPECT_TRUE(thumbnail.jpeg.empty()) << name;
        EXPECT_FALSE(
            DecodePicture(reinterpret_cast<const std::uint8_t*>(kSvg.data()), kSvg.size(), name, 800, 600)
                .ok())
            << name;
    }
}

}  // namespace
}  // namespace qm::imaging
