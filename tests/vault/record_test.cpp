/*
 * Checks the record format helpers. An image header encodes to a fixed 276-byte block and decodes
 * back. A source path too long for its field is shortened so it keeps its start and its whole file
 * name. The small text helpers behind a record (stamp text, extension swap, file name of a source
 * path, item tag) give the expected strings. Two local helpers build long inputs and check that a
 * shortened path still holds only whole UTF-8 characters.
 */
#include "vault/record.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qm {
namespace {

// True when text is well-formed UTF-8 (no cut sequence).
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives how many continuation bytes follow: 0xC3 gives 1 and 0xE2 gives 2. A
        // stray continuation byte such as 0x82, or any byte from 0xF8 up, falls to 4 and is
        // rejected.
        std::size_t extra = c < 0x80             ? 0
                            : (c & 0xE0) == 0xC0 ? 1
                            : (c & 0xF0) == 0xE0 ? 2
                            : (c & 0xF8) == 0xF0 ? 3
                                                 : 4;
        // The last byte of the sequence must lie before the end, so a character cut off by the end
        // of the text is rejected.
        if (extra == 4 || i + extra >= text.size()) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += extra + 1;
    }
    return true;
}

std::string Repeat(std::string_view piece, std::size_t times) {
    std::string s;
    for (std::size_t i = 0; i < times; ++i) s += piece;
    return s;
}

TEST(ImageHeader, BytesAtTheirOffsets) {
    ImageHeader header;
    header.sourcePath = "/home/ann/a.jpg";
    header.sourceSize = 0x01020304;
    header.pictureWidth = 3000;
    header.pictureHeight = 2000;
    auto bytes = EncodeImageHeader(header);
    ASSERT_EQ(bytes.size(), 276u);

    std::array<std::uint8_t, 276> expected{};
    std::memcpy(expected.data(), "/home/ann/a.jpg", 15);
    // sourceSize, pictureWidth and pictureHeight follow at offset 264, each as four bytes with the
    // low byte first. Every other byte, including the rest of the path field, must stay zero.
    const std::uint8_t numbers[] = {0x04, 0x03, 0x02, 0x01, 0xB8, 0x0B, 0x00, 0x00, 0xD0, 0x07, 0x00, 0x00};
    std::memcpy(expected.data() + 264, numbers, sizeof numbers);
    EXPECT_EQ(bytes, expected);
}

TEST(ImageHeader, RoundTripsAtTheEdgesOfItsFields) {
    struct Case {
        std::size_t nameBytes;
        std::uint32_t width;
        std::uint32_t height;
    };
    // Path lengths of 0, 1, 259 and 260 bytes cover the empty field and the longest path that
    // still leaves room for the terminating zero. The sizes sit on both sides of the 32-bit sign
    // bit.
    const Case cases[] = {
        {0, 0, 0},
        {1, 1, 1},
        {259, 3000, 2000},
        {260, 2147483648u, 2147483647u},
        {260, 0xFFFFFFFFu, 0x80000001u},
    };
    for (const Case& c : cases) {
        ImageHeader header;
        // Builds a path of exactly nameBytes bytes, "/" plus nameBytes - 1 letters; for zero this
        // gives "/", which the next line clears.
        header.sourcePath = "/" + std::string(c.nameBytes > 0 ? c.nameBytes - 1 : 0, 'p');
        if (c.nameBytes == 0) header.sourcePath.clear();
        header.sourceSize = 123456789;
        header.pictureWidth = c.width;
        header.pictureHeight = c.height;
        auto bytes = EncodeImageHeader(header);
        EXPECT_EQ(bytes[c.nameBytes], 0) << c.nameBytes;  // the terminating zero
        ImageHeader back = DecodeImageHeader(bytes.data(), bytes.size());
        EXPECT_EQ(back.sourcePath, header.sourcePath);
        EXPECT_EQ(back.sourceSize, 123456789u);
        EXPECT_EQ(back.pictureWidth, c.width);
        EXPECT_EQ(back.pictureHeight, c.height);
    }
}

