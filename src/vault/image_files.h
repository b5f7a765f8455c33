#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The extensions, lower case with their dot, that the folder import takes
// and the open-picture dialog's first filter matches: the classic thirteen
// (.tif .gif .jpg .pcx .bmp .png .wmf .tga .pxm .wbmp .jp2 .crw .psd), their
// other spellings .jpeg .jpe .tiff, the five that phones write (.heic .heif
// .avif .webp .jxl) and the camera raw files LibRaw reads.
const std::vector<std::string_view>& ImportableExtensions();

// True for those extensions. ext is already lower-cased, dot included.
bool IsImageExt(std::string_view ext);

// Appends the full paths of the importable files of the folder tree below
// folder, in enumeration order, each sub-folder's files at the sub-folder's
// place, and counts the other files in *notPictures when given. Names
// beginning with "." are skipped, files and folders alike; symbolic links
// are never followed (neither entered nor imported). A folder that cannot
// be enumerated adds nothing.
void RecursiveGetImages(const std::string& folder, std::vector<std::string>& list,
                        std::size_t* notPictures = nullptr);

// The vault folder, relative to the import's destination, that receives a
// file found by a folder import: the file's folder path with the chosen
// folder's parent path (up to and including its last "/") taken off its
// front. Choosing /home/ann/Photos, /home/ann/Photos/2019/a.jpg gives
// "Photos/2019"; choosing "/", /c.jpg gives "" and /Scans/d.png "Scans".
std::string RelativeFolder(std::string_view chosenFolder, std::string_view filePath);

}  // namespace qm
