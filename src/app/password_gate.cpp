/*
 * Runs the password dialog that comes before the main window. With a stored password,
 * UnlockDialog's check unlocks the session, shows the key of a finished rekey, offers
 * strengthening, and passes only if the session ends unlocked. Without one,
 * InitialConfigurationDialog's callback chooses the password under a writer lock. An error the
 * setup dialog caught is rethrown once it closes, and a recovery key that was returned is shown
 * once and then wiped.
 */
#include "password_gate.h"

#include "initial_configuration_dialog.h"
#include "prompts.h"
#include "session_unlock.h"
#include "unlock_dialog.h"
#include "writer_lock.h"

#include "vault/secret_text.h"
#include "vault/vault_session.h"

namespace qm::app {

PasswordGate::PasswordGate(qm::VaultSession& session, Prompts& prompts)
    : session_(session), prompts_(prompts) {}

bool PasswordGate::Pass(const CentreTarget& mainWindowFrame) {
    if (session_.HasPassword()) {
        // The check runs off the GUI thread, and may finish a cut-off change of password.
        UnlockDialog::Forgotten forgotten;
        // Only a strong session gets a Forgotten handler; otherwise the handler stays empty.
        if (session_.IsStrong()) {
            forgotten = [this](QWidget* parent) { return RecoverSession(session_, prompts_, parent); };
        }
        UnlockDialog dialog(
            mainWindowFrame, prompts_,
            [&](const std::string& password) {
                // A failed unlock returns false at once, so neither follow-up runs.
                if (!UnlockSession(session_, password, &dialog)) return false;
                ShowKeyOfFinishedRekey(session_, prompts_, password, &dialog);
                OfferToStrengthen(session_, prompts_, password, &dialog);
                return session_.Unlocked();
            },
            nullptr, forgotten);
        // A cancelled dialog ends the gate without reporting any finished change.
        if (dialog.exec() != QDialog::Accepted) return false;
        ReportFinishedChange(session_, prompts_, nullptr);
        return true;
    }
    qm::SecretText recoveryKey;
    InitialConfigurationDialog dialog(mainWindowFrame, prompts_, [&](const std::string& password) {
        const WriterLock lock(session_);
        recoveryKey.Text() = session_.ChoosePassword(password);
    });
    const bool chosen = dialog.exec() == QDialog::Accepted;
    // The failure is rethrown even when the dialog was accepted.
    if (dialog.Failure()) std::rethrow_exception(dialog.Failure());
    if (chosen && !recoveryKey.Empty()) {
        QString text = QString::fromStdString(recoveryKey.Text());
        recoveryKey.Wipe();
        prompts_.ShowRecoveryKey(nullptr, text);
        // The QString copy of the key is overwritten with zeros once it has been shown.
        text.fill(QChar(0));
    }
    return chosen;
}

}  // namespace qm::app
