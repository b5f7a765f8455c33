/*
 * Reads, exports, deletes and moves pictures stored as a thumbnail file and a record file sharing
 * a stem. OpenRecord decrypts only a record's prefix to get its header and checks the stated size
 * against the file's length. DecryptPicture then streams just the picture's bytes. Export writes
 * to a temporary file and places it under the first free name. Delete and move write a journal
 * before the first change and sync every touched folder before ending it. Each operation records
 * failures and warnings per picture rather than stopping, and consults progress before each
 * picture so it can be cancelled.
 */
#include "vault/picture_ops.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <set>
#include <unordered_set>

#include "crypto/container.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/streams.h"
#include "vault/catalogue.h"
#include "vault/large_thumbnails.h"
#include "vault/picture_errors.h"
#include "vault/record_stream.h"
#include "vault/recovery.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

// Compares device and inode, so two spellings of one folder count as the same. If either stat
// fails, it falls back to comparing the strings.
bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// With no callback the work goes on; otherwise a false answer from the callback means cancel.
bool Report(const ProgressFn& progress, std::size_t done, std::size_t total) {
    return !progress || progress(done, total);
}

// A record opened for its picture: the header read from its prefix, and how
// many of the bytes behind the header are the picture's.
struct OpenedRecord {
    // Decoded from the decrypted prefix; its sourceSize holds only the low 32 bits.
    ImageHeader header;
    // The stated size with whole multiples of 4 GiB added back from the file's length.
    std::int64_t pictureBytes = 0;
    // True when bytes remain after the picture; export then warns that they were left out.
    bool longerThanStated = false;
};

// Checks a record against its own header before anything is decrypted
// whole: a record shorter than its header says is damaged (or written under
// another key) and is refused; extra bytes behind the picture are left out.
// The header's size holds only the low 32 bits of a picture's size.
OpenedRecord OpenRecord(Container& container, const std::string& recordPath, std::int64_t length) {
    const auto minimum = static_cast<std::int64_t>(Container::HeaderSize + kImageHeaderSize);
    if (length < minimum) {
        throw PictureError("The record file \"" + recordPath +
                           "\" is damaged: it is too short to hold a picture");
    }
    OpenedRecord opened;
    // Only the prefix is decrypted. The header is decoded from at most kImageHeaderSize of its
    // bytes.
    const std::vector<std::uint8_t> prefix = container.DecryptFilePrefix(recordPath, kRecordPrefixSize);
    opened.header = DecodeImageHeader(prefix.data(), std::min(prefix.size(), kImageHeaderSize));
    const std::int64_t present = length - minimum;
    const std::int64_t stated = opened.header.sourceSize;
    if (present < stated) {
        throw PictureError("The record file \"" + recordPath +
                           "\" is damaged (or written under another password): "
                           "its header states " +
                           std::to_string(stated) + " bytes, but only " + std::to_string(present) +
                           " are there");
    }
    constexpr std::int64_t k4GiB = std::int64_t{1} << 32;
    // For example, stated 100 with 100 + 2^32 + 50 present gives 100 + 2^32 picture bytes. The
    // remaining 50 mark the record longer than stated.
    opened.pictureBytes = stated + (present - stated) / k4GiB * k4GiB;
    opened.longerThanStated = opened.pictureBytes < present;
    return opened;
}

// Decrypts the picture of an opened record into target.
void DecryptPicture(Container& container, FileStream& record, const OpenedRecord& opened, Stream& target) {
    // The bound ends reading at the container header, image header and picture bytes, so extra
    // bytes never reach the decryption.
    BoundedStream stated(
        record, Container::HeaderSize + static_cast<std::int64_t>(kImageHeaderSize) + opened.pictureBytes);
    RecordPayloadStream payload(target);
    container.DecryptStreamToStream(stated, payload);
}

// The stamp after stamp: the next number, or for a name that is no number
// (made by hand) the name with a counter.
std::string NextStamp(const std::string& stamp, int attempt) {
    // A stamp that parses wholly as a number is passed with attempt to StampText. Any other stamp
    // gets a counter: "x" at attempt 1 becomes "x-2".
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(stamp.data(), stamp.data() + stamp.size(), value);
    if (error == std::errc() && end == stamp.data() + stamp.size()) return StampText(value, attempt);
    return stamp + "-" + std::to_string(attempt + 1);
}

// The thumbnail's file name minus the thumbnail extension; the path must end in that extension.
std::string StampOf(const std::string& thumbnailPath) {
    const std::string name = platform::NameOf(thumbnailPath);
    return name.substr(0, name.size() - std::string_view(kThumbnailExt).size());
}

