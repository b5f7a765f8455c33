/*
 * Lays out the first-start password dialog with PasswordDialog's helpers at fixed design
 * positions: a prompt, a warning, the password and its repetition, and the buttons. Enter in the
 * first field moves to the second, and Enter there runs Confirm. Confirm checks that both fields
 * are filled and agree, then passes the password to the choice callback. It turns a password error
 * into a retry and any other error into a rejected dialog.
 */
#include "initial_configuration_dialog.h"

#include "dialog_line_edit.h"
#include "prompts.h"

#include "vault/vault_session.h"

#include <QLabel>

namespace qm::app {

InitialConfigurationDialog::InitialConfigurationDialog(const CentreTarget& mainWindowFrame, Prompts& prompts,
                                                       PasswordChoice choose, QWidget* parent)
    : PasswordDialog(mainWindowFrame, prompts, QStringLiteral("initialConfigurationDialog"),
                     tr("Initial Configuration"), QSize(399, 243), parent),
      choose_(std::move(choose)) {
    QLabel* prompt = AddLabel(tr("Please enter a password."), QPoint(16, 16), true);
    QLabel* warning = AddLabel(tr("This password will be part of the encryption of your images.\n"
                                  "Please make sure you wont forget it, we are NOT able to retrieve it.\n"
                                  "Your images will be inaccessible if you lost your password!"),
                               QPoint(16, 31));
    // The warning label is sized to hold its three lines.
    warning->resize(Scaled(QSize(361, 45)));
    password_ = AddPasswordField(QStringLiteral("passwordEdit"), QRect(16, 82, 366, 23), prompt);
    QLabel* repeated = AddLabel(tr("Please repeat your password:"), QPoint(16, 120), true);
    repetition_ = AddPasswordField(QStringLiteral("repetitionEdit"), QRect(16, 141, 366, 23), repeated);
    // Tab goes from the password to its repetition.
    setTabOrder(password_, repetition_);
    AddButtons(QRect(216, 198, 80, 28), QRect(302, 198, 80, 28));
    // Enter in the first field goes on to the repetition.
    connect(password_, &DialogLineEdit::EnterPressed, repetition_, [this] { repetition_->setFocus(); });
    connect(repetition_, &DialogLineEdit::EnterPressed, this, &InitialConfigurationDialog::Confirm);
    CentreOverMainWindow();
}

void InitialConfigurationDialog::Confirm() {
    if (!RequireFilled(password_) || !RequireFilled(repetition_)) return;
    // On a mismatch both fields keep their text and focus returns to the first.
    if (password_->text() != repetition_->text()) {
        prompts().ShowError(this, ErrorTitle(), tr("The password you have entered donot match!"));
        password_->setFocus();
        return;
    }
    try {
        WithPassword(password_, choose_);
    } catch (const qm::PasswordError& e) {
        prompts().ShowError(this, ErrorTitle(), QString::fromUtf8(e.what()));
        password_->clear();
        repetition_->clear();
        password_->setFocus();
        return;
    } catch (...) {
        // Any other error is kept for the caller to read through Failure, and the dialog ends
        // rejected.
        failure_ = std::current_exception();
        reject();
        return;
    }
    // Reached only when the callback returned without throwing.
    accept();
}

}  // namespace qm::app
