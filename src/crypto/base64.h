#pragma once

#include <cstddef>
#include <string>

namespace qm {

// Standard Base64 ("A-Z a-z 0-9 + /", "=" padding, no line breaks), the text
// form of an encrypted string.

// Writes ((count + 2) / 3) * 4 characters to out and returns that number.
std::size_t ToBase64(const void* in, char* out, std::size_t count);
std::string ToBase64Text(const std::string& s);

// Decodes count / 4 groups of four characters (1 to 3 characters left over are
// ignored) and returns the number of bytes written, at most count / 4 * 3.
// A "=" only shortens its own group; later groups are still decoded.
// Characters outside the alphabet count as 0.
std::size_t FromBase64(const char* in, void* out, std::size_t count);
std::string FromBase64Text(const std::string& s);

}  // namespace qm
