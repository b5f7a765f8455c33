#include "long_operation.h"

#include "wait_cursor.h"
#include "window_geometry.h"
#include "window_look.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFutureWatcher>
#include <QProgressDialog>
#include <QPromise>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>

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
    return QStringLiteral("%1... %2 of %3").arg(label).arg(done).arg(total);
}

}  // namespace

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

    // The work's error and whether it stopped short are kept here rather than
    // in the future: a cancelled future drops what is reported to it.
    bool ran = false;
    bool stoppedShort = false;
    std::exception_ptr error;
    QFuture<void> future = QtConcurrent::run([&](QPromise<void>& promise) {
        ran = true;
        int range = -1;
        const qm::ProgressFn progress = [&](std::size_t done, std::size_t total) {
            if (ToProgress(total) != range) promise.setProgressRange(0, range = ToProgress(total));
            promise.setProgressValue(ToProgress(done));
            if (!promise.isCanceled()) return true;
            if (done < total) stoppedShort = true;
            return false;
        };
        try {
            work(progress);
        } catch (...) {
            error = std::current_exception();
        }
    });
    QFutureWatcher<void> watcher;
    QEventLoop waiting;
    QObject::connect(&watcher, &QFutureWatcherBase::finished, &waiting, &QEventLoop::quit);
    watcher.setFuture(future);

    // Until the dialog is due the user's input waits for the work.
    QTimer dialogDue;
    dialogDue.setSingleShot(true);
    QObject::connect(&dialogDue, &QTimer::timeout, &waiting, &QEventLoop::quit);
    dialogDue.start(DialogDelayMs());
    if (!future.isFinished()) waiting.exec(QEventLoop::ExcludeUserInputEvents);
    dialogDue.stop();

    if (!future.isFinished()) {
        ProgressDialog dialog(parent_, cancellable_);
        dialog.setObjectName(QStringLiteral("progressDialog"));
        dialog.setWindowTitle(QCoreApplication::applicationName());
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(0);
        dialog.setRange(watcher.progressMinimum(), watcher.progressMaximum());
        dialog.setValue(watcher.progressValue());
        dialog.setLabelText(ProgressText(label_, dialog.value(), dialog.maximum()));
        QObject::connect(&watcher, &QFutureWatcherBase::progressRangeChanged, &dialog,
                         &QProgressDialog::setRange);
        QObject::connect(&watcher, &QFutureWatcherBase::progressValueChanged, &dialog, [&](int value) {
            dialog.setValue(value);
            dialog.setLabelText(ProgressText(label_, value, dialog.maximum()));
        });
        // Cancel, Escape or the close box: the work stops after the picture in hand.
        QObject::connect(&dialog, &QProgressDialog::canceled, &watcher, &QFutureWatcherBase::cancel);
        QObject::connect(&dialog, &QDialog::rejected, &watcher, &QFutureWatcherBase::cancel);
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &dialog, &QDialog::accept);
        // Centred over the window it works for, by the frame it will have.
        QWidget* over = parent_ != nullptr ? parent_->window() : nullptr;
        auto* placer = new FramePlacer(
            dialog, FramePlacer::Centred(dialog, over != nullptr ? CentreTarget([over](const QMargins&) {
                                             return OuterRect(over);
                                         })
                                                                 : CentreTarget()));
        placer->Place();
        if (!future.isFinished()) dialog.exec();
        // After a Cancel the dialog has gone while the work finishes what it holds.
        if (!future.isFinished()) waiting.exec(QEventLoop::ExcludeUserInputEvents);
    }
    future.waitForFinished();
    if (error) std::rethrow_exception(error);
    return ran && !stoppedShort;
}

}  // namespace qm::app
