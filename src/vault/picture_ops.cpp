#include "vault/picture_ops.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <set>

#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/streams.h"
#include "vault/image_files.h"
#include "vault/picture_errors.h"
#include "vault/record_stream.h"

namespace qm {
namespace {

// A record must hold at least the container's salt and IV and the header;
// anything shorter would export as an empty or cut file without a word.
void CheckRecordLength(const std::string& recordPath) {
    struct stat st {};
    if (::stat(recordPath.c_str(), &st) != 0) return;  // the open reports it, naming the file
    const auto minimum = static_cast<off_t>(Container::HeaderSize + kImageHeaderSize);
    if (S_ISREG(st.st_mode) && st.st_size < minimum) {
        throw PictureError("The record file \"" + recordPath +
                           "\" is damaged: it is too short to hold a picture");
    }
}

bool SameFolder(const std::string& a, const std::string& b) {
    struct stat sa {
    }, sb{};
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0) return a == b;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool Report(const ProgressFn& progress, std::size_t done, std::size_t total) {
    return !progress || progress(done, total);
}

}  // namespace

std::vector<std::uint8_t> ReadPicture(Container& container, const ItemTag& tag) {
    const std::string recordPath = tag.RecordPath();
    CheckRecordLength(recordPath);
    MemoryStream picture;
    RecordPayloadStream payload(picture);
    container.DecryptFileToStream(recordPath, payload);
    return picture.TakeBytes();
}

std::string ExportTargetPath(const std::string& targetFolder, const std::string& exportName) {
    if (exportName.empty() || exportName == "." || exportName == ".." ||
        exportName.find('/') != std::string::npos) {
        throw PictureError("The picture's file name \"" + exportName +
                           "\" cannot be used to export it into \"" + targetFolder + "\"");
    }
    return platform::JoinPath(platform::WithoutTrailingSlash(targetFolder), exportName);
}

OperationResult ExportImages(Container& container, const std::vector<ItemTag>& tags,
                             const std::string& targetFolder, const ProgressFn& progress) {
    OperationResult result;
    result.total = tags.size();
    for (const ItemTag& tag : tags) {
        if (!Report(progress, result.done, result.total)) {
            result.cancelled = true;
            return result;
        }
        const std::string out = ExportTargetPath(targetFolder, tag.ExportName());
        const std::string recordPath = tag.RecordPath();
        CheckRecordLength(recordPath);
        // The file goes to a temporary name until it is complete, so a failed
        // decryption leaves an older file of that name as it was.
        FileStream file(out, FileStream::Mode::CreateOrdinary);
        RecordPayloadStream payload(file);
        container.DecryptFileToStream(recordPath, payload);
        file.Commit();
        ++result.done;
    }
    Report(progress, result.done, result.total);
    return result;
}

OperationResult DeleteImages(const std::vector<ItemTag>& tags, const ProgressFn& progress) {
    OperationResult result;
    result.total = tags.size();
    std::set<std::string> folders;
    for (const ItemTag& tag : tags) {
        if (!Report(progress, result.done, result.total)) {
            result.cancelled = true;
            break;
        }
        for (const std::string& path : {tag.thumbnailPath, tag.RecordPath()}) {
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                const int error = errno;
                for (const auto& folder : folders) platform::SyncDirectory(folder);
                throw PictureError("Cannot delete file \"" + path + "\". " + std::strerror(error));
            }
        }
        folders.insert(platform::FolderOf(tag.thumbnailPath));
        ++result.done;
    }
    for (const auto& folder : folders) platform::SyncDirectory(folder);
    if (!result.cancelled) Report(progress, result.done, result.total);
    return result;
}

OperationResult MoveImages(const std::vector<ItemTag>& tags, const std::string& targetFolder,
                           const ProgressFn& progress) {
    const std::string target = platform::WithoutTrailingSlash(targetFolder);
    OperationResult result;
    result.total = tags.size();
    std::set<std::string> folders{target};
    auto syncFolders = [&] {
        for (const auto& folder : folders) platform::SyncDirectory(folder);
    };

    for (const ItemTag& tag : tags) {
        if (!Report(progress, result.done, result.total)) {
            result.cancelled = true;
            break;
        }
        const std::string thumbnail = tag.thumbnailPath;
        const std::string record = tag.RecordPath();
        const std::string folder = platform::FolderOf(thumbnail);
        if (SameFolder(folder, target)) {  // dropped where it already lies
            ++result.done;
            continue;
        }
        folders.insert(folder);

        const std::string newThumbnail = platform::JoinPath(target, platform::NameOf(thumbnail));
        const std::string newRecord = platform::JoinPath(target, platform::NameOf(record));
        if (!platform::MoveNoReplace(thumbnail, newThumbnail)) {
            syncFolders();
            throw PictureError("Cannot move \"" + thumbnail + "\" to \"" + target + "\": " +
                               (platform::FileExists(newThumbnail) ? "a file of that name is already there"
                                                                   : "the move failed"));
        }
        if (!platform::MoveNoReplace(record, newRecord)) {
            const bool back = platform::MoveNoReplace(newThumbnail, thumbnail);
            syncFolders();
            std::string message = "Cannot move \"" + record + "\" to \"" + target + "\": " +
                                  (platform::FileExists(newRecord) ? "a file of that name is already there"
                                                                   : "the move failed");
            if (!back) {
                message += "; its thumbnail \"" + newThumbnail + "\" could not be moved back";
            }
            throw PictureError(message);
        }
        ++result.done;
    }
    syncFolders();
    if (!result.cancelled) Report(progress, result.done, result.total);
    return result;
}

}  // namespace qm
