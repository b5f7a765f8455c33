#pragma once

#include <cstddef>
#include <string>

namespace qm::platform {

// Appends the two lower-case hex digits of byte to text.
void AppendHex(std::string& text, unsigned char byte);

// The lower-case hex text of count bytes.
std::string HexText(const void* bytes, std::size_t count);

// The value of a hex digit of either case; -1 for any other character.
int HexDigitValue(char c);

}  // namespace qm::platform
