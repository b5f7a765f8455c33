/*
 * Keeps one encrypted large-thumbnail entry per picture in a cache tree that mirrors the vault
 * root. Path helpers map a record or thumbnail path to its entry through BelowRoot. Write
 * fingerprints the record, builds a plain header plus JPEG, and encrypts it through the container.
 * Read decrypts the whole entry or just its prefix and rejects it unless magic, fingerprint,
 * length and JPEG digest all match. The remove and move helpers follow vault operations on a
 * best-effort basis, and RebuildLargeThumbnails first prunes orphans, then remakes each entry that
 * fails a full Read.
 */
#include "vault/large_thumbnails.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "crypto/byte_order.h"
#include "crypto/sha512.h"
#include "imaging/picture.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/layout.h"
#include "vault/picture_ops.h"
#include "vault/record.h"
#include "vault/recovery.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

constexpr const char* kEntryExt = ".ltb";
constexpr char kMagic[8] = {'Q', 'M', 'L', 'T', 'B', '0', '0', '1'};
constexpr std::size_t kDigestSize = 32;
constexpr std::size_t kDateSize = 20;
// magic, record size, record digest, date, JPEG length, JPEG digest: a
// multiple of the cipher's 8-byte block, so that the prefix decrypts exactly.
constexpr std::size_t kEntryHeaderSize = sizeof kMagic + 8 + kDigestSize + kDateSize + 4 + kDigestSize;
// 8 + 8 + 32 + 20 + 4 + 32 = 104 bytes, which is 13 blocks.
static_assert(kEntryHeaderSize % 8 == 0);
// Far more than a 400 x 400 JPEG takes.
constexpr std::uint32_t kMaxEntryJpeg = 8u << 20;

// The record as it is on the disk: its size and a digest of its first
// encrypted bytes (salt, IV and header), which no other record shares.
struct Fingerprint {
    std::uint64_t size = 0;
    std::uint8_t digest[kDigestSize] = {};
};

// Keeps only the first kDigestSize (32) bytes of the SHA-512 result, for the fingerprint, the JPEG
// check and the header alike.
void Digest(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
    Sha512 hash;
    std::uint8_t digest[Sha512::kHashSize / 8];
    hash.Start();
    hash.Feed(data, size);
    hash.Finish(digest);
    std::memcpy(out, digest, kDigestSize);
}

// Digests only the bytes actually read (got), so a record shorter than kRecordPrefixSize still
// gets a fingerprint. Any Error while reading or sizing yields nullopt: Write then raises, and
// Read treats the entry as missing.
std::optional<Fingerprint> FingerprintOf(const std::string& recordPath) {
    Fingerprint print;
    std::uint8_t prefix[kRecordPrefixSize];
    std::size_t got = 0;
    try {
        got = platform::ReadFileStart(recordPath, prefix, sizeof prefix);
        FileStream record(recordPath, FileStream::Mode::OpenRead);
        print.size = static_cast<std::uint64_t>(record.Size());
    } catch (const Error&) {
        return std::nullopt;
    }
    Digest(prefix, got, print.digest);
    return print;
}

// Below the vault root: the rest of path, "" for the root itself; nullopt
// outside it.
std::optional<std::string> BelowRoot(const std::string& dataDir, const std::string& path) {
    // The trailing slash is dropped so "/d/Images/" counts as the root. The '/' check stops a
    // sibling from matching: with root "/d/Images", "/d/Images/Trips" gives "Trips", but
    // "/d/ImagesX" gives nullopt.
    const std::string root = VaultRootPath(dataDir);
    const std::string p = platform::WithoutTrailingSlash(path);
    if (p == root) return std::string();
    if (p.size() <= root.size() || p.compare(0, root.size(), root) != 0 || p[root.size()] != '/')
        return std::nullopt;
    return p.substr(root.size() + 1);
}

