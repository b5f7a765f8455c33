#include "thumbnail_loader.h"

#include "platform/secure_memory.h"

#include "platform/paths.h"
#include "vault/catalogue.h"
#include "vault/image_files.h"
#include "vault/vault_key.h"

#include <exception>

namespace qm::app {

struct ThumbnailLoader::Job {
    quint64 generation = 0;
    std::unique_ptr<qm::VaultKey> key;  // a copy of its own: the worker may outlive a listing
    std::string folder;
    std::vector<std::string> names;
    // Guarded by the loader's mutex.
    std::vector<char> loaded;  // picked by the worker
    std::size_t unpicked = 0;
    int focus = 0;
    // The worker's own.
    std::size_t reported = 0;
    QString firstError;
};

namespace {

LoadedEntry ReadEntry(qm::CatalogueReader& reader, const std::string& folder, const std::string& name) {
    LoadedEntry entry;
    entry.tag = qm::ItemTag{qm::platform::JoinPath(folder, name), {}};
    try {
        std::optional<qm::CatalogueEntry> read = reader.Entry(folder, name);
        if (!read) {
            entry.found = false;
            return entry;
        }
        entry.topText = QString::fromStdString(read->TopText());
        entry.bottomText = QString::fromStdString(read->BottomText());
        entry.tag = read->tag;
        // The format is recognised from the content; a thumbnail that is
        // empty (the picture did not decode at import) or damaged stays null.
        if (!read->thumbnail.empty() &&
            entry.picture.loadFromData(read->thumbnail.data(), static_cast<int>(read->thumbnail.size())) &&
            entry.picture.format() == QImage::Format_RGB32) {
            // Three bytes a pixel instead of four: thousands of them are held.
            entry.picture = entry.picture.convertToFormat(QImage::Format_RGB888);
        }
    } catch (const std::exception& e) {
        entry.error = QString::fromUtf8(e.what());
    }
    return entry;
}

}  // namespace

int NextToLoad(const std::vector<char>& loaded, int first) {
    const int count = static_cast<int>(loaded.size());
    first = std::clamp(first, 0, std::max(0, count - 1));
    for (int i = first; i < count; ++i) {
        if (!loaded[i]) return i;
    }
    for (int i = 0; i < first; ++i) {
        if (!loaded[i]) return i;
    }
    return -1;
}

ThumbnailLoader::ThumbnailLoader(QObject* parent) : QObject(parent), worker_([this] { WorkerLoop(); }) {}

ThumbnailLoader::~ThumbnailLoader() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        job_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

void ThumbnailLoader::Start(const qm::VaultKey& key, const std::string& folder,
                            std::vector<std::string> names, quint64 generation) {
    auto job = std::make_shared<Job>();
    job->generation = generation;
    job->key = std::make_unique<qm::VaultKey>(key.Text());
    job->folder = folder;
    job->names = std::move(names);
    job->loaded.assign(job->names.size(), 0);
    job->unpicked = job->names.size();
    generation_ = generation;
    busy_ = true;
    if (job->names.empty()) {
        Stop();
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_) emit Finished(generation, {});
            },
            Qt::QueuedConnection);
        return;
    }
    {
        std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    wake_.notify_all();
}

void ThumbnailLoader::Stop() {
    {
        std::lock_guard lock(mutex_);
        job_.reset();
    }
    // The worker lets go of the dropped job and its key.
    wake_.notify_all();
    busy_ = false;
}

void ThumbnailLoader::SetFocus(int first) {
    std::lock_guard lock(mutex_);
    if (job_) job_->focus = first;
}

void ThumbnailLoader::WorkerLoop() {
    std::shared_ptr<Job> current;
    std::unique_ptr<qm::CatalogueReader> reader;
    for (;;) {
        std::shared_ptr<Job> job;
        int index = -1;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock,
                       [&] { return quit_ || (job_ && job_->unpicked > 0) || (current && current != job_); });
            if (quit_) return;
            // A job dropped by Stop: its key copy must not outlive it (the vault may be locked).
            if (!job_ || job_->unpicked == 0) {
                reader.reset();
                current.reset();
                continue;
            }
            job = job_;
            index = NextToLoad(job->loaded, job->focus);
            job->loaded[index] = 1;
            --job->unpicked;
        }
        if (job != current) {
            current = job;
            reader = std::make_unique<qm::CatalogueReader>(*job->key);
        }
        LoadedEntry entry = ReadEntry(*reader, job->folder, job->names[index]);
        entry.index = index;
        Report(job, std::move(entry));
    }
}

void ThumbnailLoader::Report(const std::shared_ptr<Job>& job, LoadedEntry entry) {
    if (!entry.error.isEmpty() && job->firstError.isEmpty()) job->firstError = entry.error;
    const quint64 generation = job->generation;
    QMetaObject::invokeMethod(
        this,
        [this, generation, entry = std::move(entry)] {
            if (busy_ && generation == generation_) emit Loaded(generation, entry);
        },
        Qt::QueuedConnection);
    if (++job->reported < job->names.size()) return;
    QMetaObject::invokeMethod(
        this,
        [this, generation, error = job->firstError] {
            if (!busy_ || generation != generation_) return;
            busy_ = false;
            emit Finished(generation, error);
        },
        Qt::QueuedConnection);
}

}  // namespace qm::app