// Puts an exported file in place under out, or when that is taken under the
// first free NumberedName of it; never over anything. True when it got a new
// name. A name taken between the look and the rename is simply passed by.
bool PlaceExported(FileStream& file, const std::string& out) {
    // Tries out, then NumberedName with 2, 3 and so on. A name found existing is skipped, and
    // CommitNoReplace failing means it was taken meanwhile. For example, with "a.jpg" taken the
    // file lands as "a (2).jpg" and the result is true.
    const std::string folder = platform::FolderOf(out);
    const std::string name = platform::NameOf(out);
    for (int n = 1;; ++n) {
        const std::string path = n == 1 ? out : platform::JoinPath(folder, NumberedName(name, n));
        if (platform::Exists(path)) continue;
        if (file.CommitNoReplace(path)) return n > 1;
    }
}

}  // namespace

// The number goes before the last dot: "a.jpg" with 2 gives "a (2).jpg". A name without a dot, or
// whose only dot is its first character, gets it at the end: ".bashrc" gives ".bashrc (2)".
std::string NumberedName(std::string_view name, int n) {
    const std::string number = " (" + std::to_string(n) + ")";
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::string(name) + number;
    return std::string(name.substr(0, dot)) + number + std::string(name.substr(dot));
}

// The whole picture is held in memory. A damaged record raises the PictureError from OpenRecord.
std::vector<std::uint8_t> ReadPicture(const VaultKey& key, const ItemTag& tag) {
    const std::string recordPath = tag.RecordPath();
    Container container{key.Text()};
    FileStream record(recordPath, FileStream::Mode::OpenRead);
    const OpenedRecord opened = OpenRecord(container, recordPath, record.Size());
    MemoryStream picture;
    DecryptPicture(container, record, opened, picture);
    return picture.TakeBytes();
}

// Rejects empty, ".", ".." and any name with a slash, none of which names a file directly within
// targetFolder.
std::string ExportTargetPath(const std::string& targetFolder, const std::string& exportName) {
    if (exportName.empty() || exportName == "." || exportName == ".." ||
        exportName.find('/') != std::string::npos) {
        throw PictureError("The picture's file name \"" + exportName +
                           "\" cannot be used to export it into \"" + targetFolder + "\"");
    }
    return platform::JoinPath(platform::WithoutTrailingSlash(targetFolder), exportName);
}

OperationResult ExportImages(const VaultKey& key, const std::vector<ItemTag>& tags,
                             const std::string& targetFolder, const ProgressFn& progress) {
    Container container{key.Text()};
    OperationResult result;
    result.total = tags.size();
    for (const ItemTag& tag : tags) {
        // Progress counts finished pictures, done and failed alike. On cancel, the pictures not
        // yet reached stay untouched and uncounted.
        if (!Report(progress, result.done + result.failures.size(), result.total)) {
            result.cancelled = true;
            return result;
        }
        const std::string recordPath = tag.RecordPath();
        try {
            FileStream record(recordPath, FileStream::Mode::OpenRead);
            const OpenedRecord opened = OpenRecord(container, recordPath, record.Size());
            // The name comes from the source path stored in the header. When that yields nothing,
            // the tag's export name is used.
            const std::string name = SourceFileName(opened.header.sourcePath);
            const std::string out = ExportTargetPath(targetFolder, name.empty() ? tag.ExportName() : name);
            // The file goes to a temporary name until it is complete, then to
            // the first of its names that is free.
            FileStream file(out, FileStream::Mode::CreateOrdinary);
            DecryptPicture(container, record, opened, file);
            // result.renamed counts pictures that had to take a numbered name.
            if (PlaceExported(file, out)) ++result.renamed;
            if (opened.longerThanStated) {
                result.warnings.push_back({recordPath,
                                           "The record holds more bytes than its header states; only the "
                                           "stated bytes were exported"});
            }
            ++result.done;
        } catch (const PictureError& error) {
            result.failures.push_back({recordPath, error.what()});
        } catch (const FileOpenError& error) {
            result.failures.push_back({recordPath, error.Reason()});
        } catch (const ReadError& error) {
            result.failures.push_back({recordPath, error.Reason()});
        }
    }
    // The closing report's answer is ignored, since the work is already finished.
    Report(progress, result.total, result.total);
    return result;
}

OperationResult DeleteImages(Vault& vault, const std::vector<ItemTag>& tags, const ProgressFn& progress) {
    OperationResult result;
    result.total = tags.size();
    // No tags means no journal is written and progress is never called.
    if (tags.empty()) return result;

    // The journal, a DeleteRecord followed by one PairRecord per picture with an empty target
    // stamp, is written before any file is removed.
    std::vector<JournalRecord> records{DeleteRecord{}};
    for (const ItemTag& tag : tags) {
        records.push_back(PairRecord{
            vault.Relative(platform::FolderOf(tag.thumbnailPath)), StampOf(tag.thumbnailPath), {}});
    }
    JournalScope journal(vault, records);

    std::set<std::string> folders;
    for (const ItemTag& tag : tags) {
        if (!Report(progress, result.done + result.failures.size(), result.total)) {
            result.cancelled = true;
            break;
        }
        folders.insert(platform::FolderOf(tag.thumbnailPath));
        // The record first: once it has gone the picture is no longer listed,
        // and a thumbnail left behind holds nothing that matters.
        const std::string recordPath = tag.RecordPath();
        // ENOENT counts as success, so a pair already half deleted is finished. Any other error
        // keeps the thumbnail and records a failure.
        if (const int error = platform::RemoveFile(recordPath); error != 0 && error != ENOENT) {
            result.failures.push_back({recordPath, platform::SystemReason(error)});
            continue;
        }
        if (const int error = platform::RemoveFile(tag.thumbnailPath); error != 0 && error != ENOENT) {
            result.warnings.push_back(
                {tag.thumbnailPath,
                 "The picture was deleted, but not its thumbnail file: " + platform::SystemReason(error)});
        }
        // The picture's large thumbnail is removed as well, keyed by its record path.
        RemoveLargeThumbnail(vault.DataDir(), recordPath);
        ++result.done;
    }
    // Every touched folder is synced before the journal ends, on cancel too.
    for (const auto& folder : folders) platform::SyncDirectory(folder);
    journal.End();
    // A cancelled run does not report completion.
    if (!result.cancelled) Report(progress, result.total, result.total);
    return result;
}

