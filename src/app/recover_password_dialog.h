#pragma once

#include "password_dialog.h"

#include <functional>
#include <string>

namespace qm::app {

// "Choose a new password": the vault's recovery key and a new password,
// typed twice. Once the fields are filled and the two passwords agree, OK
// hands both to recover (the vault session's Recover); a key it does not
// take is refused with a warning and its field emptied. An error of recover
// is shown in the default error box and the dialog stays open.
class RecoverPasswordDialog : public PasswordDialog {
    Q_OBJECT
public:
    using Recovery = std::function<bool(const std::string& recoveryKey, const std::string& newPassword)>;

    RecoverPasswordDialog(const CentreTarget& mainWindowFrame, Prompts& prompts, Recovery recover,
                          QWidget* parent = nullptr);

private:
    void Confirm() override;

    DialogLineEdit* recoveryKey_;
    DialogLineEdit* password_;
    DialogLineEdit* repetition_;
    Recovery recover_;
};

}  // namespace qm::app
