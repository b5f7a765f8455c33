/*
 * Builds the one-line report of a finished operation from an OperationResult. It gives the done
 * count and, when it differs, the total, then adds renamed, skipped and duplicate counts only when
 * they are non-zero.
 */
#include "vault/operation_summary.h"

#include <cctype>

namespace qm {
namespace {

// Picks the singular word only for exactly one, so zero reads "0 pictures".
std::string Count(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string DoneSummary(const OperationResult& result, std::string_view pastTense) {
    std::string text(pastTense);
    // The cast to unsigned char keeps std::toupper defined for bytes above 127; an empty pastTense
    // is left empty.
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    text += " ";
    text += result.done == result.total
                ? Count(result.done, "picture", "pictures")
                : std::to_string(result.done) + " of " + Count(result.total, "picture", "pictures");
    if (result.renamed > 0) text += " (" + std::to_string(result.renamed) + " under a new name)";
    if (result.notPictures > 0)
        text += "; " + Count(result.notPictures, "file", "files") + " skipped (not pictures)";
    if (result.duplicates > 0) text += "; " + std::to_string(result.duplicates) + " already in this folder";
    return text;
}

}  // namespace qm
