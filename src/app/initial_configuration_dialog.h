#pragma once

#include "password_dialog.h"

#include <exception>
#include <functional>
#include <string>

namespace qm::app {

// "Initial Configuration": the first start chooses the password, typed
// twice. Once both fields are filled and agree, OK hands the password to
// choose (the vault session's ChoosePassword). A qm::PasswordError from it
// (the password does not open the pictures already in the vault) is shown
// in an error box and the dialog stays open, both fields emptied for
// another password. Any other error (the verifier file cannot be written)
// ends the dialog, rejected, and is kept in Failure().
class InitialConfigurationDialog : public PasswordDialog {
    Q_OBJECT
public:
    using PasswordChoice = std::function<void(const std::string& password)>;

    InitialConfigurationDialog(const CentreTarget& mainWindowFrame, Prompts& prompts, PasswordChoice choose,
                               QWidget* parent = nullptr);

    // The error that ended the dialog, or null.
    std::exception_ptr Failure() const { return failure_; }

private:
    void Confirm() override;

    DialogLineEdit* password_;
    DialogLineEdit* repetition_;
    PasswordChoice choose_;
    std::exception_ptr failure_;
};

}  // namespace qm::app
