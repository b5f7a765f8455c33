/*
 * Makes large thumbnails for vault records on one low-priority worker thread. Requested records
 * come first; otherwise the thread walks a listing of all records. It works only while started,
 * unpaused, and after no user input for the quiet period. Start and Stop replace the key and
 * queues under mutex_ and bump epoch_, so results of work begun before are not recorded. Finished
 * records collect in made_ and reach the Qt side through one queued MadeWaiting call, which emits
 * Made per record.
 */
#include "large_thumbnail_maker.h"

#include "idle_watch.h"

#include "vault/large_thumbnails.h"
#include "vault/vault_key.h"

#include <QCoreApplication>
#include <QEvent>

#include <sys/resource.h>
#include <unistd.h>

#include <exception>

namespace qm::app {
namespace {

// Steady-clock nanoseconds: monotonic, so clock changes cannot fake or hide a quiet period.
std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The calling thread yields to every other: the highest nice value. Not
// SCHED_IDLE, which would starve it outright on a busy machine while the
// window waits for the picture in hand (a lock, or the program's end).
void LowestPriority() {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19);
}

}  // namespace

LargeThumbnailMaker::LargeThumbnailMaker(QObject* parent) : QObject(parent) {
    // Filters the whole application, so every input event anywhere stamps lastInput_.
    if (QCoreApplication* application = QCoreApplication::instance()) application->installEventFilter(this);
    // Queued, so DeliverMade runs on this object's thread although MadeWaiting is emitted from the
    // worker.
    connect(this, &LargeThumbnailMaker::MadeWaiting, this, &LargeThumbnailMaker::DeliverMade,
            Qt::QueuedConnection);
    // The thread starts last, after the connection it relies on exists.
    worker_ = std::thread([this] { WorkerLoop(); });
}

// Sets quit_ and wakes the worker, then joins, which waits for a picture already in hand to
// finish.
LargeThumbnailMaker::~LargeThumbnailMaker() {
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
        key_.reset();
    }
    wake_.notify_all();
    worker_.join();
}

// The same key object and folder change nothing, so repeated calls do not restart the walk.
// Otherwise the queues and the failure list are reset.
void LargeThumbnailMaker::Start(std::shared_ptr<const qm::VaultKey> key, const std::string& dataDir) {
    {
        std::lock_guard lock(mutex_);
        if (key == key_ && dataDir == dataDir_) return;
        key_ = std::move(key);
        dataDir_ = dataDir;
        requested_.clear();
        walk_.clear();
        walkListed_ = false;
        failed_.clear();
        ++epoch_;
    }
    wake_.notify_all();
}

// The key is moved into a local, so the last reference may be released after the mutex is
// unlocked. The failure list survives a Stop.
void LargeThumbnailMaker::Stop() {
    std::shared_ptr<const qm::VaultKey> before;
    {
        std::lock_guard lock(mutex_);
        before = std::move(key_);
        requested_.clear();
        walk_.clear();
        walkListed_ = false;
        ++epoch_;
    }
    wake_.notify_all();
}

// Ignored when not started. Records that failed in this epoch are skipped; duplicates are not.
void LargeThumbnailMaker::Request(const std::vector<std::string>& recordPaths) {
    {
        std::lock_guard lock(mutex_);
        if (!key_) return;
        for (const std::string& record : recordPaths) {
            if (!failed_.contains(record)) requested_.push_back(record);
        }
    }
    wake_.notify_all();
}

// One bit per reason; work is paused while any bit is set, so clearing one of two set reasons
// still leaves it paused.
void LargeThumbnailMaker::SetPaused(Pause reason, bool paused) {
    {
        std::lock_guard lock(mutex_);
        const auto bit = static_cast<unsigned>(reason);
        paused_ = paused ? paused_ | bit : paused_ & ~bit;
    }
    wake_.notify_all();
}

void LargeThumbnailMaker::SetQuietPeriod(std::chrono::milliseconds period) {
    {
        std::lock_guard lock(mutex_);
        quiet_ = period;
    }
    wake_.notify_all();
}

// Busy while started and with a picture in hand, requests queued, the listing not yet made, or
// walk entries left.
bool LargeThumbnailMaker::Busy() const {
    std::lock_guard lock(mutex_);
    return key_ && (working_ || !requested_.empty() || !walkListed_ || !walk_.empty());
}

