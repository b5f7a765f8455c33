#pragma once

#include "password_dialog.h"

#include <exception>
#include <functional>
#include <string>

namespace qm::app {

// "Change password": the present password, then the new one twice. OK
// checks, in this order, that every field is filled ("Please enter a
// password!", the focus on the empty field) and that the two new ones
// agree ("The password you have entered donot match!", the focus on the
// first of them, nothing emptied); then it hands both passwords to change
// (the vault session's ChangePassword, run as a long operation). When
// change finds the present password wrong, the warning "Wrong password!" /
// "Please try again." follows, that field is emptied and focused, and the
// dialog stays open. A qm::PasswordError is shown as an error and the
// dialog stays open; any other error ends the dialog, rejected, and is kept
// in Failure(): the files may be half changed, which the caller must see to.
//
// Enter moves on to the next field and, in the last, runs OK; Escape
// cancels in every field.
class ChangePasswordDialog : public PasswordDialog {
    Q_OBJECT
public:
    // False when oldPassword is wrong (nothing changed).
    using PasswordChange =
        std::function<bool(const std::string& oldPassword, const std::string& newPassword)>;

    // picturesRewritten: the vault is classic, and every picture is
    // encrypted anew (the note under the fields says so).
    ChangePasswordDialog(const QRect& mainWindowFrame, Prompts& prompts, PasswordChange change,
                         QWidget* parent = nullptr, bool picturesRewritten = true);

    // The error that ended the dialog, or null.
    std::exception_ptr Failure() const { return failure_; }

private:
    void Confirm() override;

    DialogLineEdit* oldPassword_;
    DialogLineEdit* password_;
    DialogLineEdit* repetition_;
    PasswordChange change_;
    std::exception_ptr failure_;
};

}  // namespace qm::app
