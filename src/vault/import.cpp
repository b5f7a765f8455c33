#include "vault/import.h"

#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <thread>
#include <unordered_map>
#include <utility>

#include "crypto/container.h"
#include "imaging/picture.h"
#include "platform/errors.h"
#include "platform/filesystem.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "platform/system_time.h"
#include "vault/duplicates.h"
#include "vault/folder_ops.h"
#include "vault/image_files.h"
#include "vault/interrupted_import.h"
#include "vault/large_thumbnails.h"
#include "vault/record.h"
#include "vault/record_stream.h"
#include "vault/recovery.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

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

// Where the record of a picture encrypted ahead of its turn waits: its
// ciphertext, written in one pass into a window of memory the import keeps
// for all of them. Write-only.
//
// The window outlives the picture: memory freed and taken again for every
// group of pictures would have its pages mapped and zeroed anew each time
// (fresh buffers for three held records were measured to double the import's
// page faults and eat what the faster encryption saved).
class HeldCiphertext : public Stream {
public:
    HeldCiphertext(std::uint8_t* window, std::size_t size) : window_(window), size_(size) {}

    std::int64_t Size() const override { return static_cast<std::int64_t>(written_); }
    std::int64_t Position() const override { return Size(); }
    void SetPosition(std::int64_t pos) override {
        if (pos != Size()) throw StreamError("The ciphertext is written in one pass");
    }
    std::int64_t Read(void*, std::int64_t) override { throw ReadError("Stream read error"); }
    std::int64_t Write(const void* buffer, std::int64_t count) override {
        if (count <= 0) return 0;
        const auto n = static_cast<std::size_t>(count);
        if (n > size_ - written_) throw StreamError("The ciphertext is longer than its file said");
        std::memcpy(window_ + written_, buffer, n);
        written_ += n;
        return count;
    }

    std::span<const std::uint8_t> Written() const { return {window_, written_}; }

private:
    std::uint8_t* window_;
    std::size_t size_;
    std::size_t written_ = 0;
};

// How many thumbnails are made at once: one per processor this process may
// use, as decoding a picture is most of an import's work. Bounded, since a
// picture that cannot be decoded in pieces holds a whole frame in memory.
std::size_t ThumbnailWorkers() {
    constexpr std::size_t kMaxWorkers = 4;
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    if (::sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 2;
    return std::clamp<std::size_t>(static_cast<std::size_t>(CPU_COUNT(&cpus)), 1, kMaxWorkers);
}

// Makes the thumbnails of an import's pictures on worker threads, in list
// order and some pictures ahead of the one being written, so that decoding
// keeps every processor busy while the writer encrypts and syncs (a slow
// sync then costs the writer time, not the processors). The workers only
// read the pictures: everything that changes the disk stays on the writer's
// thread, in order.
class ThumbnailMaker {
public:
    // Pictures with make[i] false (skipped), and files that are no regular
    // file, get no thumbnail: Take gives them an empty one.
    ThumbnailMaker(std::vector<std::string> paths, std::vector<char> make, std::size_t workers)
        : paths_(std::move(paths)), make_(std::move(make)), results_(paths_.size()), ready_(paths_.size()) {
        ahead_ = 8 * workers;
        for (std::size_t k = 0; k < workers; ++k) workers_.emplace_back([this] { Work(); });
    }

    ~ThumbnailMaker() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        changed_.notify_all();
        for (std::thread& worker : workers_) worker.join();
        // Thumbnails of pictures a cancelled or stopped import never reached.
        for (Result& result : results_) platform::SecureWipe(result.thumbnail.jpeg);
    }

    ThumbnailMaker(const ThumbnailMaker&) = delete;
    ThumbnailMaker& operator=(const ThumbnailMaker&) = delete;

    // Waits for picture i's thumbnail; each is taken once, in increasing i.
    imaging::Thumbnail Take(std::size_t i) {
        std::unique_lock lock(mutex_);
        taken_ = std::max(taken_, i + 1);
        changed_.notify_all();  // the window moves on
        changed_.wait(lock, [&] { return ready_[i] != 0; });
        if (Result& result = results_[i]; result.error) std::rethrow_exception(result.error);
        return std::move(results_[i].thumbnail);
    }

private:
    struct Result {
        imaging::Thumbnail thumbnail;
        std::exception_ptr error;  // memory ran out, say; raised to the writer
    };

    void Work() {
        for (;;) {
            std::size_t i;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock,
                              [&] { return stop_ || next_ >= paths_.size() || next_ < taken_ + ahead_; });
                if (stop_ || next_ >= paths_.size()) return;
                i = next_++;
            }
            Result result;
            try {
                // A FIFO is never opened, so that nothing waits on it.
                if (make_[i] && NotReadableReason(paths_[i]).empty()) {
                    result.thumbnail = imaging::MakeThumbnail(paths_[i], kLargeThumbnailSide);
                }
            } catch (...) {
                result.error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex_);
                results_[i] = std::move(result);
                ready_[i] = 1;
            }
            changed_.notify_all();
        }
    }

    const std::vector<std::string> paths_;
    const std::vector<char> make_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Result> results_;  // guarded by mutex_, as is what follows
    std::vector<char> ready_;
    std::size_t next_ = 0;   // the next picture a worker takes up
    std::size_t taken_ = 0;  // pictures the writer has asked for
    std::size_t ahead_ = 1;  // how far past them the workers may go
    bool stop_ = false;
    std::vector<std::thread> workers_;
};

