#include "vault/vault_check.h"

#include <sys/stat.h>
#include <exception>
#include <unordered_set>
#include <utility>

#include "imaging/picture.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/streams.h"
#include "vault/catalogue.h"
#include "vault/image_files.h"
#include "vault/record.h"
#include "vault/record_stream.h"

namespace qm {
namespace {

// A destination that only counts what is written to it: reading a whole
// record back without keeping it.
class CountingStream : public Stream {
public:
    std::int64_t Size() const override { return size_; }
    std::int64_t Position() const override { return size_; }
    void SetPosition(std::int64_t) override {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t count) override {
        size_ += count;
        return count;
    }

private:
    std::int64_t size_ = 0;
};

struct FolderContents {
    std::string folder;
    std::vector<std::string> pairs;  // thumbnail file names that have a record
};

bool EndsWith(const std::string& name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A file being written goes to "." + its name + ".XXXXXX.part" until it is
// complete; one still there after the write has ended was cut short.
bool IsTemporaryName(const std::string& name) {
    return !name.empty() && name.front() == '.' && EndsWith(name, ".part");
}

// Collects the pairs of folder and everything below it; reports the split
// pairs and temporary files on the way.
void Survey(const std::string& folder, std::vector<FolderContents>& folders,
            std::vector<VaultFinding>& findings) {
    FolderContents contents{folder, {}};
    std::unordered_set<std::string> names;
    const auto entries = platform::ListDirectory(folder);
    for (const auto& entry : entries) {
        if (!entry.isDirectory) names.insert(entry.name);
    }
    std::vector<std::string> subfolders;
    for (const auto& entry : entries) {
        const std::string path = platform::JoinPath(folder, entry.name);
        if (entry.isDirectory) {
            subfolders.push_back(path);
        } else if (IsTemporaryName(entry.name)) {
            findings.push_back({VaultFinding::Kind::TemporaryFile, path,
                                "a file left behind by a write that did not complete"});
        } else if (EndsWith(entry.name, kThumbnailExt)) {
            if (names.contains(ReplaceExtension(entry.name, kRecordExt))) {
                contents.pairs.push_back(entry.name);
            } else {
                findings.push_back({VaultFinding::Kind::ThumbnailWithoutRecord, path,
                                    "a thumbnail file without its record file"});
            }
        } else if (EndsWith(entry.name, kRecordExt)) {
            if (!names.contains(ReplaceExtension(entry.name, kThumbnailExt))) {
                findings.push_back({VaultFinding::Kind::RecordWithoutThumbnail, path,
                                    "a record file without its thumbnail file: its picture is "
                                    "not listed"});
            }
        }
    }
    folders.push_back(std::move(contents));
    for (const auto& sub : subfolders) Survey(sub, folders, findings);
}

std::int64_t FileLength(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

// What is wrong with one pair; empty when it reads back sound.
std::string CheckPair(Container& container, const std::string& thumbnailPath) {
    const std::string recordPath = ReplaceExtension(thumbnailPath, kRecordExt);
    const std::int64_t recordLength = FileLength(recordPath);
    const auto minimum = static_cast<std::int64_t>(Container::HeaderSize + kImageHeaderSize);
    if (recordLength < minimum) return "the record file is too short to hold a picture";

    const ImageHeader header = ReadRecordHeader(container, recordPath);
    const auto pictureLength = static_cast<std::uint32_t>(recordLength - minimum);
    if (header.sourceSize != pictureLength) {
        return "the record's header does not match its length (damaged, or written under "
               "another password)";
    }
    CountingStream sink;
    container.DecryptFileToStream(recordPath, sink);

    if (FileLength(thumbnailPath) < Container::HeaderSize) return "the thumbnail file is too short";
    const std::vector<std::uint8_t> jpeg = ReadThumbnail(container, thumbnailPath);
    const bool decoded = header.pictureWidth != 0 && header.pictureHeight != 0;
    if (jpeg.empty()) {
        return decoded ? "the thumbnail is empty although the picture has a size" : "";
    }
    const auto picture = imaging::DecodePicture(jpeg.data(), jpeg.size(), "thumbnail.jpg", 64, 64);
    if (!picture.ok() || picture.height != 100) return "the thumbnail is not a readable picture";
    return {};
}

}  // namespace

VaultCheckReport CheckVault(Container& container, const std::string& vaultRoot, const ProgressFn& progress) {
    VaultCheckReport report;
    std::vector<FolderContents> folders;
    Survey(vaultRoot, folders, report.findings);

    std::size_t total = 0;
    for (const auto& f : folders) total += f.pairs.size();
    imaging::Initialize();
    for (const auto& f : folders) {
        for (const auto& name : f.pairs) {
            if (progress && !progress(report.pairsChecked, total)) {
                report.cancelled = true;
                return report;
            }
            const std::string thumbnailPath = platform::JoinPath(f.folder, name);
            std::string problem;
            try {
                problem = CheckPair(container, thumbnailPath);
            } catch (const Error& error) {
                problem = error.what();
            }
            if (!problem.empty()) {
                report.findings.push_back({VaultFinding::Kind::DamagedPair, thumbnailPath, problem});
            }
            ++report.pairsChecked;
        }
    }
    if (progress) progress(report.pairsChecked, total);
    return report;
}

}  // namespace qm