// Depth first: the pictures of a folder come first, in ListedPictureNames order as record paths,
// then each subfolder in sorted name order.
void Collect(const std::string& dataDir, const std::string& folder, std::vector<std::string>& records) {
    for (const std::string& name : ListedPictureNames(dataDir, folder))
        records.push_back(ReplaceExtension(platform::JoinPath(folder, name), kRecordExt));
    std::vector<std::string> subfolders = platform::ListSubfolders(folder);
    std::sort(subfolders.begin(), subfolders.end());
    for (const std::string& sub : subfolders) Collect(dataDir, platform::JoinPath(folder, sub), records);
}

// Removes the entries of the cache folder that mirror no picture, and
// folders left empty; counts the entries in *removed.
void RemoveOrphans(const std::string& dataDir, const std::string& cacheFolder, const std::string& vaultFolder,
                   std::size_t* removed) {
    // Walks the cache folder and the vault folder it mirrors in step, so each entry name can be
    // checked against the record beside it.
    for (const platform::DirEntry& entry : platform::ListDirectory(cacheFolder)) {
        const std::string path = platform::JoinPath(cacheFolder, entry.name);
        if (entry.isDirectory) {
            RemoveOrphans(dataDir, path, platform::JoinPath(vaultFolder, entry.name), removed);
            platform::RemoveFolder(path);  // only when empty
            continue;
        }
        const std::string record = platform::JoinPath(vaultFolder, ReplaceExtension(entry.name, kRecordExt));
        // An entry is kept only if it has the entry extension and a regular record file of the
        // same stamp exists. Every other file is deleted, and only successful deletions are
        // counted.
        if (platform::LowerExtension(entry.name) == kEntryExt && platform::IsRegularFile(record)) continue;
        if (platform::RemoveFile(path) == 0) ++*removed;
    }
}

}  // namespace

std::string LargeThumbnailRoot(const std::string& dataDir) {
    return platform::JoinPath(dataDir, kLargeThumbnailFolderName);
}

std::string LargeThumbnailFolder(const std::string& dataDir, const std::string& vaultFolder) {
    const std::optional<std::string> below = BelowRoot(dataDir, vaultFolder);
    // An empty result means "no entry here". Every caller below checks for it and then does
    // nothing, or deletes the source.
    if (!below) return {};
    return below->empty() ? LargeThumbnailRoot(dataDir)
                          : platform::JoinPath(LargeThumbnailRoot(dataDir), *below);
}

std::string LargeThumbnailPath(const std::string& dataDir, const std::string& pairPath) {
    const std::string folder = LargeThumbnailFolder(dataDir, platform::FolderOf(pairPath));
    if (folder.empty()) return {};
    // Only the extension of the pair file changes, so a record and the thumbnail of the same stamp
    // map to the same entry.
    return ReplaceExtension(platform::JoinPath(folder, platform::NameOf(pairPath)), kEntryExt);
}

LargeThumbnailStore::LargeThumbnailStore(std::string dataDir, const VaultKey& key)
    : dataDir_(std::move(dataDir)), container_(key.Text()) {}

void LargeThumbnailStore::Write(const std::string& recordPath, std::span<const std::uint8_t> jpeg,
                                std::string_view dateTaken) {
    const std::string path = LargeThumbnailPath(dataDir_, recordPath);
    // Paths outside the root, empty JPEGs and oversized JPEGs are skipped silently; none of these
    // raises.
    if (path.empty() || jpeg.empty() || jpeg.size() > kMaxEntryJpeg) return;
    // The fingerprint goes into the header, so a later Read can tell whether the record has since
    // been replaced.
    const std::optional<Fingerprint> print = FingerprintOf(recordPath);
    if (!print) throw FileOpenError("Cannot read the record \"" + recordPath + "\"", recordPath);
    if (const int error = platform::CreateDirectories(platform::FolderOf(path)))
        throw FileCreateError(
            "Cannot create the folder of \"" + path + "\". " + platform::SystemReason(error), path,
            platform::SystemReason(error));

    std::vector<std::uint8_t> plain(kEntryHeaderSize + jpeg.size());
    std::uint8_t* at = plain.data();
    std::memcpy(at, kMagic, sizeof kMagic);
    at += sizeof kMagic;
    StoreLittle<std::uint64_t>(at, print->size);
    at += 8;
    std::memcpy(at, print->digest, kDigestSize);
    at += kDigestSize;
    // At most 19 bytes are copied. The 20th byte and any unused ones stay zero from the vector's
    // initialization, which gives Read's strnlen an end.
    dateTaken.substr(0, kDateSize - 1).copy(reinterpret_cast<char*>(at), kDateSize - 1);
    at += kDateSize;
    StoreLittle(at, static_cast<std::uint32_t>(jpeg.size()));
    at += 4;
    Digest(jpeg.data(), jpeg.size(), at);
    at += kDigestSize;
    std::memcpy(at, jpeg.data(), jpeg.size());
    MemoryStream source(std::move(plain));  // burnt when it goes
    container_.EncryptStreamToFile(source, path);
}

