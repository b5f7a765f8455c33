#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "crypto/container.h"
#include "vault/progress.h"
#include "vault/record.h"

namespace qm {

// One picture of a listed folder.
struct CatalogueEntry {
    ItemTag tag;                          // thumbnail file path and SourcePath
    ImageHeader header;                   // from the record's 308-byte prefix
    std::vector<std::uint8_t> thumbnail;  // the decrypted JPEG; empty when the
                                          // import could not decode the picture

    // The file-name part of SourcePath, shown above the picture.
    std::string TopText() const;
    // Width "x" height, unsigned decimal, shown below it.
    std::string BottomText() const;
};

// The names of folder's thumbnail files that have their record file beside
// them, in enumeration order: the cheap first step of a listing, which
// decrypts nothing. Names beginning with "." (temporary files among them),
// folders and symbolic links are left out. A folder that does not exist or
// cannot be read gives none.
std::vector<std::string> PairedThumbnailNames(const std::string& folder);

// The header of a record file, decrypted from its first 308 bytes only. A
// record shorter than that (a picture of fewer than 16 bytes, or a damaged
// file) gives what its bytes hold, the rest read as zero. Raises FileOpenError
// when the file cannot be opened.
ImageHeader ReadRecordHeader(Container& container, const std::string& recordPath);

// The decrypted thumbnail. A file too short to be a container gives no bytes,
// like a picture that did not decode. Raises FileOpenError when it cannot be
// opened.
std::vector<std::uint8_t> ReadThumbnail(Container& container, const std::string& thumbnailPath);

// The entry of folder's thumbnail file name: header and tag, and with
// withThumbnail its thumbnail bytes too. Nothing when the thumbnail file has
// gone meanwhile. Each call is independent: a window may read entries on a
// worker thread with a container of its own.
std::optional<CatalogueEntry> ReadCatalogueEntry(Container& container, const std::string& folder,
                                                 const std::string& thumbnailName, bool withThumbnail = true);

// The whole listing of folder, entries in enumeration order. An entry whose
// thumbnail does not decode is listed all the same, so its record stays
// reachable. A cancelled listing returns the entries read so far. Raises
// FileOpenError when a record file cannot be opened.
std::vector<CatalogueEntry> ListImages(Container& container, const std::string& folder,
                                       const ProgressFn& progress = {});

}  // namespace qm
