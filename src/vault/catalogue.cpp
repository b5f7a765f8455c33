#include "vault/catalogue.h"

#include <algorithm>
#include <exception>
#include <string_view>

#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/vault_key.h"

namespace qm {
std::string CatalogueEntry::TopText() const {
    return SourceFileName(header.sourcePath);
}

std::string CatalogueEntry::BottomText() const {
    return std::to_string(header.pictureWidth) + "x" + std::to_string(header.pictureHeight);
}

std::vector<std::string> PairedThumbnailNames(const std::string& folder) {
    // One pass over the folder as the file system gives it, keeping only
    // thumbnail names and record stems, so that a folder of many thousand
    // pictures costs little memory; only the thumbnails are put in the
    // listing's order. Pairs are matched within this one enumeration, which
    // saves a look-up per picture and sees the folder at one moment. A
    // folder that cannot be read lists as empty.
    const std::size_t extLength = std::string_view(kThumbnailExt).size();
    std::vector<std::string> thumbnails;
    std::vector<std::string> recordStems;
    platform::ForEachEntry(folder, [&](std::string_view name, platform::EntryType type) {
        // A FIFO, socket or device under a picture's name stays in: opening
        // it (never waiting on it) reports it clearly.
        if (type == platform::EntryType::Directory || type == platform::EntryType::Symlink) return;
        if (name.empty() || name.front() == '.') return;
        if (name.ends_with(kThumbnailExt)) {
            thumbnails.emplace_back(name);
        } else if (name.ends_with(kRecordExt)) {
            recordStems.emplace_back(name.substr(0, name.size() - extLength));
        }
    });
    std::sort(recordStems.begin(), recordStems.end());
    std::erase_if(thumbnails, [&](const std::string& name) {
        return !std::binary_search(recordStems.begin(), recordStems.end(),
                                   std::string_view(name).substr(0, name.size() - extLength));
    });
    recordStems = {};
    std::sort(thumbnails.begin(), thumbnails.end(), platform::ListingOrderLess);
    return thumbnails;
}

CatalogueReader::CatalogueReader(const VaultKey& key) : container_(std::make_unique<Container>(key.Text())) {}

CatalogueReader::~CatalogueReader() = default;

ImageHeader CatalogueReader::RecordHeader(const std::string& recordPath) {
    // One open, one read of the prefix and one close: the listing's whole
    // cost per picture besides the key set-up.
    std::vector<std::uint8_t> prefix(kRecordPrefixSize);
    prefix.resize(platform::ReadFileStart(recordPath, prefix.data(), prefix.size()));
    std::vector<std::uint8_t> plain;
    // Shorter than the container's own salt and IV: there is no header to
    // read, but the entry still lists, so that its files stay reachable.
    if (prefix.size() >= static_cast<std::size_t>(Container::HeaderSize)) {
        MemoryStream cipherText(std::move(prefix));
        MemoryStream decrypted;
        container_->DecryptStreamToStream(cipherText, decrypted);
        plain = decrypted.TakeBytes();
    }
    // Of 308 bytes the first 288 decrypt exactly; a shorter file decrypts
    // whole. Either way the header's 276 bytes are exact.
    ImageHeader header = DecodeImageHeader(plain.data(), std::min(plain.size(), kImageHeaderSize));
    platform::SecureWipe(plain);
    return header;
}

std::vector<std::uint8_t> CatalogueReader::Thumbnail(const std::string& thumbnailPath) {
    FileStream file(thumbnailPath, FileStream::Mode::OpenRead);
    // A thumbnail is a small JPEG; anything larger is damage, not a reason
    // to read gigabytes into memory.
    if (file.Size() > static_cast<std::int64_t>(kMaxThumbnailFileSize)) return {};
    MemoryStream plain;
    try {
        container_->DecryptStreamToStream(file, plain);
    } catch (const ReadError&) {
        return {};  // too short to be a container: no picture
    }
    return plain.TakeBytes();
}

std::optional<CatalogueEntry> CatalogueReader::Entry(const std::string& folder,
                                                     const std::string& thumbnailName, bool withThumbnail) {
    const std::string thumbnailPath = platform::JoinPath(folder, thumbnailName);
    const std::string recordPath = ReplaceExtension(thumbnailPath, kRecordExt);
    CatalogueEntry entry;
    try {
        entry.header = RecordHeader(recordPath);
        // Reading the thumbnail shows it is still there. Without it, the
        // pair is taken as the enumeration found it: one whose thumbnail went
        // a moment ago lists, as it would had it gone a moment later.
        if (withThumbnail) entry.thumbnail = Thumbnail(thumbnailPath);
        entry.tag = ItemTag{thumbnailPath, entry.header.sourcePath};
    } catch (const FileOpenError&) {
        // Deleted or moved by another program while the listing ran.
        if (!platform::Exists(recordPath) || !platform::Exists(thumbnailPath)) return std::nullopt;
        throw;
    }
    return entry;
}

std::vector<CatalogueEntry> ListImages(const VaultKey& key, const std::string& folder,
                                       const ProgressFn& progress) {
    const std::vector<std::string> names = PairedThumbnailNames(folder);
    CatalogueReader reader(key);
    std::vector<CatalogueEntry> entries;
    entries.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (progress && !progress(i, names.size())) return entries;
        if (auto entry = reader.Entry(folder, names[i])) entries.push_back(std::move(*entry));
    }
    if (progress) progress(names.size(), names.size());
    return entries;
}

}  // namespace qm