std::optional<LargeThumbnail> LargeThumbnailStore::Read(const std::string& recordPath, bool withPicture) {
    const std::string path = LargeThumbnailPath(dataDir_, recordPath);
    if (path.empty() || !platform::IsRegularFile(path)) return std::nullopt;
    try {
        std::vector<std::uint8_t> plain;
        if (withPicture) {
            MemoryStream target;
            container_.DecryptFileToStream(path, target);
            plain = target.TakeBytes();
        } else {
            // Decrypts only enough to cover the container header and the entry header, which is
            // enough to check the fingerprint and read the date.
            plain = container_.DecryptFilePrefix(path, Container::HeaderSize + kEntryHeaderSize);
        }
        // Wipes the plain bytes on every return below and on an exception.
        const platform::WipedOnExit wipe(plain);
        if (plain.size() < kEntryHeaderSize || std::memcmp(plain.data(), kMagic, sizeof kMagic) != 0)
            return std::nullopt;
        const std::uint8_t* at = plain.data() + sizeof kMagic;
        const std::optional<Fingerprint> print = FingerprintOf(recordPath);
        // A size or digest that differs means another record now holds this stamp, so the entry is
        // stale and reads as missing.
        if (!print || LoadLittle<std::uint64_t>(at) != print->size ||
            std::memcmp(at + 8, print->digest, kDigestSize) != 0)
            return std::nullopt;
        at += 8 + kDigestSize;
        LargeThumbnail entry;
        entry.dateTaken.assign(reinterpret_cast<const char*>(at),
                               ::strnlen(reinterpret_cast<const char*>(at), kDateSize - 1));
        at += kDateSize;
        const std::uint32_t length = LoadLittle<std::uint32_t>(at);
        at += 4;
        // The length is checked even without the picture, so a header with an impossible length is
        // rejected either way.
        if (length == 0 || length > kMaxEntryJpeg) return std::nullopt;
        if (withPicture) {
            std::uint8_t digest[kDigestSize];
            // With the picture, the decrypted size must equal the header plus exactly length
            // bytes. For a 5000-byte JPEG that is 5104.
            if (plain.size() != kEntryHeaderSize + length) return std::nullopt;
            Digest(plain.data() + kEntryHeaderSize, length, digest);
            if (std::memcmp(digest, at, kDigestSize) != 0) return std::nullopt;
            entry.jpeg.assign(plain.begin() + kEntryHeaderSize, plain.end());
        }
        return entry;
    } catch (const Error&) {
        return std::nullopt;
    }
}

void RemoveLargeThumbnail(const std::string& dataDir, const std::string& pairPath) {
    if (const std::string path = LargeThumbnailPath(dataDir, pairPath); !path.empty())
        platform::RemoveFile(path);
}

