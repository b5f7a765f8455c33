// Files that are not pictures, damaged pictures and pictures too large to
// decode: each imports as 0 x 0 with an empty thumbnail, and nothing breaks.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

using testing::FixturePath;
using testing::ReadBytes;
using testing::WriteBytes;

std::vector<std::uint8_t> Text(const std::string& text) {
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> Cut(std::vector<std::uint8_t> bytes, std::size_t keep) {
    bytes.resize(keep);
    return bytes;
}

void ExpectUndecodable(const Thumbnail& thumbnail, const std::string& what) {
    EXPECT_EQ(thumbnail.pictureWidth, 0u) << what;
    EXPECT_EQ(thumbnail.pictureHeight, 0u) << what;
    EXPECT_TRUE(thumbnail.jpeg.empty()) << what;
}

TEST(BadPicture, ImportsAsZeroByZeroWithoutAThumbnail) {
    const std::vector<std::uint8_t> jpeg = testing::MakeJpeg(400, 300);
    const std::vector<std::uint8_t> png = ReadBytes(FixturePath("sample.png"));
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"note.jpg", Text("Shopping list: milk, bread, film for the camera.\n")},
        {"empty.jpg", {}},
        {"empty.wbmp", {}},
        {"truncated.jpg", Cut(jpeg, jpeg.size() * 2 / 3)},  // cut in the middle of the scan
        {"header-only.jpg", Cut(jpeg, 200)},                // cut before the scan
        {"truncated.png", Cut(png, png.size() / 2)},        // image data cut short
        {"text.nef", Text("not a camera raw file, whatever its name says\n")},
        {"zeros.cr2", std::vector<std::uint8_t>(4096, 0)},
        {"text.tga", Text("TGA has no signature; this is still not a picture.\n")},
        {"text.wbmp", Text("neither is this\n")},
        {"text.wmf", Text("nor this\n")},
        {"text.pcx", Text("\x0A\x05\x01\x08 looks like PCX for four bytes")},
        {"text.bmp", Text("BM but nothing after it")},
        {"text.psd", Text("8BPS\x00\x01 and then nothing")},
        {"text.ppm", Text("P6\nnot a header\n")},
        {"noise.gif", Text("GIF89a")},
    };
    qm::test::TempDir folder;
    for (const auto& c : cases) {
        const std::filesystem::path path = folder / c.name;
        WriteBytes(path, c.bytes);
        ExpectUndecodable(MakeThumbnail(path.string()), c.name);
    }
}

TEST(BadPicture, APathThatIsNoReadableFileGivesZeroByZero) {
    qm::test::TempDir folder;
    ExpectUndecodable(MakeThumbnail(folder / "missing.jpg"), "a missing file");
    std::filesystem::create_directory(folder / "folder.jpg");
    ExpectUndecodable(MakeThumbnail(folder / "folder.jpg"), "a folder");
    ExpectUndecodable(MakeThumbnail(""), "an empty path");
}

// Pictures whose headers declare more than kMaxPixels are refused from the
// header. These are otherwise valid files, tiny on disk but hundreds of
// megapixels when decoded.
TEST(OversizedPicture, IsRefusedFromItsHeader) {
    qm::test::TempDir folder;
    // 17321 x 17321 is 300,017,041 pixels: just over the limit. One bit a
    // pixel compresses the PNG to some kilobytes.
    const std::filesystem::path overPng = folder / "over.png";
    WriteBytes(overPng, testing::MakeBlackPng(17321, 17321, 0, 1));
    ExpectUndecodable(MakeThumbnail(overPng.string()), "a PNG of 17321 x 17321");

    // Headers alone, for the formats that are decoded whole at once.
    const auto le16 = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8)};
    };
    const auto le32 = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                                         std::uint8_t(v >> 24)};
    };
    const auto join = [](std::initializer_list<std::vector<std::uint8_t>> parts) {
        std::vector<std::uint8_t> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    const std::vector<std::uint8_t> zeros(64, 0);
    const struct {
        std::string name;
        std::vector<std::uint8_t> bytes;
    } headers[] = {
        {"huge.bmp", join({Text("BM"), le32(54 + 64), le32(0), le32(54), le32(40), le32(20000), le32(20000),
                           le16(1), le16(24), le32(0), le32(0), le32(0), le32(0), le32(0), le32(0), zeros})},
        {"huge.tga", join({{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}, le16(65535), le16(65535), {24, 0}, zeros})},
        {"huge.pcx", join({{0x0A, 5, 1, 8}, le16(0), le16(0), le16(19999), le16(19999), zeros})},
        {"huge.psd", join({Text("8BPS"),
                           {0, 1, 0, 0, 0, 0, 0, 0, 0, 3},
                           {0, 0, 0x75, 0x30},
                           {0, 0, 0x75, 0x30},
                           {0, 8, 0, 3},
                           zeros})},
        {"huge.wbmp", join({{0, 0, 0x81, 0x9C, 0x20, 0x81, 0x9C, 0x20}, zeros})},  // 20000 x 20000
        {"huge.ppm", join({Text("P6\n20000 20000\n255\n"), zeros})},
    };
    for (const auto& c : headers) {
        const std::filesystem::path path = folder / c.name;
        WriteBytes(path, c.bytes);
        ExpectUndecodable(MakeThumbnail(path.string()), c.name);
    }
}

// The same kind of file at exactly the limit decodes in full.
TEST(OversizedPicture, OneJustWithinTheLimitImports) {
    qm::test::TempDir folder;
    const std::filesystem::path path = folder / "within.png";
    WriteBytes(path, testing::MakeBlackPng(30000, 10000, 0, 1));  // exactly 300,000,000 pixels
    const Thumbnail thumbnail = MakeThumbnail(path.string());
    EXPECT_EQ(thumbnail.pictureWidth, 30000u);
    EXPECT_EQ(thumbnail.pictureHeight, 10000u);
    const auto decoded = testing::DecodeJpeg(thumbnail.jpeg);
    EXPECT_EQ(decoded.width, 303);  // 100 x 33, then 10000 div 33
    EXPECT_EQ(decoded.height, 100);
}

}  // namespace
}  // namespace qm::imaging
