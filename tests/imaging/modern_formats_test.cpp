// The formats of today's cameras and phones (HEIC, AVIF, WebP, JPEG XL):
// pictures written by libvips while the test runs import with their
// dimensions and a thumbnail, and decode for the viewer, whatever their
// names say.

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include <memory>
#include <stdexcept>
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
    qm::test::TempDir folder;
    for (const ModernCase& c : kModernFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testing::MakePicture(64, 48, Pattern::Halves, c.suffix);
        // The content decides, not the name.
        for (const std::string& name :
             {c.name, std::string("mislabelled.jpg"), std::string("no-extension")}) {
            SCOPED_TRACE(name);
            testing::WriteBytes(folder / name, bytes);
            const Thumbnail thumbnail = MakeThumbnail(folder / name);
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
    qm::test::TempDir folder;
    for (const ModernCase& c : kModernFormats) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> bytes = testing::MakePicture(800, 600, Pattern::Halves, c.suffix);
        testing::WriteBytes(folder / c.name, bytes);
        const Thumbnail thumbnail = MakeThumbnail(folder / c.name);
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
    qm::test::TempDir folder;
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
        const Thumbnail thumbnail = MakeThumbnail(folder / name);
        EXPECT_EQ(thumbnail.pictureWidth, 0u) << name;
        EXPECT_EQ(thumbnail.pictureHeight, 0u) << name;
        EXPECT_TRUE(thumbnail.jpeg.empty()) << name;
        EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size(), name, 800, 600).ok()) << name;
    }
}

// A HEIC file written with libheif itself, for what libvips cannot write: a
// width x height picture of red and blue halves with an embedded thumbnail
// that is green all over, thumbnailWidth x thumbnailHeight scaled to fit
// thumbnailBox (nothing embedded when thumbnailBox is 0).
void WriteHeicWithThumbnail(const std::string& path, int width, int height, int thumbnailWidth,
                            int thumbnailHeight, int thumbnailBox) {
    const auto check = [](heif_error error) {
        if (error.code != heif_error_Ok) throw std::runtime_error(error.message);
    };
    const auto makeImage = [&](int w, int h, bool halves) {
        heif_image* image = nullptr;
        check(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image));
        check(heif_image_add_plane(image, heif_channel_interleaved, w, h, 8));
        int stride = 0;
        std::uint8_t* rows = heif_image_get_plane(image, heif_channel_interleaved, &stride);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::uint8_t* pixel = rows + y * stride + x * 3;
                const bool left = x < w / 2;
                pixel[0] = halves && left ? 255 : 0;
                pixel[1] = halves ? 0 : 255;
                pixel[2] = halves && !left ? 255 : 0;
            }
        }
        return std::unique_ptr<heif_image, void (*)(const heif_image*)>(image, heif_image_release);
    };
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    heif_encoder* rawEncoder = nullptr;
    check(heif_context_get_encoder_for_format(context.get(), heif_compression_HEVC, &rawEncoder));
    std::unique_ptr<heif_encoder, void (*)(heif_encoder*)> encoder(rawEncoder, heif_encoder_release);
    check(heif_encoder_set_lossy_quality(encoder.get(), 90));

    const auto picture = makeImage(width, height, true);
    heif_image_handle* handle = nullptr;
    check(heif_context_encode_image(context.get(), picture.get(), encoder.get(), nullptr, &handle));
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> master(handle,
                                                                                  heif_image_handle_release);
    if (thumbnailBox > 0) {
        const auto thumbnail = makeImage(thumbnailWidth, thumbnailHeight, false);
        heif_image_handle* thumbnailHandle = nullptr;
        check(heif_context_encode_thumbnail(context.get(), thumbnail.get(), master.get(), encoder.get(),
                                            nullptr, thumbnailBox, &thumbnailHandle));
        if (thumbnailHandle == nullptr) throw std::runtime_error("no thumbnail was embedded");
        heif_image_handle_release(thumbnailHandle);
    }
    check(heif_context_write_to_file(context.get(), path.c_str()));
}

// Phones embed a small picture in each HEIC file; decoding it instead of the
// whole photo makes the import's thumbnail many times faster. It stands in
// only when it is at least twice the thumbnail's size and of the picture's
// shape (its content is told apart here by its colour), and never for the
// viewer.
TEST(ModernFormat, AHeicFilesOwnThumbnailStandsInOnlyWhenItFits) {
    qm::test::TempDir folder;
    const struct {
        std::string name;
        int thumbnailWidth, thumbnailHeight, thumbnailBox;
        bool embeddedUsed;
    } cases[] = {
        {"phone.heic", 640, 480, 320, true},          // 320 x 240 for a 133 x 100 thumbnail
        {"small-thumb.heic", 640, 480, 160, false},   // 160 x 120: less than twice 133 x 100
        {"square-thumb.heic", 480, 480, 240, false},  // 240 x 240: not the picture's shape
        {"no-thumb.heic", 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = folder / c.name;
        WriteHeicWithThumbnail(path, 640, 480, c.thumbnailWidth, c.thumbnailHeight, c.thumbnailBox);
        const Thumbnail thumbnail = MakeThumbnail(path);
        EXPECT_EQ(thumbnail.pictureWidth, 640u);
        EXPECT_EQ(thumbnail.pictureHeight, 480u);
        const auto jpeg = testing::DecodeJpeg(thumbnail.jpeg);
        ASSERT_TRUE(jpeg.ok);
        EXPECT_EQ(jpeg.width, 133);
        EXPECT_EQ(jpeg.height, 100);
        const std::size_t middle =
            (static_cast<std::size_t>(jpeg.height / 2) * jpeg.width + jpeg.width / 4) * 3;
        const char* seen = ToneName(ToneOf(jpeg.rgb[middle], jpeg.rgb[middle + 1], jpeg.rgb[middle + 2]));
        EXPECT_STREQ(seen, c.embeddedUsed ? "green" : "red");

        const auto bytes = testing::ReadBytes(path);
        const DecodedPicture picture = DecodePicture(bytes.data(), bytes.size(), c.name, 320, 320);
        ASSERT_TRUE(picture.ok());
        EXPECT_EQ(picture.pixelWidth, 320u);
        EXPECT_EQ(picture.pixelHeight, 240u);
        const std::size_t at = (static_cast<std::size_t>(120) * 320 + 80) * 4;
        EXPECT_STREQ(ToneName(ToneOf(picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2])),
                     "red");
    }
}

}  // namespace
}  // namespace qm::imaging
