/*
 * Builds the recovery dialog's three fields and checks them before handing the key and the new
 * password to the recovery callback. The constructor places labels and fields at fixed design
 * positions and sets the tab order. It also chains Enter from field to field. Confirm first
 * rejects empty fields and unequal passwords. It then reads the texts through WithPassword into
 * recover_ inside RunReportingErrors, so a thrown error is shown and the dialog stays open. A
 * false result wipes only the key field. Only a true result accepts.
 */
#include "recover_password_dialog.h"

#include "dialog_line_edit.h"
#include "error_box.h"
#include "prompts.h"

#include <QLabel>

namespace qm::app {

RecoverPasswordDialog::RecoverPasswordDialog(const CentreTarget& mainWindowFrame, Prompts& prompts,
                                             Recovery recover, QWidget* parent)
    : PasswordDialog(mainWindowFrame, prompts, QStringLiteral("recoverPasswordDialog"),
                     tr("Choose a new password"), QSize(399, 243), parent),
      recover_(std::move(recover)) {
    QLabel* key = AddLabel(tr("Enter the vault's recovery key:"), QPoint(16, 16));
    recoveryKey_ = AddPasswordField(QStringLiteral("recoveryKeyEdit"), QRect(16, 37, 366, 23), key);
    // Read off paper: shown while it is typed, hidden afterwards.
    recoveryKey_->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    QLabel* chosen = AddLabel(tr("Please enter the new password:"), QPoint(16, 72), true);
    password_ = AddPasswordField(QStringLiteral("passwordEdit"), QRect(16, 93, 366, 23), chosen);
    QLabel* repeated = AddLabel(tr("Please repeat your password:"), QPoint(16, 128), true);
    repetition_ = AddPasswordField(QStringLiteral("repetitionEdit"), QRect(16, 149, 366, 23), repeated);
    setTabOrder(recoveryKey_, password_);
    setTabOrder(password_, repetition_);
    AddButtons(QRect(216, 198, 80, 28), QRect(302, 198, 80, 28));
    // Enter in the first two fields only moves the focus down. Only Enter in the repetition field
    // runs Confirm, which checks every field anyway.
    connect(recoveryKey_, &DialogLineEdit::EnterPressed, password_, [this] { password_->setFocus(); });
    connect(password_, &DialogLineEdit::EnterPressed, repetition_, [this] { repetition_->setFocus(); });
    connect(repetition_, &DialogLineEdit::EnterPressed, this, &RecoverPasswordDialog::Confirm);
    CentreOverMainWindow();
}

void RecoverPasswordDialog::Confirm() {
    if (recoveryKey_->text().isEmpty()) {
        prompts().ShowError(this, ErrorTitle(), tr("Please enter the recovery key!"));
        recoveryKey_->setFocus();
        return;
    }
    if (!RequireFilled(password_) || !RequireFilled(repetition_)) return;
    if (password_->text() != repetition_->text()) {
        prompts().ShowError(this, ErrorTitle(), tr("The password you have entered donot match!"));
        password_->setFocus();
        return;
    }
    // Stays false unless recover_ returns true. It is only read when RunReportingErrors reports
    // success, because a failed run has already shown its error and returns at once.
    bool recovered = false;
    if (!RunReportingErrors(prompts(), this, [&] {
            WithPassword(recoveryKey_, [&](const std::string& recoveryKey) {
                WithPassword(password_, [&](const std::string& password) {
                    recovered = recover_(recoveryKey, password);
                });
            });
        })) {
        return;
    }
    // recover_ refused the key. Only the key field is wiped and focused, so the two typed
    // passwords survive for the next try.
    if (!recovered) {
        prompts().ShowWarning(this, WarningTitle(),
                              tr("This is not the vault's recovery key.\nPlease try again."));
        recoveryKey_->Wipe();
        recoveryKey_->setFocus();
        return;
    }
    accept();
}

}  // namespace qm::app
