/*
 * Checks the folder-name rules: which characters IsRefusedInFolderName turns down, which problem
 * CheckFolderName reports first for a name, and the words FolderNameMessage gives for each
 * problem.
 */
#include "vault/folder_names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

namespace qm {
namespace {

// Every printable ASCII character is refused exactly when it is one of the
// nine, listed here by code rather than taken from the header.
TEST(FolderNames, RefusesNinePrintableCharactersOnly) {
    // These are the ASCII codes of the nine characters the RefusedCharacter message spells out.
    const char32_t refused[] = {34, 42, 47, 58, 60, 62, 63, 92, 124};
    // Running to 0x300 covers the control codes and the first non-ASCII range as well, so the test
    // also proves those are accepted.
    for (char32_t c = 0; c < 0x300; ++c) {
        const bool expected = std::find(std::begin(refused), std::end(refused), c) != std::end(refused);
        EXPECT_EQ(IsRefusedInFolderName(c), expected) << "code " << static_cast<unsigned>(c);
    }
}

struct NameCase {
    const char* name;
    FolderNameProblem problem;
    const char* message;
};

TEST(FolderNames, FirstProblemAndItsWords) {
    // Here "a.b." passes because only a leading dot is refused; "./x" reports LeadingDot although
    // it holds "/", so the leading-dot check comes before the character check, and the UTF-8 "é"
    // name passes.
    const NameCase cases[] = {
        {"Holiday", FolderNameProblem::None, ""},
        {"caf\xc3\xa9 2019", FolderNameProblem::None, ""},
        {"a.b.", FolderNameProblem::None, ""},
        {"", FolderNameProblem::Empty, "Please give the folder a name"},
        {".hidden", FolderNameProblem::LeadingDot, "A folder name cannot begin with \".\""},
        {"..", FolderNameProblem::LeadingDot, "A folder name cannot begin with \".\""},
        {"./x", FolderNameProblem::LeadingDot, "A folder name cannot begin with \".\""},
        {"a/b", FolderNameProblem::RefusedCharacter, "A folder name cannot hold any of \"*/:<>?\\|"},
        {"what?", FolderNameProblem::RefusedCharacter, "A folder name cannot hold any of \"*/:<>?\\|"},
        {"\\", FolderNameProblem::RefusedCharacter, "A folder name cannot hold any of \"*/:<>?\\|"},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(CheckFolderName(c.name), c.problem) << c.name;
        EXPECT_EQ(FolderNameMessage(CheckFolderName(c.name)), c.message) << c.name;
    }
}

}  // namespace
}  // namespace qm
