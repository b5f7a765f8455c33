/*
 * Turns bytes into lower-case hex text, two digits per byte with the high nibble first, and reads
 * a single hex digit of either case back into its value. HexText is built on AppendHex.
 */
#include "platform/hex.h"

namespace qm::platform {

void AppendHex(std::string& text, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // For 0xA7, 0xA7 >> 4 is 10, giving 'a', and 0xA7 & 0xF is 7, so "a7" is appended.
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
}

std::string HexText(const void* bytes, std::size_t count) {
    const auto* in = static_cast<const unsigned char*>(bytes);
    std::string text;
    text.reserve(2 * count);
    for (std::size_t i = 0; i < count; ++i) AppendHex(text, in[i]);
    return text;
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace qm::platform
