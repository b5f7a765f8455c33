#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vault/progress.h"
#include "vault/record.h"

namespace qm {

class Container;
class VaultKey;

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

// Reads the entries of listed folders with one container of its own, so a
// worker thread may use one while the GUI thread uses another. Every read
// decrypts only what it needs: a record's first 308 bytes, a thumbnail whole
// (up to kMaxThumbnailFileSize).
class CatalogueReader {
public:
    explicit CatalogueReader(const VaultKey& key);
    ~CatalogueReader();
    CatalogueReader(const CatalogueReader&) = delete;
    CatalogueReader& operator=(const CatalogueReader&) = delete;

    // The header of a record file, decrypted from its first 308 bytes only.
    // A record shorter than that (a picture of fewer than 16 bytes, or a
    // damaged file) gives what its bytes hold, the rest read as zero. Raises
    // FileOpenError when the file cannot be opened.
    ImageHeader RecordHeader(const std::string& recordPath);

    // The decrypted thumbnail. A file too short to be a container, or too
    // large to be a thumbnail, gives no bytes, like a picture that did not
    // decode. Raises FileOpenError when it cannot be opened.
    std::vector<std::uint8_t> Thumbnail(const std::string& thumbnailPath);

    // The entry of folder's thumbnail file name: header and tag, and with
    // withThumbnail its thumbnail bytes too. Nothing when the pair has gone
    // meanwhile (another program deleted or moved it): it simply drops out
    // of the listing. Without the thumbnail only the record is opened: the
    // thumbnail is taken to be where the names were read from.
    std::optional<CatalogueEntry> Entry(const std::string& folder, const std::string& thumbnailName,
                                        bool withThumbnail = true);

private:
    std::unique_ptr<Container> container_;
};

// The whole listing of folder, entries in enumeration order. An entry whose
// thumbnail does not decode is listed all the same, so its record stays
// reachable. A cancelled listing returns the entries read so far. Raises
// FileOpenError when a record file that is there cannot be opened.
std::vector<CatalogueEntry> ListImages(const VaultKey& key, const std::string& folder,
                                       const ProgressFn& progress = {});

}  // namespace qm
