/*
 * Pure string work on slash-separated paths: splitting a path into folder and name, joining them,
 * trimming trailing slashes and taking a lower-cased extension. None of it touches the disk.
 */
#include "platform/paths.h"

namespace qm::platform {

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string FolderOf(std::string_view path) {
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // "/a" yields "/" and "a/b/c" yields "a/b"; a path ending in "/" yields the text before that
    // last slash.
    return slash == 0 ? "/" : std::string(path.substr(0, slash));
}

std::string NameOf(std::string_view path) {
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // An empty folder gives "/name".
    if (path.empty() || path.back() != '/') path += '/';
    path += name;
    return path;
}

std::string LowerExtension(std::string_view path) {
    const std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    std::string ext(name.substr(dot));
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return ext;
}

}  // namespace qm::platform
