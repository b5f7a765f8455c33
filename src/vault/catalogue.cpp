#include "vault/catalogue.h"

#include <algorithm>
#include <exception>
#include <unordered_set>

#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

bool EndsWith(const std::string& name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

std::string CatalogueEntry::TopText() const {
    return SourceFileName(header.sourcePath);
}

std::string CatalogueEntry::BottomText() const {
    return std::to_string(header.pictureWidth) + "x" + std::to_string(header.pictureHeight);
}

std::vector<std::string> PairedThumbnailNames(const std::string& folder) {
    std::vector<platform::DirEntry> entries;
    try {
        entries = platform::ListDirectory(folder);
    } catch (const std::exception&) {
        return {};  // a folder that cannot be read lists as empty
    }

    // Pairs are matched within this one enumeration, which saves a look-up
    // per picture and sees the folder at one moment.
    std::unordered_set<std::string> records;
    std::vector<std::string> thumbnails;
    for (const auto& entry : entries) {
        // A FIFO, socket or device under a picture's name stays in: opening
        // it (never waiting on it) reports it clearly.
        if (entry.isDirectory || entry.isSymlink) continue;
        if (entry.name.empty() || entry.name.front() == '.') continue;
        if (EndsWith(entry.name, kThumbnailExt)) {
            thumbnails.push_back(entry.name);
        } else if (EndsWith(entry.name, kRecordExt)) {
            records.insert(entry.name);
        }
    }
    std::erase_if(thumbnails, [&](const std::string& name) {
        return !records.contains(ReplaceExtension(name, kRecordExt));
    });
    return thumbnails;
}

CatalogueReader::CatalogueReader(const VaultKey& key)
    : container_(std::make_unique<Container>(std::string(key.Text()))) {}

CatalogueReader::~CatalogueReader() = default;

ImageHeader CatalogueReader::RecordHeader(const std::string& recordPath) {
    std::vector<std::uint8_t> plain;
    try {
        plain = container_->DecryptFilePrefix(recordPath, static_cast<std::int64_t>(kRecordPrefixSize));
    } catch (const ReadError&) {
        // Shorter than the container's own salt and IV: there is no header to
        // read, but the entry still lists, so that its files stay reachable.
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
        if (!platform::Exists(thumbnailPath)) return std::nullopt;
        entry.tag = ItemTag{thumbnailPath, entry.header.sourcePath};
        if (withThumbnail) entry.thumbnail = Thumbnail(thumbnailPath);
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
