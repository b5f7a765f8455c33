/*
 * Keeps a DOS-style attribute word as hex text in an extended attribute, never following a link.
 * GetAttributes uses lstat only to learn whether the entry is a directory, ReadStoredText fetches
 * the text, and ResolveAttributes combines the two. SetAttributes writes "0x%x" text after the
 * fault hook allows it, and AddHiddenAttribute reads, then writes.
 */
#include "platform/attributes.h"
#include "platform/fault_injection.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace qm::platform {

namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";

bool RefusesUserAttributes(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

// Reads the stored text of path (not following a link). Samba's binary form
// can be longer than the text alone, hence the retry with the real size.
detail::StoredState ReadStoredText(const std::string& path, std::string& text) {
    // 64 bytes covers plain hex text; a longer value grows the buffer through the ERANGE branch.
    std::vector<char> buffer(64);
    // Three attempts bound the loop if the value keeps growing between the size query and the
    // read.
    for (int attempt = 0; attempt < 3; ++attempt) {
        ssize_t n = lgetxattr(path.c_str(), kAttributeName, buffer.data(), buffer.size());
        if (n >= 0) {
            text.assign(buffer.data(), static_cast<std::size_t>(n));
            return detail::StoredState::Text;
        }
        if (errno == ERANGE) {
            // A null buffer asks only for the size; the extra byte leaves room for growth.
            ssize_t size = lgetxattr(path.c_str(), kAttributeName, nullptr, 0);
            if (size < 0) break;
            buffer.resize(static_cast<std::size_t>(size) + 1);
            continue;
        }
        // Any other error, a missing attribute included, counts as Absent.
        if (RefusesUserAttributes(errno)) return detail::StoredState::Unsupported;
        break;
    }
    return detail::StoredState::Absent;
}

}  // namespace

namespace detail {

std::optional<std::uint32_t> ParseAttributeText(std::string_view text) {
    std::size_t end = text.find('\0');
    if (end != std::string_view::npos) text = text.substr(0, end);
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
        // Checked after every digit, so value never exceeds 0xFFFFFFFF * 16 + 15 and the 64-bit
        // sum cannot overflow; "0x12" gives 18, hidden plus directory.
        if (value > 0xFFFFFFFFu) return std::nullopt;
    }
    return static_cast<std::uint32_t>(value);
}

std::uint32_t ResolveAttributes(bool isDirectory, StoredState state, std::string_view text) {
    std::uint32_t value = 0;
    if (state == StoredState::Text)
        value = ParseAttributeText(text).value_or(0);
    else if (state == StoredState::Unsupported && isDirectory)
        value = kAttrHidden;
    // The directory bit always follows the real entry type: stored "0x10" on a file resolves to 0.
    return isDirectory ? (value | kAttrDirectory) : (value & ~kAttrDirectory);
}

}  // namespace detail

std::uint32_t detail::AttributesOfEntry(const std::string& path, bool isDirectory) {
    std::string text;
    StoredState state = ReadStoredText(path, text);
    return ResolveAttributes(isDirectory, state, text);
}

std::uint32_t GetAttributes(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return kInvalidAttributes;
    return detail::AttributesOfEntry(path, S_ISDIR(st.st_mode));
}

bool SetAttributes(const std::string& path, std::uint32_t attributes) {
    // A nonzero hook answer fails the step before anything is written.
    if (BeforeStep("attributes") != 0) return false;
    char text[16];
    // At most ten characters ("0x" and eight digits) fit the buffer; n leaves out the terminating
    // zero, so none is stored.
    int n = std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(attributes));
    return lsetxattr(path.c_str(), kAttributeName, text, static_cast<std::size_t>(n), 0) == 0;
}

bool AddHiddenAttribute(const std::string& path) {
    std::uint32_t attributes = GetAttributes(path);
    // Nothing exists at path, so nothing is written.
    if (attributes == kInvalidAttributes) return false;
    return SetAttributes(path, attributes | kAttrHidden);
}

}  // namespace qm::platform
