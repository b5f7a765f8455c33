#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::size_t kImageHeaderSize = 276;
inline constexpr std::size_t kSourcePathField = 261;   // bytes at offset 0
inline constexpr std::size_t kRecordPrefixSize = 308;  // what the listing reads
inline constexpr const char* kRecordExt = ".dat";
// The largest thumbnail file taken for one: a thumbnail is a JPEG 100 pixels
// high (at most 10000 wide), far below this; anything larger is damage.
inline constexpr std::size_t kMaxThumbnailFileSize = 16u << 20;
inline constexpr const char* kThumbnailExt = ".tmb";

// The record header, 276 bytes little-endian:
// 0 SourcePath[261] (zero-terminated), 264 SourceSize, 268 PictureWidth,
// 272 PictureHeight.
struct ImageHeader {
    std::string sourcePath;
    std::uint32_t sourceSize = 0;  // low 32 bits of the file's size
    std::uint32_t pictureWidth = 0;
    std::uint32_t pictureHeight = 0;
};

// What the header stores of a source path: the path itself when it has at
// most 260 bytes. A longer one keeps its whole file name (export names the
// file after it) behind the start of its folder part, cut on a UTF-8
// character boundary and marked "...": "/home/ann/Pic.../photo.jpg". A file
// name that leaves no room for that is kept alone, or its last 260 bytes
// (from a character boundary) when even it is longer.
std::string ShortenSourcePath(std::string_view path);

// Writes the header; SourcePath as ShortenSourcePath gives it, so it never
// runs past its field.
std::array<std::uint8_t, kImageHeaderSize> EncodeImageHeader(const ImageHeader& header);
// Reads a header from the first size bytes of data (missing bytes count as 0).
ImageHeader DecodeImageHeader(const std::uint8_t* data, std::size_t size);

// The decimal text of T + i (64-bit two's complement).
std::string StampText(std::int64_t t, std::int64_t i);

// path with its extension (from the last "." after the last "/") replaced by
// ext; a path without an extension gets ext appended.
std::string ReplaceExtension(std::string_view path, std::string_view ext);

// The file-name part of a source path: what follows its last "/", or its last
// "\" or ":" when it is a Windows path (one recorded on Windows, which has
// no "/" at all).
std::string SourceFileName(std::string_view sourcePath);

// What a grid item carries: its thumbnail file path and the record's source
// path, kept as two fields since a Linux path may hold "|".
struct ItemTag {
    std::string thumbnailPath;
    std::string sourcePath;

    std::string RecordPath() const { return ReplaceExtension(thumbnailPath, kRecordExt); }
    std::string ExportName() const { return SourceFileName(sourcePath); }
    // thumbnail path + "|" + source path, for display and logs.
    std::string Text() const { return thumbnailPath + "|" + sourcePath; }
};

}  // namespace qm
