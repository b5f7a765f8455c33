/*
 * Checks a vault's pairs of record and thumbnail files for damage and, when asked, repairs what
 * can be put right without losing a picture. CheckVault first has a Checker survey the root and
 * every folder below it. The survey reports leftovers and split pairs, removing or completing them
 * under repair, and gathers the complete pairs of each folder. Each gathered pair is then judged
 * by CheckPair from file lengths and a decrypted prefix of each file, and with the deep option
 * also by CheckDeep, which decrypts both files whole and decodes them. Progress is reported per
 * pair and can stop the run between pairs.
 */
#include "vault/vault_check.h"

#include <sys/stat.h>

#include <exception>
#include <unordered_set>
#include <utility>

#include "crypto/container.h"
#include "imaging/picture.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/streams.h"
#include "vault/record.h"
#include "vault/record_stream.h"
#include "vault/recovery.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

// A deep check decodes pictures up to this size in memory; larger ones are
// read through and decrypted, but not decoded, so the check's memory stays
// bounded.
constexpr std::int64_t kDeepDecodeLimit = std::int64_t{256} << 20;

// The shortest record that can be sound: a container header plus an image header. CheckPair
// compares whatever lies beyond these two headers with the picture size the header states.
constexpr std::int64_t kRecordMinimum = Container::HeaderSize + static_cast<std::int64_t>(kImageHeaderSize);

// A destination that only counts what is written to it: reading a whole
// record back without keeping it.
class CountingStream : public Stream {
public:
    // Position always equals the count written, so the sink behaves as an append-only stream
    // standing at its end; reads give nothing and seeks are ignored.
    std::int64_t Size() const override { return size_; }
    std::int64_t Position() const override { return size_; }
    void SetPosition(std::int64_t) override {}
    std::int64_t Read(void*, std::int64_t) override { return 0; }
    std::int64_t Write(const void*, std::int64_t count) override {
        // Every byte is accepted and counted but never stored, so decrypting a record of any size
        // through this sink takes no memory for its bytes.
        size_ += count;
        return count;
    }

private:
    std::int64_t size_ = 0;
};

// One folder's complete pairs, gathered by Survey and checked afterwards by CheckVault.
struct FolderContents {
    std::string folder;
    std::vector<std::string> pairs;  // thumbnail file names that have a record
};

// The length of a regular file, or -1 when the path is missing, cannot be read, or is anything
// else; lstat does not follow a symbolic link, so a link counts as not a regular file.
std::int64_t FileLength(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return st.st_size;
}

class Checker {
public:
    // A single Container keyed with the vault key's text serves every decryption and encryption of
    // the run.
    Checker(const VaultKey& key, const VaultCheckOptions& options)
        : container_(key.Text()), options_(options) {}

