/*
 * Asks for the password in a small fixed-size modal dialog. The constructor places a label, a
 * password field and the Cancel and OK buttons, and routes the field's Enter and Escape signals to
 * OK and Cancel. It ends in FormCreate, which centres the dialog and resets the field and
 * accepted_. OK hands a std::string copy of the typed text to check_ and wipes that copy however
 * the check ends; only a true answer sets accepted_ and closes the dialog.
 */
#include "askpw.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "error_box.h"
#include "pictures.h"
#include "platform/secure_memory.h"
#include "prompts.h"
#include "window_look.h"

#include <QLabel>

namespace qm::app {

Taskpwfrm::Taskpwfrm(QWidget* mainWindow, Prompts& prompts, PasswordCheck check)
    : QDialog(mainWindow, SmallDialogFlags()), prompts_(prompts), check_(std::move(check)) {
    setObjectName(QStringLiteral("askpwfrm"));
    setWindowTitle(QStringLiteral("Enter your password"));
    setFont(AppFont());
    setFixedSize(383, 136);

    Label1 = new QLabel(QStringLiteral("Enter your password below:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);
    Label1->adjustSize();

    edpw1 = new DialogLineEdit(this);
    edpw1->setObjectName(QStringLiteral("edpw1"));
    edpw1->setGeometry(16, 37, 349, 23);
    edpw1->SetPasswordMode();

    SpeedButton2 = MakeDialogButton(this, QStringLiteral("Cancel"), CancelIcon());
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(199, 89, 80, 28);
    SpeedButton1 = MakeDialogButton(this, QStringLiteral("OK"), OkIcon());
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(285, 89, 80, 28);

    connect(SpeedButton1, &QPushButton::clicked, this, &Taskpwfrm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &Taskpwfrm::SpeedButton2Click);
    connect(edpw1, &DialogLineEdit::EnterPressed, this, &Taskpwfrm::SpeedButton1Click);
    connect(edpw1, &DialogLineEdit::EscapePressed, this, &Taskpwfrm::SpeedButton2Click);

    // Runs last: it centres using the fixed size set above and focuses edpw1, which must already
    // exist.
    FormCreate(mainWindow);
}

Taskpwfrm::~Taskpwfrm() {
    edpw1->clear();
}

void Taskpwfrm::FormCreate(QWidget* mainWindow) {
    CenterOver(this, mainWindow);
    edpw1->clear();
    edpw1->setFocus();
    accepted_ = false;
}

void Taskpwfrm::SpeedButton1Click() {
    // An empty field never reaches check_.
    if (edpw1->text().isEmpty()) {
        prompts_.ShowError(this, kErrorTitle, QStringLiteral("Please enter a password!"));
        edpw1->setFocus();
        return;
    }
    bool matches = false;
    // An error in the computation is shown and the dialog stays open.
    const bool computed = RunReportingErrors(prompts_, this, [&] {
        // This UTF-8 copy is what check_ sees; it is wiped on both the normal and the throwing
        // path, and the exception is rethrown for RunReportingErrors to show.
        std::string password = edpw1->text().toStdString();
        try {
            matches = check_(password);
        } catch (...) {
            platform::SecureWipe(password);
            throw;
        }
        platform::SecureWipe(password);
    });
    // An error box has already been shown; the dialog stays open with accepted_ still false.
    if (!computed) return;
    if (!matches) {
        prompts_.ShowWarning(this, kWarningTitle, QStringLiteral("Wrong password!\nPlease try again."));
        // Only a refused password empties the field for the next try.
        edpw1->clear();
        edpw1->setFocus();
        return;
    }
    // Set before accept() so Accepted() is true once the modal loop returns.
    accepted_ = true;
    accept();
}

void Taskpwfrm::SpeedButton2Click() {
    reject();
}

}  // namespace qm::app
