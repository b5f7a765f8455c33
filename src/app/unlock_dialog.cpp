/*
 * Builds the unlock dialog's fixed layout on PasswordDialog's helpers and wires its two ways out.
 * Confirm runs the check on the typed password, and the optional forgot button runs the recovery
 * callback. Both run through RunReportingErrors, so a thrown error is shown and the dialog stays
 * open.
 */
#include "unlock_dialog.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "error_box.h"
#include "prompts.h"

#include <QLabel>
#include <QPushButton>

namespace qm::app {

UnlockDialog::UnlockDialog(const CentreTarget& mainWindowFrame, Prompts& prompts, PasswordCheck check,
                           QWidget* parent, Forgotten forgotten)
    : PasswordDialog(mainWindowFrame, prompts, QStringLiteral("unlockDialog"), tr("Enter your password"),
                     QSize(383, 136), parent),
      check_(std::move(check)),
      forgotten_(std::move(forgotten)) {
    QLabel* prompt = AddLabel(tr("Enter your password below:"), QPoint(16, 16));
    password_ = AddPasswordField(QStringLiteral("passwordEdit"), QRect(16, 37, 349, 23), prompt);
    AddButtons(QRect(199, 89, 80, 28), QRect(285, 89, 80, 28));
    if (forgotten_) {
        QPushButton* forgot = MakeDialogButton(this, tr("&Forgot your password?"));
        forgot->setObjectName(QStringLiteral("forgotPasswordButton"));
        forgot->setGeometry(Scaled(QRect(16, 89, 170, 28)));
        connect(forgot, &QPushButton::clicked, this, [this] {
            bool recovered = false;
            // Accepts only when the callback finished without throwing and also reported a
            // recovery. A false result or an error leaves the dialog open.
            if (RunReportingErrors(this->prompts(), this, [&] { recovered = forgotten_(this); }) && recovered)
                accept();
        });
    }
    connect(password_, &DialogLineEdit::EnterPressed, this, &UnlockDialog::Confirm);
    CentreOverMainWindow();
}

void UnlockDialog::Confirm() {
    if (!RequireFilled(password_)) return;
    bool matches = false;
    // A thrown check returns here and leaves the field as it was, so another try needs no
    // retyping.
    if (!RunReportingErrors(prompts(), this, [&] {
            WithPassword(password_, [&](const std::string& password) { matches = check_(password); });
        })) {
        return;
    }
    if (!matches) {
        prompts().ShowWarning(this, WarningTitle(), tr("Wrong password!\nPlease try again."));
        // Only a wrong password empties and refocuses the field, ready for the next attempt.
        password_->clear();
        password_->setFocus();
        return;
    }
    accept();
}

}  // namespace qm::app
