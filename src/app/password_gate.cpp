#include "password_gate.h"

#include "initial_configuration_dialog.h"
#include "session_unlock.h"
#include "unlock_dialog.h"

#include "vault/vault_session.h"

namespace qm::app {

PasswordGate::PasswordGate(qm::VaultSession& session, Prompts& prompts)
    : session_(session), prompts_(prompts) {}

bool PasswordGate::Pass(const CentreTarget& mainWindowFrame) {
    if (session_.HasPassword()) {
        // The check runs off the GUI thread, and may finish a cut-off change of password.
        UnlockDialog dialog(mainWindowFrame, prompts_, [&](const std::string& password) {
            return UnlockSession(session_, password, &dialog);
        });
        if (dialog.exec() != QDialog::Accepted) return false;
        ReportFinishedChange(session_, prompts_, nullptr);
        return true;
    }
    InitialConfigurationDialog dialog(mainWindowFrame, prompts_, [this](const std::string& password) {
        session_.ChoosePassword(password);
    });
    const bool chosen = dialog.exec() == QDialog::Accepted;
    if (dialog.Failure()) std::rethrow_exception(dialog.Failure());
    return chosen;
}

}  // namespace qm::app
