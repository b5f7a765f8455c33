#include "long_operation.h"

#include "wait_cursor.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <thread>

namespace qm::app {
namespace {

std::atomic<int> g_dialogDelayMs{500};

// Wakes the GUI thread's event loop from the worker: an empty call posted to
// the application object.
void WakeGuiThread() {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] {}, Qt::QueuedConnection);
}

QString ProgressText(const QString& label, std::size_t done, std::size_t total) {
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

LongOperation::LongOperation(QWidget* parent, QString label) : parent_(parent), label_(std::move(label)) {}

bool LongOperation::Run(const Work& work) {
    WaitCursor hourglass;

    // What the worker and the GUI thread share; the worker is joined before
    // this goes out of scope.
    std::atomic<std::size_t> done{0};
    std::atomic<std::size_t> total{0};
    std::atomic<bool> cancelRequested{false};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    std::exception_ptr error;

    const qm::ProgressFn progress = [&](std::size_t d, std::size_t t) {
        done = d;
        total = t;
        WakeGuiThread();
        // Cancelled only when it really stops short of the end.
        if (cancelRequested && d < t) cancelled = true;
        return !cancelRequested;
    };
    std::thread worker([&] {
        try {
            work(progress);
        } catch (...) {
            error = std::current_exception();
        }
        finished = true;
        WakeGuiThread();
    });

    QElapsedTimer clock;
    clock.start();
    const int delay = DialogDelayMs();
    QTimer dialogTimer;  // wakes the loop when the dialog is due
    dialogTimer.setSingleShot(true);
    dialogTimer.start(delay);
    std::unique_ptr<QProgressDialog> dialog;

    while (!finished) {
        if (!dialog && clock.elapsed() >= delay) {
            dialog = std::make_unique<QProgressDialog>(parent_);
            dialog->setObjectName(QStringLiteral("progressfrm"));
            dialog->setWindowTitle(QCoreApplication::applicationName());
            dialog->setWindowModality(Qt::ApplicationModal);
            dialog->setAutoClose(false);
            dialog->setAutoReset(false);
            dialog->setMinimumDuration(0);
            // Cancel (or Escape, or the close box) hides the dialog; the work
            // stops after the picture in hand.
            QObject::connect(dialog.get(), &QProgressDialog::canceled, dialog.get(),
                             [&cancelRequested] { cancelRequested = true; });
            QObject::connect(dialog.get(), &QDialog::rejected, dialog.get(),
                             [&cancelRequested] { cancelRequested = true; });
            dialog->show();
        }
        if (dialog && !cancelRequested) {
            const std::size_t t = total;
            dialog->setRange(0, static_cast<int>(t));
            dialog->setValue(static_cast<int>(std::min<std::size_t>(done, t)));
            dialog->setLabelText(ProgressText(label_, done, t));
        }
        // Unless the dialog is up, the user's input waits for the operation to
        // end; while it is, the modal dialog takes it.
        const bool dialogUp = dialog && dialog->isVisible();
        QCoreApplication::processEvents(
            QEventLoop::WaitForMoreEvents |
            (dialogUp ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents));
    }
    worker.join();
    if (error) std::rethrow_exception(error);
    return !cancelled;
}

}  // namespace qm::app
