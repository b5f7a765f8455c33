#include "thumbnail_loader.h"

#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "vault/catalogue.h"
#include "vault/large_thumbnails.h"
#include "vault/recovery.h"
#include "vault/vault_key.h"
#include "wipe_image.h"

#include <algorithm>
#include <exception>

namespace qm::app {

struct ThumbnailLoader::Job {
    quint64 generation = 0;
    // Shared with the session, as the worker may outlive a listing or a
    // lock; null: names only.
    std::shared_ptr<const qm::VaultKey> key;
    std::string dataDir;
    std::string folder;
    SortOrder order = SortOrder::Imported;
    std::vector<std::string> names;  // set once, before namesRead

    // Guarded by the loader's mutex.
    bool namesTaken = false;     // the worker is on the names
    bool namesRead = false;      // names and the flags below are there
    bool namesReported = false;  // the GUI thread has them
    std::vector<char> headerPicked;
    std::size_t headersUnpicked = 0;
    std::size_t headersUnreported = 0;
    std::vector<char> picturePicked;  // reset when the item leaves the kept range
    int picturesInFlight = 0;
    std::pair<int, int> visible{0, -1};
    std::pair<int, int> kept{0, -1};
    std::vector<LoadedEntry> outbox;
    NewGridItems items;  // made on the worker, for the GUI thread to take
    bool itemsWaiting = false;

    // A job dropped before the GUI thread took all it read: what waited
    // for it is wiped all the same.
    ~Job() {
        for (LoadedEntry& entry : outbox) {
            WipeImage(entry.picture);
            WipeImage(entry.fitted);
        }
    }

