#pragma once

#include <string>
#include <string_view>

namespace qm {

// What a vault folder may be called, checked the same way by the window
// (its name boxes and their OK) and by the command-line tool, with the same
// words.

// The nine characters a folder name may not hold. The window's name boxes
// drop them as they are typed; the tool refuses a name that holds one.
inline constexpr std::string_view kRefusedFolderNameChars = "\"*/:<>?\\|";

// True for a character of kRefusedFolderNameChars. Only printable ASCII
// (codes 32 to 127) is ever refused: control characters and characters
// above 127 pass.
bool IsRefusedInFolderName(char32_t c);

enum class FolderNameProblem {
    None,
    Empty,
    // A name beginning with "." would make a folder the tree never shows.
    LeadingDot,
    RefusedCharacter,
};

// The first problem of name, in the order above; None for a usable name.
FolderNameProblem CheckFolderName(std::string_view name);

// The user's words for a problem (empty for None).
std::string FolderNameMessage(FolderNameProblem problem);

// What both programs say when a folder cannot be made or removed.
inline constexpr const char* kFolderExistsMessage = "Sorry, but the folder you want to create exist already!";
inline constexpr const char* kCannotDeleteRootMessage = "You cannot delete the root folder.";

}  // namespace qm
