/*
 * Runs the password steps around a vault session. These are: an unlock on a worker thread under a
 * progress dialog, recovery with a new password, a one-time offer to re-key a classic vault,
 * showing recovery keys, and reporting a cut-off change that an unlock finished. Each step that
 * writes takes a WriterLock only for its own duration. Recovery keys travel in SecretText, and
 * ShowKey wipes them around the box. gStrengthenOfferEnabled gates only OfferToStrengthen;
 * ShowRecoveryKey ignores it.
 */
#include "session_unlock.h"

#include "error_box.h"
#include "long_operation.h"
#include "prompts.h"

#include "recover_password_dialog.h"
#include "unlock_dialog.h"
#include "window_geometry.h"
#include "writer_lock.h"

#include "platform/filesystem.h"
#include "vault/layout.h"
#include "vault/password_change.h"
#include "vault/secret_text.h"
#include "vault/settings.h"
#include "vault/vault_session.h"

#include <QCoreApplication>
#include <QWidget>

#include <atomic>
#include <cmath>

namespace qm::app {

QString ChangingThePassword() {
    return QCoreApplication::translate("qm::app::SessionUnlock", "Changing the password");
}

QString CutOffChangeFinished() {
    return QCoreApplication::translate("qm::app::SessionUnlock",
                                       "A change of password that was cut off has been finished.\n"
                                       "From now on only the new password opens the vault.");
}

QString CutOffRekeyFinished() {
    return QCoreApplication::translate("qm::app::SessionUnlock",
                                       "A re-keying of the vault that was cut off has been finished.\n"
                                       "Its new recovery key has been shown; the password stays the same.");
}

bool UnlockSession(qm::VaultSession& session, const std::string& password, QWidget* parent) {
    // Only the label depends on it: Unlock itself decides under the vault's lock.
    const bool changeUnderWay = qm::platform::Exists(qm::PasswordChangeFilePath(session.DataDir()));
    LongOperation operation(parent, changeUnderWay ? ChangingThePassword()
                                                   : QCoreApplication::translate("qm::app::SessionUnlock",
                                                                                 "Checking the password"));
    operation.SetCancellable(false);
    bool unlocked = false;
    operation.Run([&](const qm::ProgressFn& progress) { unlocked = session.Unlock(password, progress); });
    return unlocked;
}

namespace {

QString Strengthening() {
    return QCoreApplication::translate("qm::app::SessionUnlock", "Strengthening the vault");
}

std::atomic<bool> gStrengthenOfferEnabled{true};

// Centred over parent's window, or over the work area without one.
CentreTarget Over(QWidget* parent) {
    // Without a parent, a default CentreTarget is used. Otherwise the lambda keeps the window
    // pointer and reads its frame when asked, so the target must not outlive that window.
    if (parent == nullptr) return {};
    QWidget* window = parent->window();
    return CentreTarget([window](const QMargins&) { return window->frameGeometry(); });
}

// Examples: 45 s gives "less than a minute". 150 s rounds up to ceil(2.5) = 3 minutes. 5340 s is
// 89 minutes. From 5341 s the ceiling reaches 90 and the hour form takes over: lround(1.48) gives
// "about 1 hours".
QString AboutHowLong(double seconds) {
    if (seconds < 60) return QCoreApplication::translate("qm::app::SessionUnlock", "less than a minute");
    const long minutes = std::lround(std::ceil(seconds / 60));
    if (minutes < 90)
        return QCoreApplication::translate("qm::app::SessionUnlock", "about %n minute(s)", nullptr,
                                           int(minutes));
    return QCoreApplication::translate("qm::app::SessionUnlock", "about %1 hours")
        .arg(std::lround(seconds / 3600));
}

// The SecretText is wiped before the box opens. The QString copy is overwritten with zeros once
// ShowRecoveryKey returns.
void ShowKey(Prompts& prompts, QWidget* parent, qm::SecretText& recoveryKey) {
    QString text = QString::fromStdString(recoveryKey.Text());
    recoveryKey.Wipe();
    prompts.ShowRecoveryKey(parent, text);
    text.fill(QChar(0));
}

// The writer lock spans the whole re-keying. An empty key after Run means Rekey produced none;
// then neither problems nor a key are shown. Otherwise the problems come first, then the key.
void Strengthen(qm::VaultSession& session, Prompts& prompts, const std::string& password, QWidget* parent) {
    qm::SecretText recoveryKey;
    const WriterLock lock(session);
    LongOperation operation(parent, Strengthening());
    operation.SetCancellable(false);
    operation.Run(
        [&](const qm::ProgressFn& progress) { recoveryKey.Text() = session.Rekey(password, progress); });
    if (recoveryKey.Empty()) return;
    ShowProblems(prompts, parent, Strengthening(), session.PasswordChangeResult());
    ShowKey(prompts, parent, recoveryKey);
}

bool AskToStrengthen(qm::VaultSession& session, Prompts& prompts, QWidget* parent) {
    // The time estimate divides the bytes to re-encrypt by kReencryptionBytesPerSecond. The
    // picture count fills %n.
    const qm::ReencryptionWork work = qm::MeasureReencryption(session.DataDir());
    return prompts.AskYesNo(
        parent, Strengthening(),
        QCoreApplication::translate(
            "qm::app::SessionUnlock",
            "This vault was made by an older version: its pictures are keyed with your password, "
            "so anyone with a copy of them can test guesses at it quickly.\n\n"
            "Strengthen it? This encrypts its %n picture(s) anew under a random "
            "recovery key, which takes %1 and cannot be cancelled once begun; your "
            "password stays the same.",
            nullptr, int(work.pictures))
            .arg(AboutHowLong(static_cast<double>(work.bytes) / qm::kReencryptionBytesPerSecond)));
}

}  // namespace

bool RecoverSession(qm::VaultSession& session, Prompts& prompts, QWidget* parent) {
    RecoverPasswordDialog dialog(
        Over(parent), prompts,
        [&](const std::string& recoveryKey, const std::string& password) {
            // The lock is taken per attempt inside the callback. A refused key therefore releases
            // the vault's lock again while the dialog waits for another try.
            const WriterLock lock(session);
            return session.Recover(recoveryKey, password);
        },
        parent);
    return dialog.exec() == QDialog::Accepted;
}

void OfferToStrengthen(qm::VaultSession& session, Prompts& prompts, const std::string& password,
                       QWidget* parent) {
    // Leaves without touching the settings when offers are off, the session is locked, or the
    // vault is already strong.
    if (!gStrengthenOfferEnabled || !session.Unlocked() || session.IsStrong()) return;
    const std::string settingsPath = qm::SettingsFilePath(session.DataDir());
    const qm::Settings settings = qm::ReadSettings(settingsPath);
    if (settings.classicVerifier || settings.strengthenOffered) return;
    // The offer is recorded before the question is asked. A No or a failing re-key therefore does
    // not bring it back; only a failed write does.
    try {
        qm::RememberStrengthenOffered(settingsPath);
    } catch (const qm::Error&) {
        // Settings we may not write: the offer comes again at the next start.
    }
    if (AskToStrengthen(session, prompts, parent)) Strengthen(session, prompts, password, parent);
}

void ShowKeyOfFinishedRekey(qm::VaultSession& session, Prompts& prompts, const std::string& password,
                            QWidget* parent) {
    if (!session.FinishedCutOffRekey()) return;
    qm::SecretText recoveryKey(session.RecoveryKey(password));
    if (!recoveryKey.Empty()) ShowKey(prompts, parent, recoveryKey);
}

void SetStrengthenOfferEnabled(bool enabled) {
    gStrengthenOfferEnabled = enabled;
}

void ShowRecoveryKey(qm::VaultSession& session, Prompts& prompts, QWidget* parent) {
    // Three cases. If the settings keep the vault classic, there is only a warning. If it is
    // classic otherwise, the user is asked to strengthen it, then the password dialog. If it is
    // strong, the password dialog returns the key.
    const bool strong = session.IsStrong();
    const bool keptClassic = qm::ReadSettings(qm::SettingsFilePath(session.DataDir())).classicVerifier;
    if (!strong && keptClassic) {
        prompts.ShowWarning(
            parent, WarningTitle(),
            QCoreApplication::translate("qm::app::SessionUnlock",
                                        "This vault has no recovery key: the settings keep it classic "
                                        "(ClassicVerifier=1), for older versions."));
        return;
    }
    if (!strong && !AskToStrengthen(session, prompts, parent)) return;
    qm::SecretText recoveryKey;
    UnlockDialog dialog(
        Over(parent), prompts,
        [&](const std::string& password) {
            // For a classic vault, an accepted password unlocks and strengthens the session.
            // Strengthen shows the new key itself, so recoveryKey stays empty and the final
            // ShowKey is skipped.
            if (!strong) {
                if (!UnlockSession(session, password, parent)) return false;
                Strengthen(session, prompts, password, parent);
                return true;
            }
            // An empty key means RecoveryKey refused the password, and the callback reports false.
            recoveryKey.Text() = session.RecoveryKey(password);
            return !recoveryKey.Empty();
        },
        parent);
    if (dialog.exec() == QDialog::Accepted && !recoveryKey.Empty()) ShowKey(prompts, parent, recoveryKey);
}

void ReportFinishedChange(const qm::VaultSession& session, Prompts& prompts, QWidget* parent) {
    // The warning depends on which kind of change was finished: a re-keying keeps the password, a
    // change of password keeps only the new one.
    if (!session.FinishedCutOffChange()) return;
    prompts.ShowWarning(parent, WarningTitle(),
                        session.FinishedCutOffRekey() ? CutOffRekeyFinished() : CutOffChangeFinished());
    ShowProblems(prompts, parent, ChangingThePassword(), session.PasswordChangeResult());
}

}  // namespace qm::app
