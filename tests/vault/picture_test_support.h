#pragma once

// Small helpers shared by the picture tests: the scratch folder, files in and
// out, pictures made with ImageMagick, and a JPEG size reader that does not
// go through the code under test.

#include <gtest/gtest.h>

#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

namespace fs = std::filesystem;

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string Quote(const std::string& s) {
    return "'" + s + "'";
}

// A picture of width x height written by ImageMagick; the format follows the
// file's extension. A gradient, so that it compresses like a photograph.
inline void MakePicture(const std::string& path, int width, int height) {
    fs::create_directories(fs::path(path).parent_path());
    const std::string cmd = "convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                            " gradient:navy-orange " + Quote(path) + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

// The width and height in a JPEG's frame header, read straight from its
// markers.
inline std::optional<std::pair<int, int>> JpegSize(const std::vector<std::uint8_t>& jpeg) {
    if (jpeg.size() < 4 || jpeg[0] != 0xFF || jpeg[1] != 0xD8) return std::nullopt;
    std::size_t i = 2;
    while (i + 4 <= jpeg.size()) {
        if (jpeg[i] != 0xFF) return std::nullopt;
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t length = (jpeg[i + 2] << 8) | jpeg[i + 3];
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame && i + 9 <= jpeg.size()) {
            const int height = (jpeg[i + 5] << 8) | jpeg[i + 6];
            const int width = (jpeg[i + 7] << 8) | jpeg[i + 8];
            return std::make_pair(width, height);
        }
        i += 2 + length;
    }
    return std::nullopt;
}

// The file names of folder, sorted by name.
inline std::vector<std::string> FileNames(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace qm::test

#include "crypto/container.h"
#include "vault/record.h"

namespace qm::test {

inline constexpr const char* kTestUserKey = "cGljdHVyZSB0ZXN0cw==";

// Writes a pair by hand, as an import would, with any header and picture
// bytes: for records that an import cannot make (damaged, odd names).
inline void WritePair(const std::string& folder, const std::string& stamp, const ImageHeader& header,
                      const std::vector<std::uint8_t>& picture,
                      const std::vector<std::uint8_t>& thumbnail = {}, std::string_view key = kTestUserKey) {
    fs::create_directories(folder);
    Container container(key);
    const auto bytes = EncodeImageHeader(header);
    std::vector<std::uint8_t> plain(bytes.begin(), bytes.end());
    plain.insert(plain.end(), picture.begin(), picture.end());
    MemoryStream record(plain);
    container.EncryptStreamToFile(record, folder + "/" + stamp + ".dat");
    MemoryStream thumb(thumbnail);
    container.EncryptStreamToFile(thumb, folder + "/" + stamp + ".tmb");
}

// The whole plaintext of a container file.
inline std::vector<std::uint8_t> Decrypted(const std::string& path, std::string_view key = kTestUserKey) {
    Container container(key);
    MemoryStream plain;
    container.DecryptFileToStream(path, plain);
    return plain.Bytes();
}

inline ImageHeader DecryptedHeader(const std::string& recordPath) {
    const auto plain = Decrypted(recordPath);
    return DecodeImageHeader(plain.data(), std::min(plain.size(), kImageHeaderSize));
}

}  // namespace qm::test