// Puts a written pair into place under the first stamp from *stamp on that
// is free in folder (the one the journal names, unless something got there
// since): the thumbnail first, then the record. Neither replaces anything.
// On any failure nothing of the pair is left in place.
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
          container_(key.Text()),
          largeThumbnails_(vault.DataDir(), key),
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
        for (const PlannedImport& item : plan_) skipped_.push_back(alreadyDone.contains(item.digest) ? 1 : 0);
        ChooseStamps();
        // Cut off, or left by a throw, the journal tells which pairs are in
        // place (their records are): those are remembered for a rerun.
        JournalScope journal(vault_, JournalRecords());
        for (const std::string& folder : folders_) MakeVaultFolders(folder);
        ImportAll();
        Finish(!result_.cancelled && result_.failures.empty());
        journal.End();
        if (!result_.cancelled && progress_) progress_(plan_.size(), plan_.size());
        return result_;
    }

private:
    std::vector<JournalRecord> JournalRecords() const {
        std::vector<JournalRecord> records{ImportRecord{}};
        // A folder being made leaves its leftover in its parent: every level
        // from the vault's root down is named.
        const std::string root = vault_.RootPath();
        std::set<std::string> seen;
        for (const std::string& folder : folders_) {
            for (std::string path = folder; path.size() >= root.size(); path = platform::FolderOf(path)) {
                if (!seen.insert(path).second) break;
                records.push_back(FolderRecord{vault_.Relative(path)});
                if (path == root) break;
            }
        }
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            const PlannedImport& item = plan_[i];
            records.push_back(SourceRecord{item.digest, vault_.Relative(item.folder),
                                           skipped_[i] ? std::string() : StampText(stamps_[i], 0)});
        }
        return records;
    }

    // Each picture's stamp, chosen before anything is written so that the
    // journal can name it: the time of the import plus the picture's place
    // in it, or the next one free in its folder after that.
    void ChooseStamps() {
        const std::int64_t t = platform::SystemTime100ns();
        std::unordered_map<std::string, std::unordered_set<std::string>> taken;  // names by folder
        std::int64_t next = t;
        stamps_.assign(plan_.size(), 0);
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (skipped_[i]) continue;
            auto found = taken.find(plan_[i].folder);
            if (found == taken.end()) {
                std::unordered_set<std::string> names;
                for (platform::NamedEntry& entry : platform::ListEntries(plan_[i].folder))
                    names.insert(std::move(entry.name));
                found = taken.emplace(plan_[i].folder, std::move(names)).first;
            }
            next = std::max(next, t + static_cast<std::int64_t>(i));
            while (found->second.contains(StampText(next, 0) + kThumbnailExt) ||
                   found->second.contains(StampText(next, 0) + kRecordExt)) {
                ++next;
            }
            stamps_[i] = next++;
        }
    }

    // A picture whose record was encrypted alongside an earlier one's: its
    // thumbnail, and its record's ciphertext (in heldBytes_) when that went
    // well. Nothing of it is on the disk until its own turn, after its
    // progress call, so cancelling there or a full disk leaves nothing of it
    // behind.
    struct Carried {
        Carried(std::size_t i, imaging::Thumbnail made) : index(i), thumbnail(std::move(made)) {}
        Carried(Carried&&) = default;
        Carried& operator=(Carried&&) = default;
        ~Carried() {
            platform::SecureWipe(thumbnail.jpeg);
            platform::SecureWipe(thumbnail.large);
        }

        std::size_t index;
        imaging::Thumbnail thumbnail;
        ImageHeader header;
        std::optional<std::span<const std::uint8_t>> recordCipher;
    };

    // How many pictures may follow the one in hand with their records
    // encrypted beside its own: four chains at once are the fastest.
    static constexpr std::size_t kMaxCarried = Container::kMaxLanes - 1;
    // The most the records held in memory for that may have together (their
    // files' sizes): a picture that would take them past it is not carried,
    // and one larger than it is encrypted on its own, straight to its file.
    static constexpr std::int64_t kMaxCarriedRecord = std::int64_t{64} << 20;
    static constexpr std::size_t kHeldCapacity =
        kMaxCarriedRecord + kMaxCarried * (Container::HeaderSize + kImageHeaderSize);

    void ImportAll() {
        imaging::Initialize();
        std::vector<std::string> paths;
        std::vector<char> wanted;
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            paths.push_back(plan_[i].source);
            wanted.push_back(!skipped_[i]);
        }
        ThumbnailMaker thumbnails(std::move(paths), std::move(wanted), ThumbnailWorkers());

        std::deque<Carried> carried;  // the pictures after i, in order
        for (std::size_t i = 0; i < plan_.size(); ++i) {
            if (progress_ && !progress_(i, plan_.size())) {
                result_.cancelled = true;
                break;
            }
            if (skipped_[i]) {
                ++result_.skipped;
                continue;
            }
            std::int64_t stamp = stamps_[i];
            bool placed;
            if (!carried.empty() && carried.front().index == i) {
                Carried mine = std::move(carried.front());
                carried.pop_front();
                placed = mine.recordCipher
                             ? PlaceCarried(mine, &stamp)
                             : ImportOne(i, std::move(mine.thumbnail), thumbnails, carried, &stamp);
            } else {
                placed = ImportOne(i, thumbnails.Take(i), thumbnails, carried, &stamp);
            }
            if (placed) {
                ++result_.done;
                done_.push_back(plan_[i].digest);
            }
        }
    }

    // Whether picture j can have its record encrypted alongside an earlier
    // one's and held until its turn, with *held bytes of records held
    // already; if so, adds its size to them.
    bool Carriable(std::size_t j, std::int64_t* held) const {
        if (j >= plan_.size() || skipped_[j]) return false;
        struct stat st {};
        if (::stat(plan_[j].source.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_size > kMaxCarriedRecord - *held)
            return false;
        *held += st.st_size;
        return true;
    }

    static ImageHeader HeaderOf(const PlannedImport& item, const imaging::Thumbnail& thumbnail,
                                const FileStream& source) {
        ImageHeader header;
        header.sourcePath = item.source;
        header.sourceSize = static_cast<std::uint32_t>(source.Size());  // its low 32 bits
        header.pictureWidth = thumbnail.pictureWidth;
        header.pictureHeight = thumbnail.pictureHeight;
        return header;
    }

    void WarnIfNoPicture(std::size_t i, bool isPicture) {
        if (isPicture) return;
        result_.warnings.push_back(
            {plan_[i].source,
             "It is not a picture this program can read; it was imported without a thumbnail"});
    }

    FileStream CreateVaultFile(const std::string& folder, std::int64_t stamp, const char* ext) {
        return FileStream(platform::JoinPath(folder, StampText(stamp, 0) + ext), FileStream::Mode::Create);
    }

    // Imports picture i, whose thumbnail is in hand. When nothing is carried
    // and the next pictures can follow, up to three of their records are
    // encrypted together with this one's (four chains at once, over three
    // times as fast as one after the other) and carried to their turns.
    // False when the file could not be read; the failure is listed.
    bool ImportOne(std::size_t i, imaging::Thumbnail thumbnail, ThumbnailMaker& thumbnails,
                   std::deque<Carried>& carried, std::int64_t* stamp) {
        const PlannedImport& item = plan_[i];
        if (const std::string reason = NotReadableReason(item.source); !reason.empty()) {
            result_.failures.push_back({item.source, reason});
            return false;
        }
        try {
            FileStream source(item.source, FileStream::Mode::OpenRead);
            const ImageHeader header = HeaderOf(item, thumbnail, source);
            const bool isPicture = !thumbnail.jpeg.empty();
            MemoryStream jpeg(std::move(thumbnail.jpeg));  // burnt when it goes
            MemoryStream large(std::move(thumbnail.large));
            bool grouped = false;
            // Pictures left from a group that failed are each imported alone.
            if (carried.empty()) {
                std::int64_t held = 0;
                for (std::size_t j = i + 1; j <= i + kMaxCarried && Carriable(j, &held); ++j)
                    carried.emplace_back(j, thumbnails.Take(j));
                grouped = !carried.empty();
            }
            if (grouped) {
                if (ImportWithFollowing(i, jpeg, header, source, carried, stamp)) {
                    WriteLargeThumbnail(item.folder, *stamp, large.Bytes(), thumbnail.dateTaken);
                    WarnIfNoPicture(i, isPicture);
                    return true;
                }
                jpeg.SetPosition(0);
            }
            FileStream thumbnailFile = CreateVaultFile(item.folder, *stamp, kThumbnailExt);
            FileStream recordFile = CreateVaultFile(item.folder, *stamp, kRecordExt);
            RecordStream plaintext(EncodeImageHeader(header), source, item.source);
            // The pair's two files side by side, in large pieces.
            container_.EncryptStreamsToStreams(jpeg, thumbnailFile, plaintext, recordFile);
            PlacePair(thumbnailFile, recordFile, item.folder, stamp);
            WriteLargeThumbnail(item.folder, *stamp, large.Bytes(), thumbnail.dateTaken);
            WarnIfNoPicture(i, isPicture);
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

    // Picture i with the records of the pictures following it beside its
    // own in memory. False when any of their sources could not be read
    // through (or grew past what may be held): nothing is placed then, and
    // each is imported again on its own, so that a failure is the right
    // file's.
    bool ImportWithFollowing(std::size_t i, MemoryStream& jpeg, const ImageHeader& header, FileStream& source,
                             std::deque<Carried>& following, std::int64_t* stamp) {
        const PlannedImport& item = plan_[i];
        try {
            std::deque<FileStream> sources;
            std::vector<std::size_t> sizes;
            std::size_t total = 0;
            for (Carried& next : following) {
                const PlannedImport& nextItem = plan_[next.index];
                sources.emplace_back(nextItem.source, FileStream::Mode::OpenRead);
                next.header = HeaderOf(nextItem, next.thumbnail, sources.back());
                sizes.push_back(static_cast<std::size_t>(Container::HeaderSize + kImageHeaderSize +
                                                         sources.back().Size()));
                total += sizes.back();
            }
            if (total > kHeldCapacity) return false;
            // Not zeroed: only what is written is ever read.
            if (!heldBytes_) heldBytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kHeldCapacity);

            FileStream thumbnailFile = CreateVaultFile(item.folder, *stamp, kThumbnailExt);
            container_.EncryptStreamToStream(jpeg, thumbnailFile);
            FileStream recordFile = CreateVaultFile(item.folder, *stamp, kRecordExt);
            RecordStream plaintext(EncodeImageHeader(header), source, item.source);
            std::vector<Container::StreamLane> lanes{{plaintext, recordFile}};
            std::deque<HeldCiphertext> held;
            std::deque<RecordStream> nextPlaintexts;
            std::size_t at = 0;
            for (std::size_t k = 0; k < following.size(); ++k) {
                held.emplace_back(heldBytes_.get() + at, sizes[k]);
                at += sizes[k];
                nextPlaintexts.emplace_back(EncodeImageHeader(following[k].header), sources[k],
                                            plan_[following[k].index].source);
                lanes.push_back({nextPlaintexts.back(), held.back()});
            }
            container_.EncryptStreamsToStreams(lanes);
            for (std::size_t k = 0; k < following.size(); ++k) following[k].recordCipher = held[k].Written();
            PlacePair(thumbnailFile, recordFile, item.folder, stamp);
            return true;
        } catch (const FileOpenError&) {
        } catch (const ReadError&) {
        }
        for (Carried& next : following) next.recordCipher.reset();
        return false;
    }

    // Writes the carried picture's files and puts them in place.
    bool PlaceCarried(Carried& picture, std::int64_t* stamp) {
        const PlannedImport& item = plan_[picture.index];
        const bool isPicture = !picture.thumbnail.jpeg.empty();
        FileStream thumbnailFile = CreateVaultFile(item.folder, *stamp, kThumbnailExt);
        {
            MemoryStream jpeg(std::move(picture.thumbnail.jpeg));
            container_.EncryptStreamToStream(jpeg, thumbnailFile);
        }
        FileStream recordFile = CreateVaultFile(item.folder, *stamp, kRecordExt);
        const std::span<const std::uint8_t> cipher = *picture.recordCipher;
        for (std::size_t at = 0; at < cipher.size(); at += Container::PairChunkSize) {
            const std::size_t n = std::min(Container::PairChunkSize, cipher.size() - at);
            recordFile.WriteBuffer(cipher.data() + at, static_cast<std::int64_t>(n));
        }
        PlacePair(thumbnailFile, recordFile, item.folder, stamp);
        WriteLargeThumbnail(item.folder, *stamp, picture.thumbnail.large, picture.thumbnail.dateTaken);
        WarnIfNoPicture(picture.index, isPicture);
        return true;
    }

    // The large thumbnail of a pair just placed. A failure costs only time:
    // the program makes a missing entry again later.
    void WriteLargeThumbnail(const std::string& folder, std::int64_t stamp,
                             std::span<const std::uint8_t> jpeg, const std::string& dateTaken) {
        if (jpeg.empty()) return;
        try {
            largeThumbnails_.Write(platform::JoinPath(folder, StampText(stamp, 0) + kRecordExt), jpeg,
                                   dateTaken);
        } catch (const Error&) {
        }
    }

    void Finish(bool whole) {
        // Only a convenience for a rerun: it never masks the import's own
        // error (a full disk refuses this file too).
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
    }

    Vault& vault_;
    Container container_;
    LargeThumbnailStore largeThumbnails_;
    std::vector<std::string> folders_;
    std::vector<PlannedImport> plan_;
    const ProgressFn& progress_;
    OperationResult result_;
    std::vector<std::string> done_;
    std::vector<char> skipped_;         // brought in by a cut-off run already
    std::vector<std::int64_t> stamps_;  // each picture's, as the journal names it
    // The ciphertext of the records carried (HeldCiphertext); a new group is
    // encrypted into it only once the last one's are all placed.
    std::unique_ptr<std::uint8_t[]> heldBytes_;
};

PlannedImport Plan(const Vault& vault, const VaultKey& key, const std::string& source,
                   const std::string& folder) {
    return {source, folder, InterruptedImports::Digest(key, vault.Relative(folder), source)};
}

// Leaves out the files whose pictures their target folders hold already;
// returns how many.
std::size_t LeaveOutDuplicates(const VaultKey& key, std::vector<PlannedImport>& plan,
                               const ImportOptions& options) {
    if (options.allowDuplicates || plan.empty()) return 0;
    DuplicateFinder finder(key);
    return std::erase_if(
        plan, [&](const PlannedImport& item) { return finder.AlreadyIn(item.folder, item.source); });
}

}  // namespace

