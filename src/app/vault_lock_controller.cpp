#include "vault_lock_controller.h"

#include "change_password_dialog.h"
#include "error_box.h"
#include "folder_tree_panel.h"
#include "large_thumbnail_maker.h"
#include "long_operation.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "prompts.h"
#include "session_unlock.h"
#include "thumbnail_grid.h"
#include "unlock_dialog.h"
#include "writer_lock.h"

#include "vault/settings.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeySequence>
#include <QMenu>
#include <QScopeGuard>
#include <QScrollBar>

#include <algorithm>
#include <exception>
#include <map>
#include <memory>

namespace qm::app {
namespace {

QString PasswordChanged() {
    return QCoreApplication::translate("qm::app::VaultLockController", "The password has been changed.");
}

// How often a waiting lock looks whether the long operation has ended.
constexpr int kPendingLockPollMs = 50;

}  // namespace

VaultLockController::VaultLockController(MainWindow& window, qm::VaultSession& session, Prompts& prompts)
    : GuardedHandlers(prompts, &window), window_(window), session_(session), prompts_(prompts) {
    pendingLock_.setInterval(kPendingLockPollMs);
    connect(&pendingLock_, &QTimer::timeout, this, [this] { Guarded([this] { Lock(); }); });
    connect(&idle_, &IdleWatch::Idle, this, [this] { Guarded([this] { Lock(); }); });
    SetIdleMinutes(qm::kDefaultAutoLockMinutes);
    idle_.Start();
}

VaultLockController::~VaultLockController() = default;

void VaultLockController::AddMenuItems(QMenu* menu) {
    changePasswordAction_ = menu->addAction(tr("&Change password..."));
    changePasswordAction_->setObjectName(QStringLiteral("changePasswordAction"));
    connect(changePasswordAction_, &QAction::triggered, this,
            [this] { Guarded([this] { ChangePassword(); }); });
    showRecoveryKeyAction_ = menu->addAction(tr("Show &recovery key..."));
    showRecoveryKeyAction_->setObjectName(QStringLiteral("showRecoveryKeyAction"));
    connect(showRecoveryKeyAction_, &QAction::triggered, this,
            [this] { Guarded([this] { ShowRecoveryKey(); }); });
    lockAction_ = menu->addAction(tr("&Lock"));
    lockAction_->setObjectName(QStringLiteral("lockAction"));
    lockAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    connect(lockAction_, &QAction::triggered, this, [this] { Guarded([this] { Lock(); }); });
    menu->addSeparator();
}

void VaultLockController::SetIdleMinutes(int minutes) {
    SetIdleInterval(std::chrono::minutes(std::max(0, minutes)));
}

void VaultLockController::SetIdleInterval(std::chrono::milliseconds interval) {
    idle_.SetInterval(interval);
}

// ---- Locking

void VaultLockController::Lock() {
    if (locked_) return;
    // The work of a long operation holds the key (and a change of password
    // has it moved aside meanwhile): the session is not asked until it ends.
    if (LongOperation::Running()) {
        if (!pendingLock_.isActive()) pendingLock_.start();
        return;
    }
    pendingLock_.stop();
    if (!session_.Unlocked()) return;
    LockNow(SaveView());
}

void VaultLockController::LockNow(const GridView& view) {
    pendingLock_.stop();
    lockedView_ = view;
    CloseMenusAndDialogs();
    idle_.Stop();
    session_.Lock();
    window_.Pictures().Clear();
    window_.centralWidget()->hide();
    locked_ = true;
    emit LockedChanged(true);
    AskForPassword();
}

void VaultLockController::CloseMenusAndDialogs() {
    // A few tries: a menu may have a sub-menu open above it.
    for (int tries = 0; tries < 8; ++tries) {
        QWidget* popup = QApplication::activePopupWidget();
        if (popup == nullptr) break;
        popup->close();
    }
    // Their loops end once this handler has returned: the code that showed
    // them then goes on, finds the vault locked and lets go of its pictures.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = qobject_cast<QDialog*>(widget);
        if (dialog != nullptr && dialog->isVisible()) dialog->reject();
    }
}

UnlockDialog* VaultLockController::UnlockPrompt() const {
    return unlockDialog_.data();
}

