#pragma once

#include "vault/record.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {
class VaultKey;
}

namespace qm::app {

// One picture of a listing as the grid shows it.
struct LoadedEntry {
    int index = -1;      // the grid item
    QString topText;     // the file-name part of SourcePath
    QString bottomText;  // "W" "x" "H"
    qm::ItemTag tag;     // thumbnail path and SourcePath
    QImage picture;      // null when the thumbnail does not decode
    bool found = true;   // false when the thumbnail file went away meanwhile
    QString error;       // set when the record or thumbnail could not be read
};

// Which item to read next: the first unread one from first on (the items in
// view, then those after them), else the first unread one before first; -1
// when all are read.
int NextToLoad(const std::vector<char>& loaded, int first);

// Reads the entries of a listed folder (each record's header from its
// 308-byte prefix, and its decrypted thumbnail, decoded) on a worker thread
// with a container of its own, the items in view first, and hands each to
// the GUI thread through Loaded. A new Start drops the job before it.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;  // stops the worker and waits for it

    // Reads the entries of folder's thumbnail files names (grid items 0 to
    // names.size() - 1 of the grid filling generation), under key.
    void Start(const qm::VaultKey& key, const std::string& folder, std::vector<std::string> names,
               quint64 generation);
    // Drops the current job; nothing more of it is reported.
    void Stop();
    // The first item in view: reading goes on from there.
    void SetFocus(int first);
    // True from Start until the job's Finished (or Stop).
    bool Busy() const { return busy_; }

signals:
    // On the GUI thread, for the current job only.
    void Loaded(quint64 generation, const qm::app::LoadedEntry& entry);
    // Every entry of the job has been reported. firstError: the first
    // entry's error, if any entry could not be read.
    void Finished(quint64 generation, const QString& firstError);

private:
    struct Job;
    void WorkerLoop();
    void Report(const std::shared_ptr<Job>& job, LoadedEntry entry);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Job> job_;  // guarded by mutex_
    bool quit_ = false;         // guarded by mutex_
    bool busy_ = false;         // GUI thread only
    quint64 generation_ = 0;    // GUI thread only: the job whose reports count
    std::thread worker_;
};

}  // namespace qm::app