    // The GUI thread's.
    bool finished = false;
    QString firstError;
};

struct ThumbnailLoader::Task {
    enum class Kind {
        Names,
        Header,
        Picture
    };
    Kind kind = Kind::Names;
    int index = -1;
    bool withHeader = false;  // a picture whose header is not read yet
};

namespace {

// Decodes a decrypted thumbnail and wipes its bytes. The format is
// recognised from the content; a thumbnail that is empty (the picture did not
// decode at import) or damaged gives a null picture.
QImage DecodeThumbnail(std::vector<std::uint8_t>& bytes) {
    QImage picture;
    if (!bytes.empty()) picture.loadFromData(bytes.data(), static_cast<int>(bytes.size()));
    platform::SecureWipe(bytes);
    return picture;
}

// The picture scaled to fit area (device pixels), as the grid draws it.
QImage Fitted(const QImage& picture, QSize area, qreal ratio) {
    const QSize size = picture.size().scaled(area, Qt::KeepAspectRatio);
    if (picture.isNull() || size.isEmpty()) return {};
    QImage fitted = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    fitted.setDevicePixelRatio(ratio);
    return fitted;
}

// The picture from the large thumbnails' cache; when it has none (or a
// damaged or stale one), the stored thumbnail, and the entry asks for it.
void ReadLarge(qm::CatalogueReader& reader, qm::LargeThumbnailStore& large, const std::string& thumbnailPath,
               LoadedEntry& entry) {
    const std::string record = qm::ReplaceExtension(thumbnailPath, qm::kRecordExt);
    if (std::optional<qm::LargeThumbnail> cached = large.Read(record, true)) {
        entry.picture = DecodeThumbnail(cached->jpeg);
        if (!entry.picture.isNull()) return;
    }
    entry.largeMissing = record;
    try {
        std::vector<std::uint8_t> bytes = reader.Thumbnail(thumbnailPath);
        entry.picture = DecodeThumbnail(bytes);
    } catch (const std::exception&) {
        // Gone or unreadable since the names were read: the cell stays
        // empty, as for a thumbnail that does not decode.
    }
}

LoadedEntry ReadEntry(qm::CatalogueReader& reader, qm::LargeThumbnailStore* large, const std::string& folder,
                      const std::string& name, bool withPicture) {
    LoadedEntry entry;
    entry.withHeader = true;
    entry.withPicture = withPicture;
    entry.tag = qm::ItemTag{qm::platform::JoinPath(folder, name), {}};
    try {
        std::optional<qm::CatalogueEntry> read = reader.Entry(folder, name, withPicture && !large);
        if (!read) {
            entry.found = false;
            return entry;
        }
        entry.topText = QString::fromStdString(read->TopText());
        entry.bottomText = QString::fromStdString(read->BottomText());
        entry.tag = read->tag;
        entry.byteSize = read->header.sourceSize;
        if (withPicture && large) {
            ReadLarge(reader, *large, read->tag.thumbnailPath, entry);
        } else if (withPicture) {
            entry.picture = DecodeThumbnail(read->thumbnail);
        }
    } catch (const std::exception& e) {
        entry.error = QString::fromUtf8(e.what());
    }
    return entry;
}

LoadedEntry ReadPicture(qm::CatalogueReader& reader, qm::LargeThumbnailStore* large,
                        const std::string& folder, const std::string& name) {
    LoadedEntry entry;
    entry.withPicture = true;
    try {
        if (large) {
            ReadLarge(reader, *large, qm::platform::JoinPath(folder, name), entry);
            return entry;
        }
        std::vector<std::uint8_t> bytes = reader.Thumbnail(qm::platform::JoinPath(folder, name));
        entry.picture = DecodeThumbnail(bytes);
    } catch (const std::exception&) {
        // Gone or unreadable since its header was read: the cell stays empty,
        // as for a thumbnail that does not decode.
    }
    return entry;
}

}  // namespace

bool WantsLargeThumbnails(QSize fitArea) {
    return std::max(fitArea.width(), fitArea.height()) > kStoredThumbnailSide;
}

bool NaturalLess(const QString& a, const QString& b) {
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            // Whole runs of digits compare by value: without leading zeros,
            // the longer is larger, else the first digit that differs.
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit()) ++endA;
            while (endB < b.size() && b[endB].isDigit()) ++endB;
            qsizetype startA = i;
            qsizetype startB = j;
            while (startA + 1 < endA && a[startA] == QLatin1Char('0')) ++startA;
            while (startB + 1 < endB && b[startB] == QLatin1Char('0')) ++startB;
            const qsizetype lengthA = endA - startA;
            const qsizetype lengthB = endB - startB;
            if (lengthA != lengthB) return lengthA < lengthB;
            const int digits =
                QStringView(a).mid(startA, lengthA).compare(QStringView(b).mid(startB, lengthB));
            if (digits != 0) return digits < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j]) return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

int NextToLoad(const std::vector<char>& loaded, int first) {
    const auto begin = loaded.begin();
    const auto end = loaded.end();
    const auto from = begin + std::clamp(first, 0, std::max(0, static_cast<int>(loaded.size()) - 1));
    if (const auto found = std::find(from, end, 0); found != end) return static_cast<int>(found - begin);
    const auto found = std::find(begin, from, 0);
    return found != from ? static_cast<int>(found - begin) : -1;
}

int NextPictureToLoad(const std::vector<char>& read, std::pair<int, int> visible, std::pair<int, int> kept) {
    const int last = static_cast<int>(read.size()) - 1;
    for (int i = std::max(0, visible.first); i <= std::min(visible.second, last); ++i) {
        if (!read[i]) return i;
    }
    for (int i = std::max({0, kept.first, visible.second + 1}); i <= std::min(kept.second, last); ++i) {
        if (!read[i]) return i;
    }
    for (int i = std::min({last, kept.second, visible.first - 1}); i >= std::max(0, kept.first); --i) {
        if (!read[i]) return i;
    }
    return -1;
}

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent) {
    connect(this, &ThumbnailLoader::NamesWaiting, this, &ThumbnailLoader::DeliverNames, Qt::QueuedConnection);
    connect(this, &ThumbnailLoader::EntriesWaiting, this, &ThumbnailLoader::Deliver, Qt::QueuedConnection);
    worker_ = std::thread([this] { WorkerLoop(); });
}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        job_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

