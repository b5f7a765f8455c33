/*
 * Checks a proposed folder name against its rules in a fixed order (empty, leading dot, refused
 * character) and turns the first problem found into the words shown to the user.
 */
#include "vault/folder_names.h"

namespace qm {

bool IsRefusedInFolderName(char32_t c) {
    // The range test comes before the narrowing cast, so a code point such as 0x12F cannot wrap to
    // '/' and be refused.
    return c >= 32 && c <= 127 &&
           kRefusedFolderNameChars.find(static_cast<char>(c)) != std::string_view::npos;
}

FolderNameProblem CheckFolderName(std::string_view name) {
    if (name.empty()) return FolderNameProblem::Empty;
    if (name.front() == '.') return FolderNameProblem::LeadingDot;
    for (char c : name) {
        // Each byte is tested alone; every byte of a multi-byte UTF-8 character is above 127 and
        // passes.
        if (IsRefusedInFolderName(static_cast<unsigned char>(c))) return FolderNameProblem::RefusedCharacter;
    }
    return FolderNameProblem::None;
}

std::string FolderNameMessage(FolderNameProblem problem) {
    switch (problem) {
        case FolderNameProblem::None: return {};
        case FolderNameProblem::Empty: return "Please give the folder a name";
        case FolderNameProblem::LeadingDot: return "A folder name cannot begin with \".\"";
        case FolderNameProblem::RefusedCharacter:
            return "A folder name cannot hold any of " + std::string(kRefusedFolderNameChars);
    }
    return {};
}

}  // namespace qm
