#include "vault/image_files.h"

#include <array>
#include <exception>

#include "platform/filesystem.h"
#include "platform/paths.h"

namespace qm {

bool IsImageExt(std::string_view ext) {
    static constexpr std::array<std::string_view, 13> kImageExts = {".tif", ".gif", ".jpg", ".pcx", ".bmp",
                                                                    ".png", ".wmf", ".tga", ".pxm", ".wbmp",
                                                                    ".jp2", ".crw", ".psd"};
    // Additions to the classic thirteen: the photo formats of today's phones
    // and cameras, which the imaging layer decodes.
    static constexpr std::array<std::string_view, 5> kModernPhotoExts = {".heic", ".heif", ".avif", ".webp",
                                                                         ".jxl"};
    for (auto known : kImageExts) {
        if (ext == known) return true;
    }
    for (auto known : kModernPhotoExts) {
        if (ext == known) return true;
    }
    return false;
}

void RecursiveGetImages(const std::string& folder, std::vector<std::string>& list) {
    std::vector<platform::DirEntry> entries;
    try {
        entries = platform::ListDirectory(folder);
    } catch (const std::exception&) {
        return;  // a folder that cannot be read adds nothing
    }
    for (const auto& entry : entries) {
        if (entry.name.empty() || entry.name.front() == '.') continue;
        if (entry.isSymlink) continue;
        if (entry.isDirectory) {
            RecursiveGetImages(platform::JoinPath(folder, entry.name), list);
        } else if (IsImageExt(platform::LowerExtension(entry.name))) {
            list.push_back(platform::JoinPath(folder, entry.name));
        }
    }
}

std::string RelativeFolder(std::string_view chosenFolder, std::string_view filePath) {
    // The chosen folder's parent path, "/" included: "/home/ann/" for
    // /home/ann/Photos, "/" for "/" itself.
    std::string_view chosen = chosenFolder;
    while (chosen.size() > 1 && chosen.back() == '/') chosen.remove_suffix(1);
    const auto chosenSlash = chosen.rfind('/');
    const std::string_view parent =
        chosenSlash == std::string_view::npos ? std::string_view{} : chosen.substr(0, chosenSlash + 1);

    const auto fileSlash = filePath.rfind('/');
    const std::string_view fileFolder =
        fileSlash == std::string_view::npos ? std::string_view{} : filePath.substr(0, fileSlash);

    if (fileFolder.size() >= parent.size() && fileFolder.substr(0, parent.size()) == parent) {
        return std::string(fileFolder.substr(parent.size()));
    }
    // A file directly in "/": its folder path is empty.
    std::string_view rest = fileFolder;
    while (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    return std::string(rest);
}

}  // namespace qm