void ThumbnailLoader::Start(std::shared_ptr<const qm::VaultKey> key, const std::string& dataDir,
                            const std::string& folder, quint64 generation, SortOrder order) {
    auto job = std::make_shared<Job>();
    job->generation = generation;
    job->order = key != nullptr ? order : SortOrder::Imported;
    job->key = std::move(key);
    job->dataDir = dataDir;
    job->folder = folder;
    std::shared_ptr<Job> before;  // let go of outside the lock: it may hold many names
    {
        std::lock_guard lock(mutex_);
        before = std::move(job_);
        job_ = std::move(job);
    }
    wake_.notify_all();
}

void ThumbnailLoader::Stop() {
    std::shared_ptr<Job> before;
    {
        std::lock_guard lock(mutex_);
        before = std::move(job_);
    }
    // The worker lets go of the dropped job and its key.
    wake_.notify_all();
}

void ThumbnailLoader::SetFitArea(QSize area, qreal devicePixelRatio) {
    {
        std::lock_guard lock(mutex_);
        const bool reread = WantsLargeThumbnails(area) != WantsLargeThumbnails(fitArea_);
        fitArea_ = area;
        fitRatio_ = devicePixelRatio;
        // The pictures held are of the other kind: read them again.
        if (!reread || !job_ || !job_->namesRead || !job_->key) return;
        std::fill(job_->picturePicked.begin(), job_->picturePicked.end(), 0);
    }
    wake_.notify_all();
}

void ThumbnailLoader::SetView(std::pair<int, int> visible, std::pair<int, int> kept) {
    {
        std::lock_guard lock(mutex_);
        if (!job_) return;
        Job& job = *job_;
        // Pictures of items that leave the kept range are dropped by the
        // grid: read them again if they come back.
        if (job.namesRead && job.key) {
            const int last = std::min(job.kept.second, static_cast<int>(job.picturePicked.size()) - 1);
            for (int i = std::max(0, job.kept.first); i <= last; ++i) {
                if (i < kept.first || i > kept.second) job.picturePicked[i] = 0;
            }
        }
        job.visible = visible;
        job.kept = kept;
    }
    wake_.notify_all();
}

void ThumbnailLoader::ReadPictureAgain(int index) {
    {
        std::lock_guard lock(mutex_);
        if (!job_ || !job_->namesRead || !job_->key || index < 0 ||
            index >= static_cast<int>(job_->picturePicked.size()))
            return;
        job_->picturePicked[index] = 0;
    }
    wake_.notify_all();
}

bool ThumbnailLoader::NamesKnown() const {
    std::lock_guard lock(mutex_);
    return !job_ || job_->namesReported;
}

bool ThumbnailLoader::Busy() const {
    std::lock_guard lock(mutex_);
    if (!job_) return false;
    const Job& job = *job_;
    return !job.namesReported || job.headersUnreported > 0 || job.picturesInFlight > 0 ||
           (job.key && NextPictureToLoad(job.picturePicked, job.visible, job.kept) >= 0);
}

bool ThumbnailLoader::PickTask(Job& job, Task& task) {
    if (!job.namesTaken) {
        job.namesTaken = true;
        task = {Task::Kind::Names};
        return true;
    }
    if (!job.namesRead || !job.key) return false;
    // The pictures in view and near it first, then every header.
    if (const int index = NextPictureToLoad(job.picturePicked, job.visible, job.kept); index >= 0) {
        job.picturePicked[index] = 1;
        ++job.picturesInFlight;
        task = {Task::Kind::Picture, index, !job.headerPicked[index]};
        if (task.withHeader) {
            job.headerPicked[index] = 1;
            --job.headersUnpicked;
        }
        return true;
    }
    if (job.headersUnpicked == 0) return false;
    const int index = NextToLoad(job.headerPicked, job.visible.first);
    job.headerPicked[index] = 1;
    --job.headersUnpicked;
    task = {Task::Kind::Header, index};
    return true;
}

