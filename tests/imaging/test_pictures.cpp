/*
 * Helpers for the imaging tests: they find and read fixture files, build pictures in memory with
 * libvips and zlib, and read JPEG thumbnails back into RGB. Each helper that uses libvips calls
 * StartVips first, which starts the library once per process and throws if that failed. MakeJpeg
 * and MakePicture build their colours from masks of 0 and 255, split at half the width or height,
 * so a test can check each half or quarter by its tone. ToneOf reduces a pixel to a coarse Tone,
 * and ToneName turns it into text so failed comparisons print readable names.
 */
#include "test_pictures.h"

#include <vips/vips.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "imaging/picture.h"

namespace qm::imaging::testing {
namespace {

// libvips in the test itself, for making pictures and reading thumbnails
// back; the code under test decodes in its helpers.
void StartVips() {
    // A static local is set up only once, so a failed start is remembered and every later call
    // throws again without retrying.
    static const bool started = VIPS_INIT("imaging-tests") == 0;
    if (!started) throw std::runtime_error("libvips did not start");
}

}  // namespace

std::filesystem::path FixturePath(const std::string& name) {
    return std::filesystem::path(QM_TEST_DATA_DIR) / "pictures" / name;
}

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // The whole file is read as raw bytes; istreambuf_iterator does not skip whitespace, so binary
    // data comes through unchanged.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A stream that failed to open stays bad through the write, so this one check covers both a
    // failed open and a failed write.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

DecodedJpeg DecodeJpeg(const std::vector<std::uint8_t>& jpeg) {
    DecodedJpeg result;
    if (jpeg.size() < 11) return result;
    // A JFIF file has its APP0 marker right after the start-of-image marker, and after the two
    // length bytes the identifier starts at offset 6, so bytes 6 to 10 must be "JFIF" and a zero.
    result.jfif = jpeg[0] == 0xFF && jpeg[1] == 0xD8 && jpeg[2] == 0xFF && jpeg[3] == 0xE0 &&
                  std::string(jpeg.begin() + 6, jpeg.begin() + 11) == std::string("JFIF\0", 5);
    StartVips();
    VipsImage* image = nullptr;
    // Failing on warnings means a JPEG that decodes only with complaints counts as unreadable.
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
            // ok needs exactly three 8-bit samples per pixel after the sRGB conversion; a 160 by
            // 120 thumbnail must give 57600 bytes.
            result.ok = result.rgb.size() == static_cast<std::size_t>(result.width) * result.height * 3;
        }
        g_object_unref(rgb);
    }
    // Errors from a failed conversion are cleared so they do not show up in a later exception
    // message.
    vips_error_clear();
    g_object_unref(image);
    return result;
}

