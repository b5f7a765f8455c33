#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// File attributes as the vault knows them: hidden, system and directory.
// They live in the extended attribute "user.DOSATTRIB" as hex text ("0x12"),
// the form Samba and Wine read, so a vault copied to a share keeps its
// hidden folders hidden.
constexpr std::uint32_t kAttrHidden = 0x2, kAttrSystem = 0x4, kAttrDirectory = 0x10;
// What GetAttributes gives for a path where nothing exists.
constexpr std::uint32_t kInvalidAttributes = 0xFFFFFFFF;

// The attributes of the entry at path itself (a symbolic link is not
// followed). The directory bit always says whether the entry is a real
// directory, whatever the stored text claims. An entry without stored
// attributes has just that bit; on a file system that refuses user extended
// attributes every directory counts as hidden, so the vault still works there.
std::uint32_t GetAttributes(const std::string& path);

// Stores attributes as hex text. False when nothing exists at path, the
// entry is a symbolic link, or the file system refuses.
bool SetAttributes(const std::string& path, std::uint32_t attributes);

// Adds the hidden bit to the attributes path has, keeping the others.
bool AddHiddenAttribute(const std::string& path);

namespace detail {

// The stored text's value: hex digits after an optional "0x"/"0X", ending at
// the first zero byte or the end (Samba's binary form starts with the same
// text). Nothing when there are no digits or they do not fit 32 bits.
std::optional<std::uint32_t> ParseAttributeText(std::string_view text);

// What an entry's attributes are, given what reading them found: the stored
// text, no text at all, or a file system that has no user attributes.
enum class StoredState {
    Text,
    Absent,
    Unsupported
};
std::uint32_t ResolveAttributes(bool isDirectory, StoredState state, std::string_view text);

// GetAttributes for an entry whose type the caller already knows (the
// directory listing), saving a stat call per entry.
std::uint32_t AttributesOfEntry(const std::string& path, bool isDirectory);

}  // namespace detail

}  // namespace qm::platform
