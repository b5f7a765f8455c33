#include "vault/record.h"

#include <algorithm>
#include <cstring>

#include "crypto/byte_order.h"

namespace qm {

namespace {

constexpr std::size_t kMaxSourcePath = kSourcePathField - 1;  // room for the zero
constexpr const char* kCutMark = "...";

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The longest prefix of text of at most limit bytes that ends on a UTF-8
// character boundary. Bytes that are not UTF-8 may be cut anywhere: the
// search goes back at most three bytes, the longest continuation.
std::string_view Utf8Prefix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t cut = limit;
    for (std::size_t back = 0; back < 3 && cut > 0 && IsContinuationByte(text[cut]); ++back) --cut;
    if (IsContinuationByte(text[cut])) cut = limit;
    return text.substr(0, cut);
}

// The shortest suffix of at most limit bytes that starts on a boundary.
std::string_view Utf8Suffix(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t start = text.size() - limit;
    std::size_t first = start;
    for (std::size_t ahead = 0; ahead < 3 && start < text.size() && IsContinuationByte(text[start]); ++ahead)
        ++start;
    if (start < text.size() && IsContinuationByte(text[start])) start = first;
    return text.substr(start);
}

// Where the file-name part of a source path starts.
std::size_t FileNameStart(std::string_view path) {
    std::size_t slash = path.rfind('/');
    if (slash != std::string_view::npos) return slash + 1;
    // No "/" at all: a path recorded on Windows, such as "C:\Pictures\a.jpg".
    std::size_t windows = path.find_last_of("\\:");
    return windows == std::string_view::npos ? 0 : windows + 1;
}

}  // namespace

std::string ShortenSourcePath(std::string_view path) {
    if (path.size() <= kMaxSourcePath) return std::string(path);
    const std::size_t nameStart = FileNameStart(path);
    const std::string_view name = path.substr(nameStart);
    const std::size_t markSize = std::strlen(kCutMark) + 1;  // "..." and the separator
    if (nameStart == 0 || name.size() + markSize >= kMaxSourcePath) {
        // The file name alone hardly fits: keep its end, where its extension is.
        return std::string(Utf8Suffix(name, kMaxSourcePath));
    }
    // folder part cut short + "..." + the separator + the whole file name
    const char separator = path[nameStart - 1];
    const std::string_view folder = path.substr(0, nameStart - 1);
    std::string shortened(Utf8Prefix(folder, kMaxSourcePath - name.size() - markSize));
    shortened += kCutMark;
    shortened += separator;
    shortened += name;
    return shortened;
}

std::array<std::uint8_t, kImageHeaderSize> EncodeImageHeader(const ImageHeader& header) {
    std::array<std::uint8_t, kImageHeaderSize> bytes{};
    const std::string path = ShortenSourcePath(header.sourcePath);
    std::memcpy(bytes.data(), path.data(), path.size());  // the zero is already there
    StoreLittle<std::uint32_t>(bytes.data() + 264, header.sourceSize);
    StoreLittle<std::uint32_t>(bytes.data() + 268, header.pictureWidth);
    StoreLittle<std::uint32_t>(bytes.data() + 272, header.pictureHeight);
    return bytes;
}

ImageHeader DecodeImageHeader(const std::uint8_t* data, std::size_t size) {
    std::array<std::uint8_t, kImageHeaderSize> bytes{};
    if (data != nullptr) std::memcpy(bytes.data(), data, std::min(size, kImageHeaderSize));
    ImageHeader header;
    const auto* field = reinterpret_cast<const char*>(bytes.data());
    header.sourcePath.assign(field, strnlen(field, kSourcePathField));
    header.sourceSize = LoadLittle<std::uint32_t>(bytes.data() + 264);
    header.pictureWidth = LoadLittle<std::uint32_t>(bytes.data() + 268);
    header.pictureHeight = LoadLittle<std::uint32_t>(bytes.data() + 272);
    return header;
}

std::string StampText(std::int64_t t, std::int64_t i) {
    // Two's complement wrap-around, without the undefined signed overflow.
    const auto sum = static_cast<std::uint64_t>(t) + static_cast<std::uint64_t>(i);
    return std::to_string(static_cast<std::int64_t>(sum));
}

std::string ReplaceExtension(std::string_view path, std::string_view ext) {
    std::size_t slash = path.rfind('/');
    std::size_t dot = path.rfind('.');
    if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
        path = path.substr(0, dot);
    }
    std::string result(path);
    result += ext;
    return result;
}

std::string SourceFileName(std::string_view sourcePath) {
    return std::string(sourcePath.substr(FileNameStart(sourcePath)));
}

}  // namespace qm
