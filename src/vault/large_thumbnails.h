#pragma once

// The cache of large thumbnails: for each picture, its upright picture
// fitted within 400 x 400 (the stored thumbnail is 100 pixels high, too
// soft for large cells and high-density screens) and the date it was taken.
// Entries live outside the vault root, in dataDir/Thumbnails400, one folder
// for each vault folder and one file for each picture, named after its
// stamp. Each is a container under the vault key, like a thumbnail file, and
// is written crash-safely; nothing of it is ever on the disk in the clear.
//
// An entry names the record it was made from (its file size and a digest of
// its encrypted first bytes, which hold a salt of its own): an entry left
// behind by a picture that has gone never shows for a later picture of the
// same stamp, as it reads as missing. The cache can always be made again
// from the records (verify --repair, or the program in the background), so
// losing it costs time only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/container.h"

namespace qm {

class VaultKey;

inline constexpr const char* kLargeThumbnailFolderName = "Thumbnails400";
inline constexpr std::uint32_t kLargeThumbnailSide = 400;

// dataDir + "/Thumbnails400".
std::string LargeThumbnailRoot(const std::string& dataDir);
// Where the entry of the picture with this record (or thumbnail) file goes:
// its folder below the vault root, below LargeThumbnailRoot, and its stamp.
// Empty when the path is not below the vault root.
std::string LargeThumbnailPath(const std::string& dataDir, const std::string& pairPath);
// The folder of LargeThumbnailRoot that mirrors a vault folder; empty as
// above.
std::string LargeThumbnailFolder(const std::string& dataDir, const std::string& vaultFolder);

// What an entry holds besides its record's fingerprint.
struct LargeThumbnail {
    std::vector<std::uint8_t> jpeg;  // empty when read without the picture
    std::string dateTaken;           // "YYYY:MM:DD HH:MM:SS", or empty
};

// Reads and writes entries under one key. Not thread-safe; one per thread.
class LargeThumbnailStore {
public:
    LargeThumbnailStore(std::string dataDir, const VaultKey& key);

    // Writes the entry of the picture whose record is recordPath, replacing
    // any. Raises as the container does (a full disk) and FileOpenError when
    // the record cannot be read for its fingerprint.
    void Write(const std::string& recordPath, std::span<const std::uint8_t> jpeg, std::string_view dateTaken);

    // The entry of the picture whose record is recordPath; nullopt when there
    // is none, it is damaged, or it was made for another record. Without
    // withPicture only its first bytes are decrypted. Never raises for what
    // the disk holds.
    std::optional<LargeThumbnail> Read(const std::string& recordPath, bool withPicture);

private:
    std::string dataDir_;
    Container container_;
};

// The steps that take pictures and folders away take their entries along.
// Best effort: an entry left behind reads as missing for any other picture,
// and verify --repair removes it.
void RemoveLargeThumbnail(const std::string& dataDir, const std::string& pairPath);
void MoveLargeThumbnail(const std::string& dataDir, const std::string& fromPairPath,
                        const std::string& toPairPath);
void RemoveLargeThumbnailFolder(const std::string& dataDir, const std::string& vaultFolder);
void RenameLargeThumbnailFolder(const std::string& dataDir, const std::string& fromVaultFolder,
                                const std::string& toVaultFolder);
// Removes the whole cache (the key changed: every entry is made again).
void RemoveLargeThumbnails(const std::string& dataDir);

// The records of the vault's pictures, every folder, in listing order.
std::vector<std::string> AllRecordPaths(const std::string& dataDir);

// What RebuildLargeThumbnails did.
struct LargeThumbnailRepair {
    std::size_t made = 0;     // missing, damaged or stale entries made again
    std::size_t removed = 0;  // entries of pictures that are no more
    std::size_t failed = 0;   // pictures that do not decode, or whose entry could not be written
};
// Makes every missing, damaged or stale entry (decoding each such record
// through a decoder helper) and removes entries without a picture.
LargeThumbnailRepair RebuildLargeThumbnails(const std::string& dataDir, const VaultKey& key);

// Makes the entry of one picture from its record, decoding it through a
// decoder helper. False when the record cannot be read or does not decode.
// Raises as LargeThumbnailStore::Write does.
bool MakeLargeThumbnail(LargeThumbnailStore& store, const VaultKey& key, const std::string& recordPath);

}  // namespace qm
