/*
 * Decides whether a file to be imported already sits in a vault folder as a picture record, going
 * from cheap checks to costly ones. Records caches each folder's record files keyed by length.
 * AlreadyIn picks the records exactly kRecordOverhead longer than the file. SamePicture checks
 * that a candidate's thumbnail exists, then its decrypted header, then streams the whole
 * decryption into a ComparingStream that reads the source alongside. Any mismatch or read failure
 * counts as not the same.
 */
#include "vault/duplicates.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "platform/streams.h"
#include "vault/record.h"
#include "vault/record_stream.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

// Example: a 1000-byte picture's record is 1000 + HeaderSize + kImageHeaderSize bytes long.
constexpr std::int64_t kRecordOverhead = Container::HeaderSize + static_cast<std::int64_t>(kImageHeaderSize);

bool EndsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Raised inside a decryption to stop it at the first byte that differs.
struct Differs {};

// A write-only stream that compares what is written with a file's bytes.
class ComparingStream : public Stream {
public:
    // Reads file forward in step with the writes, so the source is compared as the decryption
    // produces it.
    explicit ComparingStream(FileStream& file) : file_(file) {}

    // Counts only bytes that matched, so SamePicture can tell a source longer than the payload.
    std::int64_t Size() const override { return position_; }
    std::int64_t Position() const override { return position_; }
    void SetPosition(std::int64_t) override {}  // the decryption rewinds its destination at the end
    std::int64_t Read(void*, std::int64_t) override { throw ReadError("Stream read error"); }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        const auto* bytes = static_cast<const std::uint8_t*>(buffer);
        for (std::int64_t at = 0; at < count;) {
            // Compares at most 1 MiB at a time, so a large write needs no buffer of its own size.
            const auto n = static_cast<std::size_t>(std::min<std::int64_t>(count - at, kChunk));
            chunk_.resize(n);
            // A short read means the source ended before the payload did, which counts as a
            // difference.
            if (file_.Read(chunk_.data(), static_cast<std::int64_t>(n)) != static_cast<std::int64_t>(n) ||
                std::memcmp(chunk_.data(), bytes + at, n) != 0) {
                platform::SecureWipe(chunk_);
                throw Differs{};
            }
            at += static_cast<std::int64_t>(n);
        }
        position_ += count;
        return count;
    }

    ~ComparingStream() override { platform::SecureWipe(chunk_); }

private:
    static constexpr std::int64_t kChunk = std::int64_t{1} << 20;
    FileStream& file_;
    std::vector<std::uint8_t> chunk_;
    std::int64_t position_ = 0;
};

}  // namespace

DuplicateFinder::DuplicateFinder(const VaultKey& key) : container_(std::make_unique<Container>(key.Text())) {}

DuplicateFinder::~DuplicateFinder() = default;

// The cache is filled once per folder name and never refreshed, so records added to a folder after
// its first look are not seen.
const DuplicateFinder::RecordsBySize& DuplicateFinder::Records(const std::string& folder) {
    auto found = folders_.find(folder);
    if (found != folders_.end()) return found->second;
    RecordsBySize records;
    platform::ForEachEntry(folder, [&](std::string_view name, platform::EntryType type) {
        if (type != platform::EntryType::Regular) return;
        if (name.empty() || name.front() == '.' || !EndsWith(name, kRecordExt)) return;
        std::string path = platform::JoinPath(folder, std::string(name));
        struct stat st {};
        // stat gives the length and rechecks the type; an entry gone or replaced since the
        // enumeration is skipped.
        if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
        records.emplace(static_cast<std::int64_t>(st.st_size), std::string(name));
    });
    // A std::map keeps its elements in place, so the returned reference stays valid while other
    // folders are added.
    return folders_.emplace(folder, std::move(records)).first->second;
}

bool DuplicateFinder::AlreadyIn(const std::string& folder, const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const RecordsBySize& records = Records(folder);
    // Only records exactly kRecordOverhead longer than the file can hold it.
    const auto [first, last] = records.equal_range(static_cast<std::int64_t>(st.st_size) + kRecordOverhead);
    for (auto it = first; it != last; ++it) {
        if (SamePicture(platform::JoinPath(folder, it->second), file, static_cast<std::int64_t>(st.st_size)))
            return true;
    }
    return false;
}

bool DuplicateFinder::SamePicture(const std::string& recordPath, const std::string& file, std::int64_t size) {
    // A record without its thumbnail is not listed: a picture the user cannot
    // see is no reason to leave one out.
    if (!platform::FileExists(ReplaceExtension(recordPath, kThumbnailExt))) return false;
    try {
        const std::vector<std::uint8_t> prefix = container_->DecryptFilePrefix(recordPath, kRecordPrefixSize);
        const ImageHeader header =
            DecodeImageHeader(prefix.data(), std::min(prefix.size(), kImageHeaderSize));
        if (header.sourceSize != static_cast<std::uint32_t>(size) ||
            SourceFileName(header.sourcePath) != platform::NameOf(file)) {
            return false;
        }
        FileStream record(recordPath, FileStream::Mode::OpenRead);
        FileStream source(file, FileStream::Mode::OpenRead);
        ComparingStream comparing(source);
        RecordPayloadStream payload(comparing);
        container_->DecryptStreamToStream(record, payload);
        return comparing.Size() == size;
    } catch (const Differs&) {
        return false;
    } catch (const Error&) {
        return false;  // unreadable either side: not known to be the same
    }
}

}  // namespace qm
