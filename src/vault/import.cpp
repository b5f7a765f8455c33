#include "vault/import.h"

#include <sys/stat.h>

#include <cerrno>
#include <future>
#include <set>
#include <unordered_map>
#include <utility>

#include "crypto/container.h"
#include "imaging/picture.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/system_time.h"
#include "vault/folder_ops.h"
#include "vault/image_files.h"
#include "vault/interrupted_import.h"
#include "vault/record.h"
#include "vault/record_stream.h"
#include "vault/recovery.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

namespace r = journal_records;

struct PlannedImport {
    std::string source;  // the file, as the import names it
    std::string folder;  // the vault folder its pair goes to
    std::string digest;  // how a rerun knows it (interrupted_import.h)
};

// Whether path leads to a regular file (a link to one counts). Checked before
// anything opens it by name, so that a FIFO never makes the import wait.
std::string NotReadableReason(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return platform::SystemReason(errno);
    if (!S_ISREG(st.st_mode)) return platform::NotARegularFileReason(st.st_mode);
    return {};
}

std::future<imaging::Thumbnail> StartThumbnail(const std::string& path) {
    if (!NotReadableReason(path).empty()) {
        std::promise<imaging::Thumbnail> none;
        none.set_value({});
        return none.get_future();
    }
    return std::async(std::launch::async, [path] { return imaging::MakeThumbnail(path); });
}

// Puts a written pair into place under the first stamp from *stamp on that
// is free in folder: the thumbnail first, then the record. Neither replaces
// anything. On any failure nothing of the pair is left in place.
void PlacePair(FileStream& thumbnail, FileStream& record, const std::string& folder, std::int64_t* stamp) {
    for (;; ++*stamp) {
        const std::string name = StampText(*stamp, 0);
        const std::string thumbnailPath = platform::JoinPath(folder, name + kThumbnailExt);
        const std::string recordPath = platform::JoinPath(folder, name + kRecordExt);
        if (platform::Exists(recordPath)) continue;
        if (!thumbnail.CommitNoReplace(thumbnailPath, false)) continue;
        bool placed = false;
        try {
            placed = record.CommitNoReplace(recordPath, false);
        } catch (...) {
            platform::RemoveFile(thumbnailPath);
            throw;
        }
        if (!placed) {
            // Taken since the test above: give the thumbnail up and go on.
            platform::RemoveFile(thumbnailPath);
            continue;
        }
        platform::SyncDirectory(folder);
        return;
    }
}

class Importer {
public:
    // folders: where the pairs go, made first if need be.
    Importer(Vault& vault, const VaultKey& key, std::vector<std::string> folders,
             std::vector<PlannedImport> plan, const ProgressFn& progress)
        : vault_(vault),
          container_(std::string(key.Text())),
          folders_(std::move(folders)),
          plan_(std::move(plan)),
          progress_(progress) {
        // A file listed twice is imported twice: each occurrence is known apart.
        std::unordered_map<std::string, int> seen;
        for (PlannedImport& item : plan_) {
            if (const int n = ++seen[item.digest]; n > 1) item.digest += "#" + std::to_string(n);
        }
    }

    OperationResult Run() {
        result_.total = plan_.size();
        if (folders_.empty()) {
            if (progress_) progress_(0, 0);
            return result_;
        }
        const std::unordered_set<std::string> alreadyDone = InterruptedImports(vault_.DataDir()).Load();
        vault_.journal().Begin(JournalRecords());
        try {
            for (const std::string& folder : folders_) MakeVaultFolders(folder);
            ImportAll(alreadyDone);
        } catch (...) {
            Finish(false);
            throw;
        }
        Finish(!result_.cancelled && result_.failures.empty());
        if (!result_.cancelled && progress_) progress_(plan_.size(), plan_.size());
        return result_;
    }

private:
    std::vector<JournalRecord> JournalRecords() const {
        std::vector<JournalRecord> records{{{r::kImport}}};
        // A folder being made leaves its leftover in its parent: every level
        // from the vault's root down is named.
        const std::string root = vault_.RootPath();
        std::set<std::string> seen;
        for (const std::string& folder : folders_) {
            for (std::string path = folder; path.size() >= root.size(); path = platform::FolderOf(path)) {
                if (!seen.insert(path).second) break;
                records.push_back({{r::kFolder, vault_.Relative(path)}});
                if (path == root) break;
            }
        }
        for (const PlannedImport& item : plan_) records.push_back({{r::kSource, item.digest}});
        return records;
    }

