#pragma once

#include "password_dialog.h"

#include <functional>
#include <string>

namespace qm::app {

// "Enter your password": asked at every start once a password is stored.
// OK passes only when check (the vault session's unlock) takes the typed
// password; a wrong one is refused with a warning and the field emptied.
// An error of the check is shown in the default error box and the dialog
// stays open. With forgotten given, a button "Forgot your password?" runs
// it (choosing a new password with the recovery key); when it says so the
// dialog is accepted, the vault unlocked by it.
class UnlockDialog : public PasswordDialog {
    Q_OBJECT
public:
    using PasswordCheck = std::function<bool(const std::string& password)>;
    using Forgotten = std::function<bool(QWidget* parent)>;

    UnlockDialog(const CentreTarget& mainWindowFrame, Prompts& prompts, PasswordCheck check,
                 QWidget* parent = nullptr, Forgotten forgotten = {});

private:
    void Confirm() override;

    DialogLineEdit* password_;
    PasswordCheck check_;
    Forgotten forgotten_;
};

}  // namespace qm::app