void VaultLockController::AskForPassword() {
    UnlockDialog::Forgotten forgotten;
    if (session_.IsStrong()) {
        forgotten = [this](QWidget* parent) { return RecoverSession(session_, prompts_, parent); };
    }
    auto* dialog = new UnlockDialog(
        window_.frameGeometry(), prompts_,
        [this](const std::string& password) {
            if (!UnlockSession(session_, password, unlockDialog_.data())) return false;
            ShowKeyOfFinishedRekey(session_, prompts_, password, unlockDialog_.data());
            OfferToStrengthen(session_, prompts_, password, unlockDialog_.data());
            return session_.Unlocked();
        },
        &window_, forgotten);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    connect(dialog, &QDialog::accepted, this, &VaultLockController::PasswordGiven);
    connect(dialog, &QDialog::rejected, this, &VaultLockController::Cancelled);
    unlockDialog_ = dialog;
    dialog->show();
}

void VaultLockController::PasswordGiven() {
    locked_ = false;
    window_.centralWidget()->show();
    idle_.Start();
    emit LockedChanged(false);
    Guarded([this] { RestoreView(lockedView_); });
    lockedView_ = {};
    ReportFinishedChange(session_, prompts_, &window_);
}

void VaultLockController::Cancelled() {
    // The program ends as at Exit, once the dialog has gone: the close writes
    // the settings. Should they not be written (the error has been shown),
    // it ends all the same, as a locked window has nothing else to offer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (window_.close()) return;
            window_.hide();
            QCoreApplication::exit(0);
        },
        Qt::QueuedConnection);
}

// ---- The grid's view

VaultLockController::GridView VaultLockController::SaveView() const {
    return window_.Pictures().SaveView();
}

void VaultLockController::RestoreView(const GridView& view) {
    window_.Pictures().RestoreView(view);
}

// ---- The recovery key

void VaultLockController::ShowRecoveryKey() {
    if (locked_) return;
    if (!session_.Unlocked() || !session_.IsOpen()) {
        prompts_.ShowError(&window_, ErrorTitle(), VaultLockedMessage());
        return;
    }
    if (session_.IsStrong()) {
        qm::app::ShowRecoveryKey(session_, prompts_, &window_);
        return;
    }
    // A classic vault is offered to be strengthened, which encrypts every
    // file anew: the loader must not read them meanwhile.
    const GridView view = SaveView();
    window_.Pictures().Clear();
    try {
        qm::app::ShowRecoveryKey(session_, prompts_, &window_);
    } catch (...) {
        if (!session_.Unlocked()) LockNow(view);
        throw;
    }
    if (locked_) return;
    RestoreView(view);
}

// ---- Change of password

void VaultLockController::ChangePassword() {
    if (locked_) return;
    if (!session_.Unlocked() || !session_.IsOpen()) {
        prompts_.ShowError(&window_, ErrorTitle(), VaultLockedMessage());
        return;
    }
    const GridView view = SaveView();
    bool listingDropped = false;
    ChangePasswordDialog dialog(
        window_.frameGeometry(), prompts_,
        [&](const std::string& oldPassword, const std::string& newPassword) {
            // The loader must not read the files while they are encrypted anew.
            if (!window_.Pictures().ListingComplete()) {
                window_.Pictures().Clear();
                listingDropped = true;
            }
            bool changed = false;
            // No large thumbnail is made under the key that is going.
            window_.Pictures().LargeThumbnails().SetPaused(LargeThumbnailMaker::Pause::Operation, true);
            const auto resume = qScopeGuard([this] {
                window_.Pictures().LargeThumbnails().SetPaused(LargeThumbnailMaker::Pause::Operation, false);
            });
            const WriterLock lock(session_);
            LongOperation operation(&dialog, ChangingThePassword());
            operation.SetCancellable(false);
            operation.Run([&](const qm::ProgressFn& progress) {
                changed = session_.ChangePassword(oldPassword, newPassword, progress);
            });
            return changed;
        },
        &window_, !session_.IsStrong());
    const bool changed = dialog.exec() == QDialog::Accepted;
    // Locked meanwhile: the unlock lists the grid again.
    if (locked_) return;
    if (dialog.Failure()) {
        try {
            std::rethrow_exception(dialog.Failure());
        } catch (const std::exception& e) {
            ShowErrorBox(prompts_, &window_, e.what());
        }
        // Cut off half-way, the session holds no key: the next unlock, with
        // either password, finishes the change.
        if (!session_.Unlocked()) {
            LockNow(view);
            return;
        }
    }
    if (changed || listingDropped || dialog.Failure()) RestoreView(view);
    if (changed) {
        window_.ShowNotice(PasswordChanged());
        ShowProblems(prompts_, &window_, ChangingThePassword(), session_.PasswordChangeResult());
    }
}

}  // namespace qm::app