    // Collects the pairs of folder and everything below it; reports (and
    // with repair, puts right) the split pairs and leftovers on the way.
    void Survey(const std::string& folder, std::vector<FolderContents>& folders,
                std::vector<VaultFinding>& findings) {
        FolderContents contents{folder, {}};
        // The names of every non-folder entry are collected before the main loop, so each half of
        // a pair finds its partner whatever order the listing gives.
        std::unordered_set<std::string> names;
        const auto entries = platform::ListDirectory(folder);
        for (const auto& entry : entries) {
            if (!entry.isDirectory) names.insert(entry.name);
        }
        std::vector<std::string> subfolders;
        for (const auto& entry : entries) {
            const std::string path = platform::JoinPath(folder, entry.name);
            // Leftover names are tested first, so such a file is never taken as half a pair; a
            // symbolic link with such a name falls through to the other branches instead of being
            // removed.
            if (IsLeftoverName(entry.name) && !entry.isSymlink) {
                VaultFinding finding{VaultFinding::Kind::TemporaryFile,
                                     path,
                                     "a file left behind by a write that did not complete",
                                     {}};
                if (options_.repair) {
                    // A leftover folder is removed as a folder and a file as a file; the finding
                    // records whether that worked, with the system's reason when it did not.
                    const int error =
                        entry.isDirectory ? platform::RemoveFolder(path) : platform::RemoveFile(path);
                    finding.repair =
                        error == 0 ? "removed" : "could not be removed: " + platform::SystemReason(error);
                }
                findings.push_back(std::move(finding));
            } else if (entry.isDirectory) {
                // Subfolders are only noted here and surveyed after this folder's own entries, so
                // folders ends up in depth-first order, each folder before those below it.
                subfolders.push_back(path);
            } else if (entry.name.ends_with(kThumbnailExt)) {
                // A thumbnail whose name with the record extension is also present makes a pair.
                // Each pair is recorded once, under its thumbnail name, and its record side is
                // passed over silently below.
                if (names.contains(ReplaceExtension(entry.name, kRecordExt))) {
                    contents.pairs.push_back(entry.name);
                } else {
                    VaultFinding finding{VaultFinding::Kind::ThumbnailWithoutRecord,
                                         path,
                                         "a thumbnail file without its record file",
                                         {}};
                    if (options_.repair) {
                        const int error = platform::RemoveFile(path);
                        finding.repair =
                            error == 0 ? "removed" : "could not be removed: " + platform::SystemReason(error);
                    }
                    findings.push_back(std::move(finding));
                }
            } else if (entry.name.ends_with(kRecordExt)) {
                if (!names.contains(ReplaceExtension(entry.name, kThumbnailExt))) {
                    VaultFinding finding{
                        VaultFinding::Kind::RecordWithoutThumbnail,
                        path,
                        "a record file without its thumbnail file: its picture is not listed",
                        {}};
                    // Under repair the record is kept and given an empty thumbnail, never removed,
                    // since it may still hold a picture; the new thumbnail is not among this run's
                    // pairs.
                    if (options_.repair) finding.repair = GiveThumbnail(path);
                    findings.push_back(std::move(finding));
                }
            }
        }
        folders.push_back(std::move(contents));
        for (const auto& sub : subfolders) Survey(sub, folders, findings);
    }

    // What is wrong with one pair; empty when it reads back sound.
    std::string CheckPair(const std::string& thumbnailPath) {
        const std::string recordPath = ReplaceExtension(thumbnailPath, kRecordExt);
        const std::int64_t recordLength = FileLength(recordPath);
        if (recordLength < 0) return "the record is not a regular file";
        if (recordLength < kRecordMinimum) return "the record file is too short to hold a picture";

        const std::vector<std::uint8_t> prefix = container_.DecryptFilePrefix(recordPath, kRecordPrefixSize);
        const ImageHeader header =
            DecodeImageHeader(prefix.data(), std::min(prefix.size(), kImageHeaderSize));
        // The check accepts a present count equal to the stated sourceSize plus any whole multiple
        // of 2^32. For a header stating 1000, a present of 1000 or of 4294968296 passes, while
        // 999, 1001 or 2000 fail.
        const std::int64_t present = recordLength - kRecordMinimum;
        if (present < header.sourceSize || (present - header.sourceSize) % (std::int64_t{1} << 32) != 0) {
            return "the record's header does not match its length (damaged, or written under another "
                   "password)";
        }

        const std::int64_t thumbnailLength = FileLength(thumbnailPath);
        if (thumbnailLength < 0) return "the thumbnail is not a regular file";
        if (thumbnailLength < Container::HeaderSize) return "the thumbnail file is too short";
        // At most kMaxThumbnailFileSize bytes may follow the container header; a longer file is
        // rejected before any of it is decrypted.
        if (thumbnailLength > Container::HeaderSize + static_cast<std::int64_t>(kMaxThumbnailFileSize)) {
            return "the thumbnail file is far too large to be a thumbnail";
        }
        const bool decoded = header.pictureWidth != 0 && header.pictureHeight != 0;
        // A thumbnail with nothing after its container header is sound only when the header states
        // no picture size (0 x 0).
        if (thumbnailLength == Container::HeaderSize) {
            return decoded ? "the thumbnail is empty although the picture has a size" : "";
        }
        const std::vector<std::uint8_t> start =
            container_.DecryptFilePrefix(thumbnailPath, Container::HeaderSize + 8);
        if (start.size() < 3 || start[0] != 0xFF || start[1] != 0xD8 || start[2] != 0xFF) {
            return "the thumbnail is not a JPEG picture (damaged, or written under another password)";
        }
        // Without the deep option, a pair that passed the length and prefix tests is reported
        // sound.
        return options_.deep ? CheckDeep(recordPath, thumbnailPath, header, present) : "";
    }

private:
    std::string CheckDeep(const std::string& recordPath, const std::string& thumbnailPath,
                          const ImageHeader& header, std::int64_t pictureBytes) {
        // The thumbnail is decrypted whole into memory, which is bounded because CheckPair has
        // already limited its length.
        FileStream thumbnailFile(thumbnailPath, FileStream::Mode::OpenRead);
        MemoryStream jpeg;
        container_.DecryptStreamToStream(thumbnailFile, jpeg);
        const auto thumbnail =
            imaging::DecodePicture(jpeg.Data(), jpeg.Bytes().size(), "thumbnail.jpg", 64, 64);
        if (!thumbnail.ok()) return "the thumbnail does not decode";

        FileStream record(recordPath, FileStream::Mode::OpenRead);
        // A record beyond kDeepDecodeLimit (256 MiB) is still decrypted to its end, so an Error
        // raised on the way is reported by CheckVault, but its bytes are only counted.
        if (pictureBytes > kDeepDecodeLimit) {
            CountingStream sink;
            container_.DecryptStreamToStream(record, sink);
            return {};
        }
        MemoryStream picture;
        RecordPayloadStream payload(picture);
        container_.DecryptStreamToStream(record, payload);
        const bool decodedAtImport = header.pictureWidth != 0 && header.pictureHeight != 0;
        // A picture that did not decode at import is not expected to decode now, so for it only
        // the decryption is checked.
        if (!decodedAtImport) return {};
        const auto decoded = imaging::DecodePicture(picture.Data(), picture.Bytes().size(),
                                                    SourceFileName(header.sourcePath), 64, 64);
        if (!decoded.ok()) return "the picture no longer decodes";
        return {};
    }