OperationResult MoveImages(Vault& vault, const std::vector<ItemTag>& tags, const std::string& targetFolder,
                           const ProgressFn& progress) {
    const std::string target = platform::WithoutTrailingSlash(targetFolder);
    OperationResult result;
    result.total = tags.size();

    // Each picture's stamp in the target, chosen before anything moves: its
    // own, or the next one free there.
    struct PlannedMove {
        const ItemTag* tag;
        std::string folder;
        std::string stamp;
        std::string targetStamp;  // empty: already in the target
    };
    // taken holds the target's current names plus those planned so far. Each planned pair claims
    // both its names, so two pictures with one stamp never collide.
    std::unordered_set<std::string> taken;
    for (const platform::DirEntry& entry : platform::ListDirectory(target)) taken.insert(entry.name);
    std::vector<PlannedMove> plan;
    std::vector<JournalRecord> records{MoveRecord{vault.Relative(target)}};
    for (const ItemTag& tag : tags) {
        PlannedMove move{&tag, platform::FolderOf(tag.thumbnailPath), StampOf(tag.thumbnailPath), {}};
        // A picture already in the target gets no target stamp and no journal record.
        if (!SameFolder(move.folder, target)) {
            // Attempt 0 keeps the picture's own stamp; later attempts use NextStamp until neither
            // file name is taken.
            for (int attempt = 0;; ++attempt) {
                move.targetStamp = attempt == 0 ? move.stamp : NextStamp(move.stamp, attempt);
                if (!taken.contains(move.targetStamp + kThumbnailExt) &&
                    !taken.contains(move.targetStamp + kRecordExt)) {
                    break;
                }
            }
            taken.insert(move.targetStamp + kThumbnailExt);
            taken.insert(move.targetStamp + kRecordExt);
            records.push_back(PairRecord{vault.Relative(move.folder), move.stamp, move.targetStamp});
        }
        plan.push_back(std::move(move));
    }
    std::optional<JournalScope> journal;
    // The journal is written only when at least one pair really moves.
    if (records.size() > 1) journal.emplace(vault, records);

    // The target is synced even when nothing is moved from elsewhere.
    std::set<std::string> folders{target};
    for (const PlannedMove& move : plan) {
        if (!Report(progress, result.done + result.failures.size(), result.total)) {
            result.cancelled = true;
            break;
        }
        if (move.targetStamp.empty()) {  // dropped where it already lies
            ++result.done;
            continue;
        }
        folders.insert(move.folder);
        const std::string thumbnail = move.tag->thumbnailPath;
        const std::string record = move.tag->RecordPath();
        const std::string newThumbnail = platform::JoinPath(target, move.targetStamp + kThumbnailExt);
        const std::string newRecord = platform::JoinPath(target, move.targetStamp + kRecordExt);
        // The thumbnail moves first. If the record then cannot move, the thumbnail is moved back,
        // and the failure says when that too failed.
        if (const int error = platform::MoveNoReplace(thumbnail, newThumbnail)) {
            result.failures.push_back(
                {thumbnail, "Cannot move it to \"" + target + "\": " + platform::SystemReason(error)});
            continue;
        }
        if (const int error = platform::MoveNoReplace(record, newRecord)) {
            std::string reason = "Cannot move it to \"" + target + "\": " + platform::SystemReason(error);
            if (platform::MoveNoReplace(newThumbnail, thumbnail) != 0) {
                reason += "; its thumbnail \"" + newThumbnail + "\" could not be moved back";
            }
            result.failures.push_back({record, reason});
            continue;
        }
        // The large thumbnail follows the record to its new path.
        MoveLargeThumbnail(vault.DataDir(), record, newRecord);
        ++result.done;
    }
    for (const auto& folder : folders) platform::SyncDirectory(folder);
    // The journal ends only after the folders are synced.
    if (journal) journal->End();
    if (!result.cancelled) Report(progress, result.total, result.total);
    return result;
}

}  // namespace qm