void MoveLargeThumbnail(const std::string& dataDir, const std::string& fromPairPath,
                        const std::string& toPairPath) {
    const std::string from = LargeThumbnailPath(dataDir, fromPairPath);
    const std::string to = LargeThumbnailPath(dataDir, toPairPath);
    // With no source entry there is nothing to move.
    if (from.empty() || !platform::IsRegularFile(from)) return;
    // Whatever stands at the target is stale: that stamp was free there.
    if (!to.empty()) {
        // The stamp was free at the target when chosen, so whatever is there is stale and is
        // removed before MoveNoReplace, which would otherwise fail on it.
        platform::RemoveFile(to);
        if (platform::CreateDirectories(platform::FolderOf(to)) == 0 &&
            platform::MoveNoReplace(from, to) == 0)
            return;
    }
    // Reached when there is no target path or the folder or move step failed. The source entry is
    // deleted so that no orphan remains at the old stamp.
    platform::RemoveFile(from);
}

void RemoveLargeThumbnailFolder(const std::string& dataDir, const std::string& vaultFolder) {
    const std::string folder = LargeThumbnailFolder(dataDir, vaultFolder);
    if (!folder.empty() && platform::IsRealDirectory(folder)) RemoveFolderTree(folder);
}

void RenameLargeThumbnailFolder(const std::string& dataDir, const std::string& fromVaultFolder,
                                const std::string& toVaultFolder) {
    const std::string from = LargeThumbnailFolder(dataDir, fromVaultFolder);
    const std::string to = LargeThumbnailFolder(dataDir, toVaultFolder);
    if (from.empty() || !platform::IsRealDirectory(from)) return;
    // If the rename cannot happen, the old tree is dropped; its entries are simply made again
    // later.
    if (to.empty() || platform::MoveNoReplace(from, to) != 0) RemoveFolderTree(from);
}

void RemoveLargeThumbnails(const std::string& dataDir) {
    const std::string root = LargeThumbnailRoot(dataDir);
    if (platform::IsRealDirectory(root)) RemoveFolderTree(root);
}

std::vector<std::string> AllRecordPaths(const std::string& dataDir) {
    std::vector<std::string> records;
    const std::string root = VaultRootPath(dataDir);
    if (platform::IsRealDirectory(root)) Collect(dataDir, root, records);
    return records;
}

// Reads the catalogue header's source name and the picture bytes; any Error here means false
// rather than a raise.
bool MakeLargeThumbnail(LargeThumbnailStore& store, const VaultKey& key, const std::string& recordPath) {
    std::vector<std::uint8_t> picture;
    std::string name;
    try {
        name = CatalogueReader(key).RecordHeader(recordPath).sourcePath;
        picture = ReadPicture(key, ItemTag{ReplaceExtension(recordPath, kThumbnailExt), {}});
    } catch (const Error&) {
        platform::SecureWipe(picture);
        return false;
    }
    imaging::Thumbnail made =
        imaging::MakeThumbnail(picture.data(), picture.size(), name, kLargeThumbnailSide);
    // Every decoded buffer is wiped as soon as it is no longer needed. The small JPEG is never
    // used here.
    platform::SecureWipe(picture);
    platform::SecureWipe(made.jpeg);
    if (made.large.empty()) return false;
    try {
        store.Write(recordPath, made.large, made.dateTaken);
    } catch (...) {
        platform::SecureWipe(made.large);
        throw;
    }
    platform::SecureWipe(made.large);
    return true;
}

LargeThumbnailRepair RebuildLargeThumbnails(const std::string& dataDir, const VaultKey& key) {
    LargeThumbnailRepair repair;
    const std::string root = LargeThumbnailRoot(dataDir);
    if (platform::IsRealDirectory(root))
        RemoveOrphans(dataDir, root, VaultRootPath(dataDir), &repair.removed);
    LargeThumbnailStore store(dataDir, key);
    for (const std::string& record : AllRecordPaths(dataDir)) {
        // A full Read also checks the JPEG digest, so only entries that are missing, damaged or
        // stale get remade.
        if (store.Read(record, true)) continue;
        try {
            if (MakeLargeThumbnail(store, key, record))
                ++repair.made;
            else
                ++repair.failed;
        } catch (const Error&) {
            // A failed Write counts as failed and the loop goes on. Exceptions that are not Error
            // propagate.
            ++repair.failed;
        }
    }
    return repair;
}

}  // namespace qm
