/*
 * Converts bytes to and from standard Base64 text. Encoding maps each full three bytes to four
 * alphabet characters and pads the rest with '='; decoding reads four characters at a time through
 * a lookup table built at compile time from the same alphabet.
 */
#include "base64.h"

#include <array>
#include <cstdint>

namespace qm {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Lies outside 0 to 63, so padding cannot be mistaken for a digit value.
constexpr std::uint8_t kPadMarker = 64;

constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};  // outside the alphabet: 0
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
    table['='] = kPadMarker;
    return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

}  // namespace

std::size_t ToBase64(const void* in, char* out, std::size_t count) {
    const auto* b = static_cast<const std::uint8_t*>(in);
    const std::size_t groups = count / 3;
    for (std::size_t g = 0; g < groups; ++g, b += 3) {
        *out++ = kAlphabet[b[0] >> 2];
        *out++ = kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
        *out++ = kAlphabet[((b[1] & 15) << 2) | (b[2] >> 6)];
        *out++ = kAlphabet[b[2] & 63];
    }
    switch (count % 3) {
        case 1:
            *out++ = kAlphabet[b[0] >> 2];
            *out++ = kAlphabet[(b[0] & 3) << 4];
            *out++ = '=';
            *out++ = '=';
            break;
        case 2:
            *out++ = kAlphabet[b[0] >> 2];
            *out++ = kAlphabet[((b[0] & 3) << 4) | (b[1] >> 4)];
            *out++ = kAlphabet[(b[1] & 15) << 2];
            *out++ = '=';
            break;
        default: break;
    }
    // Example: count 2 gives (2 + 2) / 3 * 4 = 4 characters, three from the byte pair and one '='.
    return (count + 2) / 3 * 4;
}

std::string ToBase64Text(const std::string& s) {
    std::string result((s.size() + 2) / 3 * 4, '\0');
    ToBase64(s.data(), result.data(), s.size());
    return result;
}

std::size_t FromBase64(const char* in, void* out, std::size_t count) {
    auto* o = static_cast<std::uint8_t*>(out);
    std::size_t written = 0;
    for (std::size_t g = 0; g < count / 4; ++g, in += 4) {
        const unsigned c0 = kDecode[static_cast<unsigned char>(in[0])];
        const unsigned c1 = kDecode[static_cast<unsigned char>(in[1])];
        const unsigned c2 = kDecode[static_cast<unsigned char>(in[2])];
        const unsigned c3 = kDecode[static_cast<unsigned char>(in[3])];
        // The first byte of a group is always written; a '=' in the third or fourth place stops
        // the group after one or two bytes.
        o[written++] = static_cast<std::uint8_t>((c0 << 2) | (c1 >> 4));
        if (c2 == kPadMarker) continue;
        o[written++] = static_cast<std::uint8_t>((c1 << 4) | (c2 >> 2));
        if (c3 == kPadMarker) continue;
        o[written++] = static_cast<std::uint8_t>((c2 << 6) | c3);
    }
    return written;
}

std::string FromBase64Text(const std::string& s) {
    std::string result(s.size() / 4 * 3, '\0');
    // Sized for full groups, then cut to what was written: eight characters ending in "==" reserve
    // 6 bytes and keep 4.
    result.resize(FromBase64(s.data(), result.data(), s.size()));
    return result;
}

}  // namespace qm
