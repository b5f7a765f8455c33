#pragma once

#include "thumbnail_grid.h"

#include "vault/record.h"

#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm {
class VaultKey;
}

namespace qm::app {

// What the worker read of one picture of a listing: its header (texts, tag,
// size), its thumbnail, or both.
struct LoadedEntry {
    int index = -1;  // the grid item

    bool withHeader = false;
    QString topText;       // the file-name part of SourcePath
    QString bottomText;    // "W" "x" "H"
    qm::ItemTag tag;       // thumbnail path and SourcePath
    qint64 byteSize = -1;  // the imported file's size, from the header
    bool found = true;     // false when the pair went away meanwhile
    QString error;         // set when the record could not be read

    bool withPicture = false;
    QImage picture;  // null when the thumbnail does not decode
    QImage fitted;   // picture fitted to the grid's cells (SetFitArea), when asked for
    // The record of a picture whose large thumbnail was wanted but missing
    // (or damaged, or stale): picture is the stored thumbnail meanwhile.
    std::string largeMissing;
};

// The order a listing puts a folder's pictures in: as imported (the order
// of their stamps), by name (the imported file's, ignoring case, numbers by
// value), by the imported file's size, smallest first, or by the date taken
// (oldest first, as the large thumbnails' cache knows it; pictures without
// one after the others, as imported). The values are those the settings
// store.
enum class SortOrder {
    Imported = 0,
    Name = 1,
    Size = 2,
    DateTaken = 3,
};
inline constexpr int kSortOrders = 4;

// Cells whose picture area is larger than this many device pixels (either
// side) show the large thumbnails.
inline constexpr int kStoredThumbnailSide = 100;
bool WantsLargeThumbnails(QSize fitArea);

// The order of names by the name sort: characters as they are (fold their
// case first), runs of digits by their value ("a2" before "a10").
bool NaturalLess(const QString& a, const QString& b);

// Which header to read next: the first unread one from first on (the items
// in view, then those after them), else the first unread one before first;
// -1 when all are read.
int NextToLoad(const std::vector<char>& loaded, int first);

// Which thumbnail to read next: the first unread one in view (visible), then
// the nearest unread one in the rest of kept, after the view before those
// above it; -1 when none is wanted. Ranges are first and last index; last <
// first for none. Indices past the end of read are ignored.
int NextPictureToLoad(const std::vector<char>& read, std::pair<int, int> visible, std::pair<int, int> kept);

// Lists a folder on a worker thread with a container of its own: first the
// names of its pictures, then, given a key, every record's header (from its
// 308-byte prefix) and the decoded thumbnails of the items in view and near
// it (SetView), those in view first. Thumbnails of items that leave the kept
// range are read again, from their encrypted files, when they come back; the
// decrypted JPEG bytes are wiped as soon as they are decoded. Results reach
// the GUI thread in batches, as fast as it takes them. A new Start drops the
// job before it.
class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    explicit ThumbnailLoader(QObject* parent = nullptr);
    ~ThumbnailLoader() override;  // stops the worker and waits for it

    // Lists folder for the grid filling generation, in order. Without a key
    // only the names are read, as imported; an order other than Imported
    // reads every header before the names are reported. The worker holds a
    // share of the key, so a lock never frees it under a read; Stop lets go
    // of it.
    void Start(std::shared_ptr<const qm::VaultKey> key, const std::string& dataDir, const std::string& folder,
               quint64 generation, SortOrder order = SortOrder::Imported);
    // Drops the current job; nothing more of it is reported.
    void Stop();
    // The items in view, and the wider range whose thumbnails the grid keeps.
    void SetView(std::pair<int, int> visible, std::pair<int, int> kept);
    // The area, in device pixels, that the grid fits pictures into: each
    // thumbnail comes fitted to it as well, so the GUI thread need not
    // scale it. An empty area: none fitted. Past kStoredThumbnailSide, the
    // pictures come from the large thumbnails' cache; crossing it reads the
    // kept pictures again.
    void SetFitArea(QSize area, qreal devicePixelRatio);

    // Reads the picture of item index again if it is kept (its large
    // thumbnail has been made meanwhile).
    void ReadPictureAgain(int index);

    // True once the current job's names have been reported (or there is no job).
    bool NamesKnown() const;
    // True while the current job has names, headers or wanted thumbnails to come.
    bool Busy() const;

signals:
    // On the GUI thread, for the current job only: one new grid item per
    // name, for the receiver to take.
    void NamesRead(quint64 generation, qm::app::NewGridItems& items);
    void Loaded(quint64 generation, const std::vector<qm::app::LoadedEntry>& entries);
    // Every header of the job has been reported (at once after the names
    // without a key). firstError: the first entry's error, if any entry
    // could not be read.
    void Finished(quint64 generation, const QString& firstError);
    // On the GUI thread: records whose large thumbnails were wanted and
    // missing, to be made in the background.
    void LargeThumbnailsMissing(const std::vector<std::string>& recordPaths);

    // From the worker: the names, or entries, wait for the GUI thread to
    // take them (DeliverNames, Deliver). They carry nothing: what they
    // announce stays under the mutex.
    void NamesWaiting(QPrivateSignal);
    void EntriesWaiting(QPrivateSignal);

private:
    struct Job;
    struct Task;
    void WorkerLoop();
    static bool PickTask(Job& job, Task& task);
    void ReadNames(const std::shared_ptr<Job>& job);
    // Puts names in the job's order; false when the job was dropped meanwhile.
    bool SortNames(const std::shared_ptr<Job>& job, std::vector<std::string>& names);
    void Report(const std::shared_ptr<Job>& job, LoadedEntry entry);
    void Deliver();
    void DeliverNames();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::shared_ptr<Job> job_;     // guarded by mutex_
    bool quit_ = false;            // guarded by mutex_
    bool deliveryPosted_ = false;  // guarded by mutex_
    QSize fitArea_;                // guarded by mutex_
    qreal fitRatio_ = 1;           // guarded by mutex_
    std::thread worker_;
};

}  // namespace qm::app
