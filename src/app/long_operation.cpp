#include "long_operation.h"

#include "wait_cursor.h"
#include "window_geometry.h"
#include "window_look.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

namespace qm::app {
namespace {

std::atomic<int> g_dialogDelayMs{500};
std::atomic<int> g_running{0};

// Counts a Run for Running() however it ends.
class RunningScope {
public:
    RunningScope() { ++g_running; }
    ~RunningScope() { --g_running; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
};

// A progress dialog whose Escape and close box can be refused.
class ProgressDialog : public QProgressDialog {
public:
    ProgressDialog(QWidget* parent, bool cancellable)
        : QProgressDialog(parent, SmallDialogFlags()), cancellable_(cancellable) {
        if (!cancellable_) setCancelButton(nullptr);
    }
    void reject() override {
        if (cancellable_) QProgressDialog::reject();
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        if (cancellable_) {
            QProgressDialog::closeEvent(event);
        } else {
            event->ignore();
        }
    }

private:
    bool cancellable_;
};

int ToProgress(std::size_t n) {
    return static_cast<int>(std::min<std::size_t>(n, INT_MAX));
}

QString ProgressText(const QString& label, int done, int total) {
    if (total <= 1) return label + QStringLiteral("...");
    return QCoreApplication::translate("qm::app::LongOperation", "%1... %2 of %3")
        .arg(label)
        .arg(done)
        .arg(total);
}

// What the work and the GUI thread share, under one mutex. The work wakes
// the GUI thread with signals that carry nothing; the figures stay here.
struct WorkState {
    std::mutex mutex;
    int value = -1;  // the latest progress, -1 before any
    int maximum = -1;
    bool progressPosted = false;
    bool cancelled = false;
    bool stoppedShort = false;
    bool finished = false;

    bool Finished() {
        std::lock_guard lock(mutex);
        return finished;
    }
    void Cancel() {
        std::lock_guard lock(mutex);
        cancelled = true;
    }
    std::pair<int, int> TakeProgress() {
        std::lock_guard lock(mutex);
        progressPosted = false;
        return {value, maximum};
    }
};

class JoinOnExit {
public:
    explicit JoinOnExit(std::thread& thread) : thread_(thread) {}
    ~JoinOnExit() {
        if (thread_.joinable()) thread_.join();
    }
    JoinOnExit(const JoinOnExit&) = delete;
    JoinOnExit& operator=(const JoinOnExit&) = delete;

private:
    std::thread& thread_;
};

}  // namespace

// Emitted on the work's thread, received on the GUI thread.
class WorkSignals : public QObject {
    Q_OBJECT
signals:
    void Progressed();
    void Finished();
};

int LongOperation::DialogDelayMs() {
    return g_dialogDelayMs;
}

void LongOperation::SetDialogDelayMs(int ms) {
    g_dialogDelayMs = ms;
}

bool LongOperation::Running() {
    return g_running > 0;
}

LongOperation::LongOperation(QWidget* parent, QString label) : parent_(parent), label_(std::move(label)) {}

bool LongOperation::Run(const Work& work) {
    WaitCursor hourglass;
    const RunningScope running;

    WorkState state;
    WorkSignals wake;
    std::exception_ptr error;
    std::thread worker([&] {
        const qm::ProgressFn progress = [&](std::size_t done, std::size_t total) {
            bool post = false;
            bool cancelled = false;
            {
                std::lock_guard lock(state.mutex);
                state.value = ToProgress(done);
                state.maximum = ToProgress(total);
                cancelled = state.cancelled;
                if (cancelled && done < total) state.stoppedShort = true;
                post = !state.progressPosted;
                state.progressPosted = true;
            }
            // One wake at a time: the dialog takes the latest figures.
            if (post) emit wake.Progressed();
            return !cancelled;
        };
        try {
            work(progress);
        } catch (...) {
            error = std::current_exception();
        }
        {
            std::lock_guard lock(state.mutex);
            state.finished = true;
        }
        emit wake.Finished();
    });
    // However the waiting ends, the work has ended before its variables go.
    const JoinOnExit joined(worker);

    QEventLoop waiting;
    QObject::connect(&wake, &WorkSignals::Finished, &waiting, &QEventLoop::quit);

    // Until the dialog is due the user's input waits for the work.
    QTimer dialogDue;
    dialogDue.setSingleShot(true);
    QObject::connect(&dialogDue, &QTimer::timeout, &waiting, &QEventLoop::quit);
    dialogDue.start(DialogDelayMs());
    if (!state.Finished()) waiting.exec(QEventLoop::ExcludeUserInputEvents);
    dialogDue.stop();

    if (!state.Finished()) {
        ProgressDialog dialog(parent_, cancellable_);
        dialog.setObjectName(QStringLiteral("progressDialog"));
        dialog.setWindowTitle(QCoreApplication::applicationName());
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        const auto showProgress = [&] {
            const auto [value, maximum] = state.TakeProgress();
            if (maximum >= 0 && maximum != dialog.maximum()) dialog.setRange(0, maximum);
            if (value >= 0) dialog.setValue(value);
            dialog.setLabelText(ProgressText(label_, dialog.value(), dialog.maximum()));
        };
        dialog.setRange(0, 0);
        showProgress();
        QObject::connect(&wake, &WorkSignals::Progressed, &dialog, showProgress);
        // Cancel, Escape or the close box: the work stops after the picture in hand.
        const auto cancel = [&] { state.Cancel(); };
        QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, cancel);
        QObject::connect(&dialog, &QDialog::rejected, &dialog, cancel);
        QObject::connect(&wake, &WorkSignals::Finished, &dialog, &QDialog::accept);
        // Centred over the window it works for, by the frame it will have.
        QWidget* over = parent_ != nullptr ? parent_->window() : nullptr;
        auto* placer = new FramePlacer(
            dialog, FramePlacer::Centred(dialog, over != nullptr ? CentreTarget([over](const QMargins&) {
                                             return OuterRect(over);
                                         })
                                                                 : CentreTarget()));
        placer->Place();
        if (!state.Finished()) dialog.exec();
        // After a Cancel the dialog has gone while the work finishes what it holds.
        if (!state.Finished()) waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    worker.join();
    if (error) std::rethrow_exception(error);
    std::lock_guard lock(state.mutex);
    return !state.stoppedShort;
}

}  // namespace qm::app

#include "long_operation.moc"