TEST(ImageHeader, FieldWithoutAZeroGivesAll261Bytes) {
    std::array<std::uint8_t, 276> bytes{};
    std::memset(bytes.data(), 'x', 264);  // the three padding bytes too
    ImageHeader header = DecodeImageHeader(bytes.data(), bytes.size());
    // With no zero anywhere in bytes 0 to 263, the decoder stops after 261 bytes, so the three
    // bytes after the path field are never read as path.
    EXPECT_EQ(header.sourcePath, std::string(261, 'x'));
}

TEST(ImageHeader, MissingBytesReadAsZero) {
    ImageHeader full;
    full.sourcePath = "/p/a.jpg";
    full.pictureWidth = 0x12345678;
    full.pictureHeight = 480;
    auto bytes = EncodeImageHeader(full);
    ImageHeader part = DecodeImageHeader(bytes.data(), 270);  // ends inside PictureWidth
    EXPECT_EQ(part.sourcePath, "/p/a.jpg");
    // Only bytes 268 and 269, the two low bytes of the width, were given, so 0x12345678 reads as
    // 0x5678 and the missing height reads as zero.
    EXPECT_EQ(part.pictureWidth, 0x5678u);
    EXPECT_EQ(part.pictureHeight, 0u);
    EXPECT_EQ(DecodeImageHeader(nullptr, 0).sourcePath, "");
}

TEST(ImageHeader, LongPathKeepsItsWholeFileName) {
    const std::string name = "holiday photo.jpg";
    const std::string path = "/home/ann/" + Repeat("Pictures/", 40) + name;  // 387 bytes
    ImageHeader header;
    header.sourcePath = path;
    auto bytes = EncodeImageHeader(header);
    ImageHeader back = DecodeImageHeader(bytes.data(), bytes.size());
    EXPECT_LE(back.sourcePath.size(), 260u);
    EXPECT_EQ(SourceFileName(back.sourcePath), name);
    EXPECT_EQ(back.sourcePath.substr(0, 20), path.substr(0, 20));
    // The 387-byte path loses its middle: the first 20 bytes stay, then ".../" and the full file
    // name follow, all within 260 bytes and followed by the zero.
    EXPECT_NE(back.sourcePath.find(".../" + name), std::string::npos) << back.sourcePath;
    EXPECT_EQ(bytes[back.sourcePath.size()], 0);
}

TEST(ImageHeader, ShortenedPathIsCutOnCharacterBoundaries) {
    // Three-byte characters, shifted by 0..3 ASCII bytes so every cut position is met.
    for (std::size_t shift = 0; shift < 4; ++shift) {
        const std::string name = "\xE2\x82\xAC-bill.png";
        // Each path is 1 + shift + 360 + 1 + 12 bytes, so the 260-byte limit falls at a different
        // place inside a three-byte character for each shift.
        const std::string path = "/" + std::string(shift, 'a') + Repeat("\xE2\x82\xAC", 120) + "/" + name;
        std::string shortened = ShortenSourcePath(path);
        EXPECT_LE(shortened.size(), 260u) << shift;
        EXPECT_GE(shortened.size(), 257u) << shift;  // at most two bytes given up
        EXPECT_TRUE(IsUtf8(shortened)) << shift;
        EXPECT_EQ(SourceFileName(shortened), name) << shift;
    }
}

