#pragma once

#include "error_box.h"
#include "idle_watch.h"
#include "picture_grid_controller.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace qm {
class VaultSession;
}

namespace qm::app {

class MainWindow;
class Prompts;
class UnlockDialog;

// Locking the window, by hand (File, "Lock", Ctrl+L) or after the settings'
// [Security] AutoLockMinutes without input (IdleWatch; 0 never), and the
// change of password (File, "Change password...").
//
// Locking closes the menus, the image viewer and every dialog (rejected),
// drops the session's key and every decrypted thumbnail (the grid is
// emptied and its loader stopped), hides the tree and the grid, and asks
// "Enter your password" over the window. The dialog is shown, not run in
// a loop of its own, so that the handlers of the dialogs it closed return
// and let go of what they decrypted. The right password brings back the
// folder that was listed, the selection and the scroll position; Cancel
// ends the program as Exit does, the settings written at the close. A
// long operation under way holds the key: the lock waits until it has
// ended. A session without a key (the password gate did not pass) has
// nothing to lock.
class VaultLockController : public QObject, private GuardedHandlers {
    Q_OBJECT
public:
    VaultLockController(MainWindow& window, qm::VaultSession& session, Prompts& prompts);
    ~VaultLockController() override;

    // "Change password...", "Show recovery key..." and "Lock", then a
    // separator, at the end of menu.
    void AddMenuItems(QMenu* menu);

    // Locks now, or right after the long operation under way.
    void Lock();
    bool Locked() const { return locked_; }
    // A lock waits for a long operation to end.
    bool LockPending() const { return pendingLock_.isActive(); }
    // The password asked for while locked; null otherwise.
    UnlockDialog* UnlockPrompt() const;

    // Asks for the present password and a new one: a strong vault's
    // recovery key is sealed under it; a classic vault's pictures are
    // encrypted anew under it, then the grid is listed again.
    void ChangePassword();
    // Asks for the password, then shows the recovery key; a classic vault is
    // offered to be strengthened first (re-keyed, the grid listed again).
    void ShowRecoveryKey();

    // The settings' AutoLockMinutes; 0 never locks.
    void SetIdleMinutes(int minutes);
    // For tests, which cannot wait minutes.
    void SetIdleInterval(std::chrono::milliseconds interval);
    const IdleWatch& Idle() const { return idle_; }

signals:
    void LockedChanged(bool locked);

private:
    // What the grid showed, to be shown again.
    using GridView = PictureGridController::View;

    void LockNow(const GridView& view);
    void CloseMenusAndDialogs();
    void AskForPassword();
    void PasswordGiven();
    void Cancelled();
    GridView SaveView() const;
    // Lists the folder again, then selects and scrolls once its names are in.
    void RestoreView(const GridView& view);

    MainWindow& window_;
    qm::VaultSession& session_;
    Prompts& prompts_;
    IdleWatch idle_;
    QTimer pendingLock_;
    bool locked_ = false;
    GridView lockedView_;
    QPointer<UnlockDialog> unlockDialog_;
    QAction* changePasswordAction_ = nullptr;
    QAction* showRecoveryKeyAction_ = nullptr;
    QAction* lockAction_ = nullptr;
};

}  // namespace qm::app