OperationResult ImportImages(Vault& vault, const VaultKey& key, const std::vector<std::string>& files,
                             const std::string& destFolder, const ProgressFn& progress,
                             const ImportOptions& options) {
    const std::string dest = platform::WithoutTrailingSlash(destFolder);
    std::vector<PlannedImport> plan;
    plan.reserve(files.size());
    for (const std::string& file : files) plan.push_back(Plan(vault, key, file, dest));
    const std::size_t duplicates = LeaveOutDuplicates(key, plan, options);
    OperationResult result = Importer(vault, key, {dest}, std::move(plan), progress).Run();
    result.duplicates = duplicates;
    return result;
}

OperationResult ImportFolder(Vault& vault, const VaultKey& key, const std::string& sourceFolder,
                             const std::string& destBase, const ProgressFn& progress,
                             const ImportOptions& options) {
    const std::string source = platform::WithoutTrailingSlash(sourceFolder);
    const std::string base = platform::WithoutTrailingSlash(destBase);
    std::vector<std::string> files;
    std::size_t notPictures = 0;
    RecursiveGetImages(source, files, &notPictures);

    // Every folder that leads to a file, each once, in the order of the files.
    std::vector<PlannedImport> plan;
    std::vector<std::string> folders;
    std::set<std::string> seen;
    plan.reserve(files.size());
    for (const std::string& file : files) {
        const std::string relative = RelativeFolder(source, file);
        const std::string folder = relative.empty() ? base : platform::JoinPath(base, relative);
        if (seen.insert(folder).second) folders.push_back(folder);
        plan.push_back(Plan(vault, key, file, folder));
    }
    const std::size_t duplicates = LeaveOutDuplicates(key, plan, options);
    OperationResult result = Importer(vault, key, std::move(folders), std::move(plan), progress).Run();
    result.duplicates = duplicates;
    result.notPictures = notPictures;
    return result;
}

}  // namespace qm
