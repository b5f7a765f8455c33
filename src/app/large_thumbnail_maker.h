#pragma once

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class QEvent;

namespace qm {
class VaultKey;
}

namespace qm::app {

// Makes the large thumbnails that the cache lacks (large_thumbnails.h), in
// the background: one picture at a time, on a thread of the lowest
// priority, and only once nobody has used the program for a moment (any
// input pauses it again after the picture in hand). Pictures that a listing
// found missing come first, then, once for each key, every other picture of
// the vault. Each record is decrypted here and decoded by a decoder helper
// from a sealed memfd, as the viewer's pictures are. A picture that does not
// decode is not tried again while the program runs.
class LargeThumbnailMaker : public QObject {
    Q_OBJECT
public:
    explicit LargeThumbnailMaker(QObject* parent = nullptr);
    ~LargeThumbnailMaker() override;  // stops the worker and waits for it

    // Works for the vault in dataDir under key (a share of the session's:
    // Stop lets go of it). The same key again changes nothing.
    void Start(std::shared_ptr<const qm::VaultKey> key, const std::string& dataDir);
    // Drops the work and the key, after the picture in hand.
    void Stop();
    // Records whose entries are wanted now, before the rest.
    void Request(const std::vector<std::string>& recordPaths);
    // What holds the work back (after the picture in hand): the program's
    // own work on the vault (an import makes its own entries, a change of
    // password changes the key), and a listing being read.
    enum class Pause : unsigned {
        Operation = 1,
        Listing = 2,
    };
    void SetPaused(Pause reason, bool paused);
    // How long after the last input the work goes on (a second unless set).
    void SetQuietPeriod(std::chrono::milliseconds period);
    // True while there is work it will do.
    bool Busy() const;

signals:
    // On the GUI thread: the entry of recordPath has been made.
    void Made(const std::string& recordPath);
    // From the worker: made entries wait for DeliverMade. It carries
    // nothing: the records stay under the mutex.
    void MadeWaiting(QPrivateSignal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void WorkerLoop();
    // The next record to look at; false when there is none.
    bool Next(std::string& record, bool& requested);
    void DeliverMade();

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    // Guarded by mutex_.
    std::shared_ptr<const qm::VaultKey> key_;
    std::string dataDir_;
    std::deque<std::string> requested_;
    std::vector<std::string> walk_;  // the whole vault, from the back
    bool walkListed_ = false;        // walk_ is the vault's (for this key)
    std::set<std::string> failed_;   // records that do not decode
    std::uint64_t epoch_ = 0;        // counts Start and Stop
    bool working_ = false;           // a picture is in hand
    unsigned paused_ = 0;            // the reasons, as bits
    bool quit_ = false;
    std::chrono::milliseconds quiet_{1000};
    std::vector<std::string> made_;  // for the GUI thread
    bool madePosted_ = false;

    std::atomic<std::int64_t> lastInput_{0};  // steady clock, ns
    std::thread worker_;
};

}  // namespace qm::app
