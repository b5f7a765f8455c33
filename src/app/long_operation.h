#pragma once

#include "vault/progress.h"

#include <QString>

#include <functional>

class QWidget;

namespace qm::app {

// Runs a long picture operation (import, export, deletion, moving, opening a
// large picture) on a worker thread, so that the window goes on painting.
// Meanwhile the hourglass shows and the user's input waits; once the work
// has taken longer than DialogDelayMs a modal progress dialog comes up whose
// Cancel asks the work (through its progress callback) to stop after the
// picture in hand. The work must not touch widgets; it runs to its end
// before Run returns, so it may use the caller's variables.
class LongOperation {
public:
    using Work = std::function<void(const qm::ProgressFn& progress)>;

    // label: what the dialog says is going on, such as "Importing pictures".
    LongOperation(QWidget* parent, QString label);

    // Runs work to its end. Returns false when the user cancelled it before
    // its end. An error the work raised is raised again here, on the GUI
    // thread.
    bool Run(const Work& work);

    // How long the work may take before the dialog comes up (ms).
    static int DialogDelayMs();
    static void SetDialogDelayMs(int ms);

    // Work that cannot stop half-way (a change of password): the dialog has
    // no Cancel, and Escape and its close box do nothing.
    void SetCancellable(bool cancellable) { cancellable_ = cancellable; }
    // True while some Run is under way: its work may hold the vault's key.
    static bool Running();

private:
    QWidget* parent_;
    QString label_;
    bool cancellable_ = true;
};

}  // namespace qm::app