    // A record that lost its thumbnail is listed again with an empty one, as
    // a picture that did not decode would be; its bytes stay as they were.
    std::string GiveThumbnail(const std::string& recordPath) {
        try {
            MemoryStream none;
            // The thumbnail is encrypted from an empty source under the pair's thumbnail name.
            // CommitNoReplace fails when a thumbnail of that name appeared after the survey, and
            // that is reported instead of overwriting it.
            FileStream file(ReplaceExtension(recordPath, kThumbnailExt), FileStream::Mode::Create);
            container_.EncryptStreamToStream(none, file);
            if (!file.CommitNoReplace(ReplaceExtension(recordPath, kThumbnailExt)))
                return "a thumbnail appeared meanwhile";
            return "given an empty thumbnail: the picture is listed again";
        } catch (const Error& error) {
            return std::string("could not be given a thumbnail: ") + error.what();
        }
    }

    Container container_;
    VaultCheckOptions options_;
};

}  // namespace

VaultCheckReport CheckVault(Vault& vault, const VaultKey& key, const VaultCheckOptions& options,
                            const ProgressFn& progress) {
    VaultCheckReport report;
    Checker checker(key, options);
    std::vector<FolderContents> folders;
    // The survey, with its repairs, finishes before any pair is checked, so the total for progress
    // is known from the start.
    checker.Survey(vault.RootPath(), folders, report.findings);

    std::size_t total = 0;
    for (const auto& f : folders) total += f.pairs.size();
    // Imaging is set up only when something will be decoded.
    if (options.deep) imaging::Initialize();
    for (const auto& f : folders) {
        for (const auto& name : f.pairs) {
            // Progress is asked before each pair with the count done so far and the total; a false
            // answer ends the run, returning the findings made so far with cancelled set.
            if (progress && !progress(report.pairsChecked, total)) {
                report.cancelled = true;
                return report;
            }
            const std::string thumbnailPath = platform::JoinPath(f.folder, name);
            std::string problem;
            // An Error from one pair becomes that pair's DamagedPair finding, naming its
            // thumbnail, and the check moves on; other exceptions leave CheckVault.
            try {
                problem = checker.CheckPair(thumbnailPath);
            } catch (const Error& error) {
                problem = error.what();
            }
            if (!problem.empty()) {
                report.findings.push_back({VaultFinding::Kind::DamagedPair, thumbnailPath, problem, {}});
            }
            ++report.pairsChecked;
        }
    }
    // A last call reports completion, for example (12, 12) for twelve pairs; its answer is
    // ignored.
    if (progress) progress(report.pairsChecked, total);
    return report;
}

}  // namespace qm