// The stamp uses a relaxed store because only the time matters. The event is passed on unchanged.
bool LargeThumbnailMaker::eventFilter(QObject* watched, QEvent* event) {
    if (IdleWatch::IsInput(event)) {
        lastInput_.store(Now(), std::memory_order_relaxed);
        // Wakes nobody: the worker looks at the time before each picture.
    }
    return QObject::eventFilter(watched, event);
}

// Called with mutex_ held. Requests are served first, in arrival order; walk entries are taken
// from the back.
bool LargeThumbnailMaker::Next(std::string& record, bool& requested) {
    if (!requested_.empty()) {
        record = std::move(requested_.front());
        requested_.pop_front();
        requested = true;
        return true;
    }
    if (!walk_.empty()) {
        record = std::move(walk_.back());
        walk_.pop_back();
        requested = false;
        return true;
    }
    return false;
}

void LargeThumbnailMaker::WorkerLoop() {
    LowestPriority();
    std::unique_ptr<qm::LargeThumbnailStore> store;
    std::uint64_t storeEpoch = 0;
    for (;;) {
        std::shared_ptr<const qm::VaultKey> key;
        std::string dataDir;
        std::string record;
        bool requested = false;
        bool list = false;
        std::uint64_t epoch = 0;
        {
            std::unique_lock lock(mutex_);
            working_ = false;
            // Waits until there is work, then until the quiet period has passed, re-checking after
            // every wake.
            for (;;) {
                if (quit_) return;
                const bool work =
                    key_ && paused_ == 0 && (!requested_.empty() || !walk_.empty() || !walkListed_);
                if (!work) {
                    store.reset();  // lets go of its copy of the key
                    wake_.wait(lock);
                    continue;
                }
                // Only once nobody has used the program for a moment.
                const auto quietFor = std::chrono::nanoseconds(Now() - lastInput_.load());
                // With a 2 s quiet period and input 0.5 s ago, it waits 1.5 s and checks again,
                // since new input may have come meanwhile.
                if (quietFor < quiet_) {
                    wake_.wait_for(lock, quiet_ - quietFor);
                    continue;
                }
                break;
            }
            key = key_;
            dataDir = dataDir_;
            epoch = epoch_;
            // The listing is made only when no request waits, so requests are never held up behind
            // it.
            list = !walkListed_ && requested_.empty();
            if (!list) Next(record, requested);
            working_ = true;
        }
        // A new epoch may mean a new key or folder, so the store is rebuilt.
        if (!store || storeEpoch != epoch) {
            store = std::make_unique<qm::LargeThumbnailStore>(dataDir, *key);
            storeEpoch = epoch;
        }
        if (list) {
            std::vector<std::string> all = qm::AllRecordPaths(dataDir);
            std::lock_guard lock(mutex_);
            // A Start or Stop during the listing makes it stale; it is thrown away.
            if (epoch != epoch_) continue;
            // Taken from the back: the first listed first.
            walk_.assign(all.rbegin(), all.rend());
            walkListed_ = true;
            continue;
        }
        bool made = false;
        bool failed = false;
        // The walk looks at an entry's first bytes only; a listing that asks
        // for one found it missing or damaged, so all of it is checked.
        if (!store->Read(record, requested)) {
            try {
                made = qm::MakeLargeThumbnail(*store, *key, record);
                failed = !made;
            } catch (const std::exception&) {
                // A full disk, or the picture went meanwhile: it is tried
                // again when it is next wanted.
            }
        }
        // Drops the key before waiting again, so a stopped session's key is not held by the
        // worker.
        key.reset();
        {
            std::lock_guard lock(mutex_);
            // A failure is remembered only for the epoch it happened in.
            if (failed && epoch == epoch_) failed_.insert(record);
        }
        if (!made) continue;
        bool post = false;
        {
            std::lock_guard lock(mutex_);
            made_.push_back(record);
            // Only the first record since the last delivery posts; later ones join the same batch.
            post = !madePosted_;
            madePosted_ = true;
        }
        if (post) emit MadeWaiting(QPrivateSignal());
    }
}

// Swaps the batch out under the lock, then emits outside it, so slots run without mutex_ held.
void LargeThumbnailMaker::DeliverMade() {
    std::vector<std::string> made;
    {
        std::lock_guard lock(mutex_);
        made.swap(made_);
        madePosted_ = false;
    }
    for (const std::string& record : made) emit Made(record);
}

}  // namespace qm::app
