#include "vault/image_files.h"

#include <algorithm>
#include <exception>

#include "platform/filesystem.h"
#include "platform/paths.h"

namespace qm {

const std::vector<std::string_view>& ImportableExtensions() {
    static const std::vector<std::string_view> extensions = {
        // The classic thirteen.
        ".tif", ".gif", ".jpg", ".pcx", ".bmp", ".png", ".wmf", ".tga", ".pxm", ".wbmp", ".jp2", ".crw",
        ".psd",
        // Their other spellings, which cameras and scanners write as often.
        ".jpeg", ".jpe", ".tiff",
        // The photo formats of today's phones and cameras.
        ".heic", ".heif", ".avif", ".webp", ".jxl",
        // Camera raw files that LibRaw develops.
        ".3fr", ".ari", ".arw", ".bay", ".cap", ".cr2", ".cr3", ".dcr", ".dcs", ".dng", ".drf", ".eip",
        ".erf", ".fff", ".gpr", ".iiq", ".k25", ".kdc", ".mdc", ".mef", ".mos", ".mrw", ".nef", ".nrw",
        ".orf", ".ori", ".pef", ".ptx", ".pxn", ".raf", ".raw", ".rw2", ".rwl", ".rwz", ".sr2", ".srf",
        ".srw", ".sti", ".x3f"};
    return extensions;
}

bool IsImageExt(std::string_view ext) {
    const auto& known = ImportableExtensions();
    return std::find(known.begin(), known.end(), ext) != known.end();
}

void RecursiveGetImages(const std::string& folder, std::vector<std::string>& list, std::size_t* notPictures) {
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
            RecursiveGetImages(platform::JoinPath(folder, entry.name), list, notPictures);
        } else if (IsImageExt(platform::LowerExtension(entry.name))) {
            list.push_back(platform::JoinPath(folder, entry.name));
        } else if (notPictures != nullptr) {
            ++*notPictures;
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
