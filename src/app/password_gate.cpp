#include "password_gate.h"

#include "initial_configuration_dialog.h"
#include "unlock_dialog.h"

#include "vault/vault_session.h"

namespace qm::app {

PasswordGate::PasswordGate(qm::VaultSession& session, Prompts& prompts)
    : session_(session), prompts_(prompts) {}

bool PasswordGate::Pass(const CentreTarget& mainWindowFrame) {
    if (session_.HasPassword()) {
        UnlockDialog dialog(mainWindowFrame, prompts_,
                            [this](const std::string& password) { return session_.Unlock(password); });
        return dialog.exec() == QDialog::Accepted;
    }
    InitialConfigurationDialog dialog(mainWindowFrame, prompts_, [this](const std::string& password) {
        session_.ChoosePassword(password);
    });
    const bool chosen = dialog.exec() == QDialog::Accepted;
    if (dialog.Failure()) std::rethrow_exception(dialog.Failure());
    return chosen;
}

}  // namespace qm::app