TEST(ImageHeader, OverlongFileNameKeepsItsEnd) {
    // Such a name cannot come from a Linux file system (255 bytes at most),
    // but a header must never run past its field whatever it is given.
    const std::string name = Repeat("\xC3\xA9", 200) + ".jpg";  // 404 bytes
    std::string shortened = ShortenSourcePath("/pics/" + name);
    EXPECT_LE(shortened.size(), 260u);
    // The name is cut from the front by whole two-byte characters, which leaves 259 or 260 bytes.
    EXPECT_GE(shortened.size(), 259u);
    EXPECT_TRUE(IsUtf8(shortened));
    EXPECT_TRUE(shortened.ends_with("\xC3\xA9.jpg"));

    // A name that fits but leaves no room for the folder part stays alone.
    const std::string fits = std::string(257, 'n');
    // The 257-byte name plus "/some/folder/" makes 270 bytes, so the result is the bare name with
    // no folder part.
    EXPECT_EQ(ShortenSourcePath("/some/folder/" + fits), fits);
    // Paths that fit are kept as they are.
    EXPECT_EQ(ShortenSourcePath("/p/" + std::string(257, 'x')), "/p/" + std::string(257, 'x'));
}

TEST(Stamp, DecimalTextOfTPlusI) {
    EXPECT_EQ(StampText(133500000000000000, 0), "133500000000000000");
    EXPECT_EQ(StampText(133500000000000000, 2), "133500000000000002");
    EXPECT_EQ(StampText(0, 0), "0");
    EXPECT_EQ(StampText(-5, 2), "-3");
    EXPECT_EQ(StampText(INT64_MAX, 1), "-9223372036854775808");  // 64-bit wrap-around
}

TEST(PairingRule, ReplacesTheExtensionOfTheLastName) {
    struct Case {
        std::string path, ext, expected;
    };
    // Only what follows the last dot of the last path element is swapped. A dot in a folder name
    // is ignored, a name without a dot gets the extension appended, and a name that is only ".tmb"
    // becomes ".dat".
    const Case cases[] = {
        {"/v/Images/133500000000000000.tmb", ".dat", "/v/Images/133500000000000000.dat"},
        {"/v/Images/133500000000000000.dat", ".tmb", "/v/Images/133500000000000000.tmb"},
        {"/v/Images/a.b/133", ".dat", "/v/Images/a.b/133.dat"},
        {"/v/Images/x.tar.tmb", ".dat", "/v/Images/x.tar.dat"},
        {"/v/Images/.tmb", ".dat", "/v/Images/.dat"},
        {"133.tmb", ".dat", "133.dat"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplaceExtension(c.path, c.ext), c.expected) << c.path;
}

TEST(SourceFileName, WhatFollowsTheLastSeparator) {
    struct Case {
        std::string path, expected;
    };
    // A path that starts with "/" is split only at "/", so ":", "|" and "\" stay in the name. A
    // drive-letter path is also split at "\" and right after "C:". A trailing "/" gives an empty
    // name.
    const Case cases[] = {
        {"/home/ann/b.jpg", "b.jpg"},
        {"/home/a|b/c:d.jpg", "c:d.jpg"},    // Linux names may hold ":" and "|"
        {"/home/ann/a\\b.jpg", "a\\b.jpg"},  // and "\"
        {"C:\\Pictures\\a.jpg", "a.jpg"},    // recorded on Windows
        {"C:a.jpg", "a.jpg"},
        {"plain.jpg", "plain.jpg"},
        {"/dir/", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SourceFileName(c.path), c.expected) << c.path;
}

TEST(ItemTag, KeepsItsTwoPartsApart) {
    // Text joins the two parts with "|", and both parts contain "|" themselves. Splitting the text
    // at its first "|" or its last "|" would give the wrong record path or the wrong name.
    ItemTag tag{"/d/Images/x|y/133500000000000000.tmb", "/pics/a|b.jpg"};
    EXPECT_EQ(tag.RecordPath(), "/d/Images/x|y/133500000000000000.dat");
    EXPECT_EQ(tag.ExportName(), "a|b.jpg");
    EXPECT_EQ(tag.Text(), "/d/Images/x|y/133500000000000000.tmb|/pics/a|b.jpg");
}

}  // namespace
}  // namespace qm