// The JPEG is red where x is below width / 2 and blue elsewhere; at 4000 wide, columns 0 to 1999
// are red and 2000 to 3999 are blue.
std::vector<std::uint8_t> MakeJpeg(int width, int height) {
    StartVips();
    VipsImage* xyz = nullptr;
    VipsImage* x = nullptr;
    VipsImage* left = nullptr;
    VipsImage* right = nullptr;
    VipsImage* green = nullptr;
    VipsImage* rgb = nullptr;
    VipsImage* tagged = nullptr;
    void* buffer = nullptr;
    std::size_t length = 0;
    // Red where x is in the left half, blue in the right; black is 8-bit.
    bool ok = vips_xyz(&xyz, width, height, nullptr) == 0 && vips_extract_band(xyz, &x, 0, nullptr) == 0 &&
              vips_relational_const1(x, &left, VIPS_OPERATION_RELATIONAL_LESS, width / 2, nullptr) == 0 &&
              vips_invert(left, &right, nullptr) == 0 && vips_black(&green, width, height, nullptr) == 0;
    if (ok) {
        VipsImage* bands[3] = {left, green, right};
        ok = vips_bandjoin(bands, &rgb, 3, nullptr) == 0 &&
             vips_copy(rgb, &tagged, "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) == 0 &&
             vips_jpegsave_buffer(tagged, &buffer, &length, "Q", 85, nullptr) == 0;
    }
    // Every image made so far is released, even when a step failed midway; the ones never made are
    // still null and are skipped.
    for (VipsImage* image : {xyz, x, left, right, green, rgb, tagged})
        if (image) g_object_unref(image);
    if (!ok) throw std::runtime_error(std::string("cannot make a JPEG: ") + vips_error_buffer());
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> jpeg(bytes, bytes + length);
    g_free(buffer);
    return jpeg;
}

std::vector<std::uint8_t> MakePicture(int width, int height, Pattern pattern, const std::string& suffix,
                                      int orientation) {
    StartVips();
    // JPEG XL's writer is one that the program blocks with the other
    // untrusted operations; the tests need it to make their pictures.
    vips_operation_block_set("VipsForeignSaveJxl", FALSE);
    // Images stored in the local array belong to context, so unreffing context below releases all
    // of them on both success and failure.
    VipsImage* context = vips_image_new();
    VipsImage** t = reinterpret_cast<VipsImage**>(vips_object_local_array(VIPS_OBJECT(context), 12));
    // Masks of 0 and 255: left (x in the left half) and top (y in the top half).
    bool ok = vips_xyz(&t[0], width, height, nullptr) == 0 &&
              vips_extract_band(t[0], &t[1], 0, nullptr) == 0 &&
              vips_extract_band(t[0], &t[2], 1, nullptr) == 0 &&
              vips_relational_const1(t[1], &t[3], VIPS_OPERATION_RELATIONAL_LESS, width / 2, nullptr) == 0 &&
              vips_relational_const1(t[2], &t[4], VIPS_OPERATION_RELATIONAL_LESS, height / 2, nullptr) == 0 &&
              vips_invert(t[3], &t[5], nullptr) == 0 && vips_invert(t[4], &t[6], nullptr) == 0;
    if (ok && pattern == Pattern::Halves) {
        ok = vips_black(&t[7], width, height, nullptr) == 0;  // one band of 8-bit zeros
        VipsImage* bands[3] = {t[3], t[7], t[5]};
        ok = ok && vips_bandjoin(bands, &t[9], 3, nullptr) == 0;
    } else if (ok) {
        // Red where top and left agree (top-left red, bottom-right white),
        // green on the right, blue at the bottom.
        ok = vips_relational(t[4], t[3], &t[7], VIPS_OPERATION_RELATIONAL_EQUAL, nullptr) == 0;
        VipsImage* bands[3] = {t[7], t[5], t[6]};
        ok = ok && vips_bandjoin(bands, &t[9], 3, nullptr) == 0;
    }
    ok = ok && vips_copy(t[9], &t[10], "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) == 0;
    // The orientation is stored only when it is nonzero, as metadata that the chosen saver may
    // write out.
    if (ok && orientation != 0) vips_image_set_int(t[10], VIPS_META_ORIENTATION, orientation);
    void* buffer = nullptr;
    std::size_t length = 0;
    // The suffix, such as ".jpg", picks the libvips saver.
    ok = ok && vips_image_write_to_buffer(t[10], suffix.c_str(), &buffer, &length, nullptr) == 0;
    g_object_unref(context);
    if (!ok) throw std::runtime_error("cannot make a " + suffix + " picture: " + vips_error_buffer());
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    std::vector<std::uint8_t> picture(bytes, bytes + length);
    g_free(buffer);
    return picture;
}

// Adds an APP1 Exif segment right after the start-of-image marker. The payload is 32 bytes, so the
// length field, which counts its own two bytes, is 34 (0x00 0x22). The directory offset 8 points
// right after the TIFF header.
std::vector<std::uint8_t> WithExifOrientation(const std::vector<std::uint8_t>& jpeg, int orientation) {
    // "Exif", two zeros, then a little-endian TIFF header and one directory
    // with one entry: tag 0x0112 (orientation), type SHORT, one value.
    const std::uint8_t exif[] = {
        'E',  'x',  'i', 'f', 0, 0,                                                         //
        'I',  'I',  42,  0,   8, 0, 0, 0,                                                   // TIFF header
        1,    0,                                                                            // one entry
        0x12, 0x01, 3,   0,   1, 0, 0, 0, static_cast<std::uint8_t>(orientation), 0, 0, 0,  //
        0,    0,    0,   0,  // no next directory
    };
    const std::size_t length = sizeof exif + 2;
    // The first two bytes are taken to be the start-of-image marker.
    std::vector<std::uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
    out.insert(out.end(),
               {0xFF, 0xE1, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)});
    out.insert(out.end(), std::begin(exif), std::end(exif));
    out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
    return out;
}

namespace {

// PNG stores lengths, sizes and CRCs most significant byte first.
void AppendBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void AppendChunk(std::vector<std::uint8_t>& png, const char* type, const std::vector<std::uint8_t>& data) {
    AppendBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    // The PNG CRC covers the chunk type and data but not the length.
    const uLong crc = crc32(0, png.data() + typeAt, static_cast<uInt>(4 + data.size()));
    AppendBigEndian(png, static_cast<std::uint32_t>(crc));
}

}  // namespace

std::vector<std::uint8_t> MakeBlackPng(std::uint32_t width, std::uint32_t height, int colourType,
                                       int bitDepth) {
    // Colour type 2 is truecolour with three samples; any other type is written with one sample
    // per pixel.
    const int channels = colourType == 2 ? 3 : 1;
    // There is one filter byte per row, then the samples rounded up to whole bytes: width 10 in
    // grey at 1 bit gives 1 + 2 = 3 bytes, and in 8-bit truecolour gives 31.
    const std::size_t rowBytes = 1 + (static_cast<std::size_t>(width) * channels * bitDepth + 7) / 8;
    const std::vector<std::uint8_t> row(rowBytes, 0);  // filter "none", then zero samples

    z_stream z{};
    if (deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit failed");
    std::vector<std::uint8_t> compressed;
    std::vector<std::uint8_t> chunk(1 << 16);
    for (std::uint32_t y = 0; y < height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = static_cast<uInt>(row.size());
        // Only the last row finishes the stream; with height 0 the loop never runs and IDAT is
        // left empty.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            deflate(&z, flush);
            compressed.insert(compressed.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (z.avail_out == 0 || (flush == Z_FINISH && z.avail_in > 0));
    }
    deflateEnd(&z);

    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    AppendBigEndian(header, width);
    AppendBigEndian(header, height);
    header.insert(header.end(),
                  {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
    AppendChunk(png, "IHDR", header);
    AppendChunk(png, "IDAT", compressed);
    AppendChunk(png, "IEND", {});
    return png;
}

Tone ToneOf(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // A channel that stands well clear of the other two names the colour;
    // CMYK pictures come back somewhat darker through a real CMYK profile.
    const auto dominant = [](int channel, int other1, int other2) {
        // For example, (200, 30, 40) is red because 200 is at least 110 and 200 - 40 = 160 is at
        // least 70, while (180, 120, 120) misses by 60 and falls through.
        return channel >= 110 && channel - std::max(other1, other2) >= 70;
    };
    if (dominant(r, g, b)) return Tone::Red;
    if (dominant(g, r, b)) return Tone::Green;
    if (dominant(b, r, g)) return Tone::Blue;
    // Dominance is tested first, so white and black only apply to pixels with no strong channel.
    if (r >= 235 && g >= 235 && b >= 235) return Tone::White;
    if (r <= 20 && g <= 20 && b <= 20) return Tone::Black;
    const int spread = std::max({r, g, b}) - std::min({r, g, b});
    // Near-equal channels count as grey, and red alone stands for their brightness: (200, 195,
    // 190) is light grey, and (180, 120, 120) with spread 60 is Other.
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
    // Reached only for a value outside the listed enumerators.
    return "?";
}

}  // namespace qm::imaging::testing
