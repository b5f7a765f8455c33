#include "vault/import.h"

#include <sys/stat.h>
#include <cerrno>
#include <cstring>
#include <future>
#include <set>
#include <utility>

#include "imaging/picture.h"
#include "platform/attributes.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/system_time.h"
#include "vault/image_files.h"
#include "vault/record.h"
#include "vault/record_stream.h"

namespace qm {
namespace {

struct PlannedImport {
    std::string source;      // the file, as the import names it
    std::string recordPath;  // where its record goes; the thumbnail beside it
};

std::future<imaging::Thumbnail> StartThumbnail(const std::string& path) {
    return std::async(std::launch::async, [path] { return imaging::MakeThumbnail(path); });
}

// Opens the file the record is read from. A folder opens on Linux but never
// reads, so it is refused here, before anything is written for it.
FileStream OpenSource(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw FileOpenError("Cannot open file \"" + path + "\". " + std::strerror(EISDIR));
    }
    return FileStream(path, FileStream::Mode::OpenRead);
}

void WritePair(Container& container, const PlannedImport& item, FileStream& source,
               imaging::Thumbnail thumbnail) {
    ImageHeader header;
    header.sourcePath = item.source;
    header.sourceSize = static_cast<std::uint32_t>(source.Size());  // its low 32 bits
    header.pictureWidth = thumbnail.pictureWidth;
    header.pictureHeight = thumbnail.pictureHeight;

    {
        MemoryStream jpeg(std::move(thumbnail.jpeg));
        jpeg.SetPosition(0);
        container.EncryptStreamToFile(jpeg, ReplaceExtension(item.recordPath, kThumbnailExt));
    }
    RecordStream record(EncodeImageHeader(header), source, item.source);
    container.EncryptStreamToFile(record, item.recordPath);
}

OperationResult ImportPlanned(Container& container, const std::vector<PlannedImport>& plan,
                              const ProgressFn& progress) {
    OperationResult result;
    result.total = plan.size();
    if (plan.empty()) {
        if (progress) progress(0, 0);
        return result;
    }
    imaging::Initialize();

    // The thumbnail of the next picture is made while this one is encrypted;
    // stamps and the order of the files on disk stay those of the list.
    std::future<imaging::Thumbnail> next = StartThumbnail(plan[0].source);
    for (std::size_t i = 0; i < plan.size(); ++i) {
        if (progress && !progress(i, plan.size())) {
            result.cancelled = true;
            break;
        }
        FileStream source = OpenSource(plan[i].source);
        imaging::Thumbnail thumbnail = next.get();
        if (i + 1 < plan.size()) next = StartThumbnail(plan[i + 1].source);
        WritePair(container, plan[i], source, std::move(thumbnail));
        result.done = i + 1;
    }
    if (!result.cancelled && progress) progress(result.done, result.total);
    return result;
}

void CreateHiddenFolder(const std::string& path) {
    // Failures are not reported here: writing into a folder that is missing
    // raises the container's file-creation error, naming the file.
    platform::CreateDirectories(path);
    platform::AddHiddenAttribute(path);
}

}  // namespace

OperationResult ImportImages(Container& container, const std::vector<std::string>& files,
                             const std::string& destFolder, const ProgressFn& progress) {
    const std::string dest = platform::WithoutTrailingSlash(destFolder);
    CreateHiddenFolder(dest);

    const std::int64_t t = platform::SystemTime100ns();
    std::vector<PlannedImport> plan;
    plan.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        plan.push_back(
            {files[i], platform::JoinPath(dest, StampText(t, static_cast<std::int64_t>(i)) + kRecordExt)});
    }
    return ImportPlanned(container, plan, progress);
}

OperationResult ImportFolder(Container& container, const std::string& sourceFolder,
                             const std::string& destBase, const ProgressFn& progress) {
    const std::string source = platform::WithoutTrailingSlash(sourceFolder);
    const std::string base = platform::WithoutTrailingSlash(destBase);
    std::vector<std::string> files;
    RecursiveGetImages(source, files);

    // First pass: every folder that leads to a file, top down, each once.
    std::vector<std::string> folders;
    folders.reserve(files.size());
    std::set<std::string> created;
    for (const auto& file : files) {
        const std::string relative = RelativeFolder(source, file);
        for (std::size_t end = 0; end != std::string::npos && !relative.empty();) {
            end = relative.find('/', end + 1);
            const std::string level = relative.substr(0, end);
            if (created.insert(level).second) CreateHiddenFolder(platform::JoinPath(base, level));
        }
        folders.push_back(relative.empty() ? base : platform::JoinPath(base, relative));
    }

    // Second pass: one time reading, then the files in list order.
    const std::int64_t t = platform::SystemTime100ns();
    std::vector<PlannedImport> plan;
    plan.reserve(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        plan.push_back({files[i], platform::JoinPath(
                                      folders[i], StampText(t, static_cast<std::int64_t>(i)) + kRecordExt)});
    }
    return ImportPlanned(container, plan, progress);
}

}  // namespace qm
