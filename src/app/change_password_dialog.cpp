/*
 * Builds the change-password form from PasswordDialog's helpers: three password fields with their
 * labels, a note whose text depends on picturesRewritten, and the two buttons. Enter in each field
 * leads to the next field and finally to Confirm. Confirm checks the fields, then passes the old
 * and new passwords together to change_ through nested WithPassword calls, and sorts the outcome.
 * A PasswordError or a false answer keeps the dialog open; any other exception is stored in
 * failure_ and rejects the dialog.
 */
#include "change_password_dialog.h"

#include "dialog_line_edit.h"
#include "prompts.h"

#include "vault/vault_session.h"

#include <QLabel>

namespace qm::app {

ChangePasswordDialog::ChangePasswordDialog(const QRect& mainWindowFrame, Prompts& prompts,
                                           PasswordChange change, QWidget* parent, bool picturesRewritten)
    : PasswordDialog(mainWindowFrame, prompts, QStringLiteral("changePasswordDialog"), tr("Change password"),
                     QSize(399, 266), parent),
      change_(std::move(change)) {
    QLabel* present = AddLabel(tr("Enter your present password:"), QPoint(16, 16));
    oldPassword_ = AddPasswordField(QStringLiteral("oldPasswordEdit"), QRect(16, 37, 366, 23), present);
    QLabel* chosen = AddLabel(tr("Please enter the new password:"), QPoint(16, 72), true);
    password_ = AddPasswordField(QStringLiteral("passwordEdit"), QRect(16, 93, 366, 23), chosen);
    QLabel* repeated = AddLabel(tr("Please repeat your password:"), QPoint(16, 128), true);
    repetition_ = AddPasswordField(QStringLiteral("repetitionEdit"), QRect(16, 149, 366, 23), repeated);
    QLabel* note = AddLabel(picturesRewritten ? tr("Every picture is encrypted anew under the new password;\n"
                                                   "once begun, this cannot be cancelled.")
                                              : tr("The recovery key is sealed under the new password;\n"
                                                   "no picture is rewritten."),
                            QPoint(16, 182));
    // The two-line note is given the fields' width of 366 so it sits under them.
    note->resize(Scaled(QSize(366, 30)));
    // Tab runs from the present password through the new one to its repetition.
    setTabOrder(oldPassword_, password_);
    setTabOrder(password_, repetition_);
    AddButtons(QRect(216, 222, 80, 28), QRect(302, 222, 80, 28));
    connect(oldPassword_, &DialogLineEdit::EnterPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &DialogLineEdit::EnterPressed, repetition_, [this] { repetition_->setFocus(); });
    connect(repetition_, &DialogLineEdit::EnterPressed, this, &ChangePasswordDialog::Confirm);
    CentreOverMainWindow();
}

void ChangePasswordDialog::Confirm() {
    // The || chain stops at the first empty field, so only that one is reported.
    if (!RequireFilled(oldPassword_) || !RequireFilled(password_) || !RequireFilled(repetition_)) return;
    // Only the two new fields are compared; the present one is judged by change_.
    if (password_->text() != repetition_->text()) {
        prompts().ShowError(this, ErrorTitle(), tr("The password you have entered donot match!"));
        password_->setFocus();
        return;
    }
    bool changed = false;
    try {
        // The nesting gives change_ both passwords at once, each taken from its own field through
        // WithPassword.
        WithPassword(oldPassword_, [&](const std::string& oldPassword) {
            WithPassword(password_, [&](const std::string& newPassword) {
                changed = change_(oldPassword, newPassword);
            });
        });
    } catch (const qm::PasswordError& e) {
        prompts().ShowError(this, ErrorTitle(), QString::fromUtf8(e.what()));
        password_->setFocus();
        return;
    } catch (...) {
        failure_ = std::current_exception();
        reject();
        return;
    }
    // A false answer means the present password was refused; only that field is emptied, and the
    // new ones are kept.
    if (!changed) {
        prompts().ShowWarning(this, WarningTitle(), tr("Wrong password!\nPlease try again."));
        oldPassword_->clear();
        oldPassword_->setFocus();
        return;
    }
    accept();
}

}  // namespace qm::app