    void ImportAll(const std::unordered_set<std::string>& alreadyDone) {
        imaging::Initialize();
        const std::int64_t t = platform::SystemTime100ns();
        std::int64_t nextStamp = t;
        // The thumbnail of the next picture is made while this one is encrypted;
        // stamps and the order of the files on disk stay those of the list.
        std::future<imaging::Thumbnail> next;
        std::size_t nextIndex = plan_.size();
        auto startFrom = [&](std::size_t from) {
            for (nextIndex = from; nextIndex < plan_.size(); ++nextIndex) {
                if (!alreadyDone.contains(plan_[nextIndex].digest)) {
                    next = StartThumbnail(plan_[nextIndex].source);
                    return;
                }
            }
        };
        startFrom(0);
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (progress_ && !progress_(i, plan_.size())) {
                result_.cancelled = true;
                break;
            }
            const PlannedImport& item = plan_[i];
            if (alreadyDone.contains(item.digest)) {
                ++result_.skipped;
                continue;
            }
            imaging::Thumbnail thumbnail = next.get();
            startFrom(i + 1);
            nextStamp = std::max(nextStamp, t + static_cast<std::int64_t>(i));
            if (ImportOne(item, std::move(thumbnail), &nextStamp)) {
                ++nextStamp;
                ++result_.done;
                done_.push_back(item.digest);
                vault_.journal().Append({{r::kDone, std::to_string(i)}});
            }
        }
        if (next.valid()) next.wait();
    }

    // False when the file could not be read; the failure is listed.
    bool ImportOne(const PlannedImport& item, imaging::Thumbnail thumbnail, std::int64_t* stamp) {
        if (const std::string reason = NotReadableReason(item.source); !reason.empty()) {
            result_.failures.push_back({item.source, reason});
            return false;
        }
        try {
            FileStream source(item.source, FileStream::Mode::OpenRead);
            if (thumbnail.jpeg.empty()) {
                result_.warnings.push_back(
                    {item.source,
                     "It is not a picture this program can read; it was imported without a thumbnail"});
            }
            ImageHeader header;
            header.sourcePath = item.source;
            header.sourceSize = static_cast<std::uint32_t>(source.Size());  // its low 32 bits
            header.pictureWidth = thumbnail.pictureWidth;
            header.pictureHeight = thumbnail.pictureHeight;

            const std::string name = StampText(*stamp, 0);
            FileStream thumbnailFile(platform::JoinPath(item.folder, name + kThumbnailExt),
                                     FileStream::Mode::Create);
            {
                MemoryStream jpeg(std::move(thumbnail.jpeg));
                container_.EncryptStreamToStream(jpeg, thumbnailFile);
            }
            FileStream recordFile(platform::JoinPath(item.folder, name + kRecordExt),
                                  FileStream::Mode::Create);
            RecordStream plaintext(EncodeImageHeader(header), source, item.source);
            container_.EncryptStreamToStream(plaintext, recordFile);
            PlacePair(thumbnailFile, recordFile, item.folder, stamp);
            return true;
        } catch (const FileOpenError& error) {
            // Only the source is opened or read here: its problems are the
            // file's own, and the import goes on. Errors writing the vault's
            // files (a full disk) are WriteError or FileCreateError and stop it.
            result_.failures.push_back({item.source, error.Reason()});
        } catch (const ReadError& error) {
            result_.failures.push_back({item.source, error.Reason()});
        }
        return false;
    }

    void Finish(bool whole) {
        // Only a convenience for a rerun: it never masks the import's own
        // error (a full disk refuses this file too), nor keeps the journal.
        try {
            InterruptedImports interrupted(vault_.DataDir());
            if (whole) {
                std::vector<std::string> all;
                for (const PlannedImport& item : plan_) all.push_back(item.digest);
                interrupted.Forget(all);
            } else {
                interrupted.Remember(done_);
            }
        } catch (const Error&) {
        }
        vault_.journal().End();
    }

    Vault& vault_;
    Container container_;
    std::vector<std::string> folders_;
    std::vector<PlannedImport> plan_;
    const ProgressFn& progress_;
    OperationResult result_;
    std::vector<std::string> done_;
};

PlannedImport Plan(const Vault& vault, const std::string& source, const std::string& folder) {
    return {source, folder, InterruptedImports::Digest(vault.Relative(folder), source)};
}

}  // namespace

OperationResult ImportImages(Vault& vault, const VaultKey& key, const std::vector<std::string>& files,
                             const std::string& destFolder, const ProgressFn& progress) {
    const std::string dest = platform::WithoutTrailingSlash(destFolder);
    std::vector<PlannedImport> plan;
    plan.reserve(files.size());
    for (const std::string& file : files) plan.push_back(Plan(vault, file, dest));
    return Importer(vault, key, {dest}, std::move(plan), progress).Run();
}

OperationResult ImportFolder(Vault& vault, const VaultKey& key, const std::string& sourceFolder,
                             const std::string& destBase, const ProgressFn& progress) {
    const std::string source = platform::WithoutTrailingSlash(sourceFolder);
    const std::string base = platform::WithoutTrailingSlash(destBase);
    std::vector<std::string> files;
    RecursiveGetImages(source, files);

    // Every folder that leads to a file, each once, in the order of the files.
    std::vector<PlannedImport> plan;
    std::vector<std::string> folders;
    std::set<std::string> seen;
    plan.reserve(files.size());
    for (const std::string& file : files) {
        const std::string relative = RelativeFolder(source, file);
        const std::string folder = relative.empty() ? base : platform::JoinPath(base, relative);
        if (seen.insert(folder).second) folders.push_back(folder);
        plan.push_back(Plan(vault, file, folder));
    }
    return Importer(vault, key, std::move(folders), std::move(plan), progress).Run();
}

}  // namespace qm