void ThumbnailLoader::WorkerLoop() {
    std::shared_ptr<Job> current;
    std::unique_ptr<qm::CatalogueReader> reader;
    std::unique_ptr<qm::LargeThumbnailStore> large;
    for (;;) {
        std::shared_ptr<Job> job;
        Task task;
        QSize fitArea;
        qreal fitRatio = 1;
        {
            std::unique_lock lock(mutex_);
            // Woken too when the job it was reading has been dropped (Stop,
            // as the vault locks, or a new listing): the copy of the key it
            // holds must not outlive it.
            bool picked = false;
            wake_.wait(lock, [&] {
                picked = job_ && PickTask(*job_, task);
                return quit_ || picked || (current && current != job_);
            });
            if (quit_) return;
            if (!picked) {
                reader.reset();
                large.reset();
                current.reset();
                continue;
            }
            job = job_;
            fitArea = fitArea_;
            fitRatio = fitRatio_;
        }
        if (task.kind == Task::Kind::Names) {
            ReadNames(job);
            continue;
        }
        if (job != current) {
            current = job;
            reader = std::make_unique<qm::CatalogueReader>(*job->key);
            large.reset();
        }
        const std::string& name = job->names[task.index];
        if (WantsLargeThumbnails(fitArea) && !large)
            large = std::make_unique<qm::LargeThumbnailStore>(job->dataDir, *job->key);
        qm::LargeThumbnailStore* wantsLarge = WantsLargeThumbnails(fitArea) ? large.get() : nullptr;
        LoadedEntry entry =
            task.kind == Task::Kind::Picture && !task.withHeader
                ? ReadPicture(*reader, wantsLarge, job->folder, name)
                : ReadEntry(*reader, wantsLarge, job->folder, name, task.kind == Task::Kind::Picture);
        entry.index = task.index;
        if (!fitArea.isEmpty()) entry.fitted = Fitted(entry.picture, fitArea, fitRatio);
        Report(job, std::move(entry));
    }
}

void ThumbnailLoader::ReadNames(const std::shared_ptr<Job>& job) {
    // A large folder's names take a while: never on the GUI thread.
    // Another program may be moving or deleting pictures here: what it takes
    // away is left out, so that no picture is listed twice.
    std::vector<std::string> names = qm::ListedPictureNames(job->dataDir, job->folder);
    if (job->order != SortOrder::Imported && !SortNames(job, names)) return;  // dropped meanwhile
    {
        std::lock_guard lock(mutex_);
        const std::size_t count = names.size();
        job->names = std::move(names);
        // Without a key there is nothing more to read.
        const char done = job->key ? 0 : 1;
        job->headerPicked.assign(count, done);
        job->picturePicked.assign(count, done);
        job->headersUnpicked = job->headersUnreported = job->key ? count : 0;
        job->namesRead = true;
    }
    // The grid's items are made here too: at tens of thousands, even
    // touching their memory would hold the GUI thread up.
    NewGridItems items(job->folder, job->names);
    {
        std::lock_guard lock(mutex_);
        job->items = std::move(items);
        job->itemsWaiting = true;
    }
    emit NamesWaiting(QPrivateSignal());
}

