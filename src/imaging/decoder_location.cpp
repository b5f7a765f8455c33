/*
 * Finds the decoder helper once per process and caches the first answer, even an empty one. It
 * tries an environment variable's path, then a runnable file beside the running program or at a
 * path relative to its folder, then the build tree's helper when the program itself lies inside
 * the build tree.
 */
#include "imaging/decoder_location.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace qm::imaging {
namespace {

constexpr const char* kHelperName = "quillmoor-decoder";

bool Runnable(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::string Search() {
    // A set, non-empty variable wins without any check that it is runnable.
    if (const char* named = std::getenv("QUILLMOOR_DECODER"); named && *named) return named;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    const std::filesystem::path folder = self.parent_path();
    for (const std::filesystem::path& candidate : {folder / kHelperName, folder / QM_DECODER_FROM_BINDIR}) {
        if (Runnable(candidate)) return candidate.lexically_normal().string();
    }
    // A program of the build tree (a test, a benchmark) uses the build's
    // helper; an installed program never looks there.
    const std::filesystem::path buildTree(QM_BUILD_TREE);
    // Reaching the build tree's end means every component of the build tree's path begins the
    // program's own path.
    const auto end = std::mismatch(buildTree.begin(), buildTree.end(), self.begin(), self.end()).first;
    if (end == buildTree.end() && Runnable(QM_BUILD_TREE_DECODER)) return QM_BUILD_TREE_DECODER;
    return {};
}

}  // namespace

std::string FindDecoderHelper() {
    static const std::string found = Search();
    return found;
}

}  // namespace qm::imaging