bool ThumbnailLoader::SortNames(const std::shared_ptr<Job>& job, std::vector<std::string>& names) {
    // Each picture's key from its header, or its date taken from its large
    // thumbnail (never decoded here); one that cannot be read sorts first,
    // one without a date last.
    qm::CatalogueReader reader(*job->key);
    qm::LargeThumbnailStore large(job->dataDir, *job->key);
    struct Keyed {
        QString name;  // case-folded
        std::uint32_t size;
        std::string date;
        std::size_t at;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A listing dropped meanwhile stops here.
        if (i % 256 == 0) {
            std::lock_guard lock(mutex_);
            if (job != job_ || quit_) return false;
        }
        const std::string record =
            qm::ReplaceExtension(qm::platform::JoinPath(job->folder, names[i]), qm::kRecordExt);
        if (job->order == SortOrder::DateTaken) {
            std::optional<qm::LargeThumbnail> cached = large.Read(record, false);
            keyed.push_back({{}, 0, cached ? std::move(cached->dateTaken) : std::string(), i});
            continue;
        }
        qm::ImageHeader header;
        try {
            header = reader.RecordHeader(record);
        } catch (const std::exception&) {
            // Gone or unreadable: the listing reports it in its turn.
        }
        keyed.push_back({QString::fromStdString(qm::SourceFileName(header.sourcePath)).toCaseFolded(),
                         header.sourceSize,
                         {},
                         i});
    }
    // Stable: equal keys keep the order imported.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const Keyed& a, const Keyed& b) {
        switch (job->order) {
            case SortOrder::Size: return a.size < b.size;
            case SortOrder::DateTaken:
                // "YYYY:MM:DD HH:MM:SS" sorts as text; no date sorts last.
                if (a.date.empty() || b.date.empty()) return !a.date.empty() && b.date.empty();
                return a.date < b.date;
            default: return NaturalLess(a.name, b.name);
        }
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const Keyed& k : keyed) sorted.push_back(std::move(names[k.at]));
    names = std::move(sorted);
    return true;
}

void ThumbnailLoader::DeliverNames() {
    std::shared_ptr<Job> job;
    NewGridItems items;
    bool finishedNow = false;
    {
        std::lock_guard lock(mutex_);
        if (!job_ || !job_->itemsWaiting) return;  // dropped, or a job before it
        job = job_;
        items = std::move(job->items);
        job->itemsWaiting = false;
        job->namesReported = true;
        finishedNow = job->headersUnreported == 0;
    }
    job->finished = finishedNow;
    emit NamesRead(job->generation, items);
    if (finishedNow) {
        emit Finished(job->generation, {});
        return;
    }
    // Entries that came before the names waited for them.
    Deliver();
}

void ThumbnailLoader::Report(const std::shared_ptr<Job>& job, LoadedEntry entry) {
    bool post = false;
    {
        std::lock_guard lock(mutex_);
        job->outbox.push_back(std::move(entry));
        post = !deliveryPosted_;
        deliveryPosted_ = true;
    }
    // One delivery at a time takes all that has come meanwhile, so the GUI
    // thread gets batches as large as it is slow.
    if (post) emit EntriesWaiting(QPrivateSignal());
}

void ThumbnailLoader::Deliver() {
    std::shared_ptr<Job> job;
    std::vector<LoadedEntry> batch;
    {
        std::lock_guard lock(mutex_);
        deliveryPosted_ = false;
        // The names go first: until the GUI thread has them the entries wait.
        if (!job_ || !job_->namesReported) return;
        job = job_;
        batch.swap(job->outbox);
        for (const LoadedEntry& entry : batch) {
            if (entry.withHeader) --job->headersUnreported;
            if (entry.withPicture) --job->picturesInFlight;
        }
    }
    if (batch.empty()) return;
    std::vector<std::string> missing;
    for (const LoadedEntry& entry : batch) {
        if (!entry.error.isEmpty() && job->firstError.isEmpty()) job->firstError = entry.error;
        if (!entry.largeMissing.empty()) missing.push_back(entry.largeMissing);
    }
    emit Loaded(job->generation, batch);
    if (!missing.empty()) emit LargeThumbnailsMissing(missing);
    // What the grid did not keep is wiped here.
    for (LoadedEntry& entry : batch) {
        WipeImage(entry.picture);
        WipeImage(entry.fitted);
    }
    if (job->finished) return;
    bool finishedNow = false;
    {
        std::lock_guard lock(mutex_);
        finishedNow = job == job_ && job->headersUnreported == 0;
    }
    if (!finishedNow) return;
    job->finished = true;
    emit Finished(job->generation, job->firstError);
}

}  // namespace qm::app
