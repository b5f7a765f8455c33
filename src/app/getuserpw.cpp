/*
 * Builds the first-start dialog in which a password is typed twice, with every widget placed at a
 * fixed position. The constructor creates the labels, the two masked fields and the two buttons,
 * wires clicks and the fields' Enter and Escape to the OK and Cancel handlers, then calls
 * FormCreate to centre the dialog and empty the fields. OK sets accepted_ only when both fields
 * are filled and equal, and Password then reads the first field. Clicking Cancel or pressing
 * Escape in the second field closes the dialog with accepted_ still false.
 */
#include "getuserpw.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "pictures.h"
#include "prompts.h"
#include "window_look.h"

#include <QLabel>

namespace qm::app {
namespace {

// Starts from the label's own font, which it takes from the parent, so the bold copy keeps the
// dialog's typeface and size.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

}  // namespace

Tgetuserpwfrm::Tgetuserpwfrm(QWidget* mainWindow, Prompts& prompts)
    : QDialog(mainWindow, SmallDialogFlags()), prompts_(prompts) {
    setObjectName(QStringLiteral("getuserpwfrm"));
    setWindowTitle(QStringLiteral("Initial Configuration"));
    // Set before any label exists, so that BoldLabel copies AppFont and not the default font.
    setFont(AppFont());
    setFixedSize(399, 243);

    Label1 = BoldLabel(QStringLiteral("Please enter a password."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 16);
    Label1->adjustSize();

    Label3 =
        new QLabel(QStringLiteral("This password will be part of the encryption of your images.\n"
                                  "Please make sure you wont forget it, we are NOT able to retrieve it.\n"
                                  "Your images will be inaccessible if you lost your password!"),
                   this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(16, 31, 361, 45);

    edpw1 = new DialogLineEdit(this);
    edpw1->setObjectName(QStringLiteral("edpw1"));
    edpw1->setGeometry(16, 82, 366, 23);
    edpw1->SetPasswordMode();

    Label2 = BoldLabel(QStringLiteral("Please repeat your password:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(16, 120);
    Label2->adjustSize();

    edpw2 = new DialogLineEdit(this);
    edpw2->setObjectName(QStringLiteral("edpw2"));
    edpw2->setGeometry(16, 141, 366, 23);
    edpw2->SetPasswordMode();
    // Tab goes from the first field to the repetition, matching what Enter does in the first
    // field.
    setTabOrder(edpw1, edpw2);

    SpeedButton2 = MakeDialogButton(this, QStringLiteral("Cancel"), CancelIcon());
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(216, 198, 80, 28);
    SpeedButton1 = MakeDialogButton(this, QStringLiteral("OK"), OkIcon());
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(302, 198, 80, 28);

    connect(SpeedButton1, &QPushButton::clicked, this, &Tgetuserpwfrm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &Tgetuserpwfrm::SpeedButton2Click);
    // Enter in the first field goes on to the repetition; Escape there does nothing.
    connect(edpw1, &DialogLineEdit::EnterPressed, edpw2, [this] { edpw2->setFocus(); });
    // Enter in the repetition runs the same checks as OK, so the dialog cannot close by keyboard
    // with unmatched or empty fields.
    connect(edpw2, &DialogLineEdit::EnterPressed, this, &Tgetuserpwfrm::SpeedButton1Click);
    connect(edpw2, &DialogLineEdit::EscapePressed, this, &Tgetuserpwfrm::SpeedButton2Click);

    // Runs last because it clears and focuses edpw1 and edpw2, which must exist by then.
    FormCreate(mainWindow);
}

Tgetuserpwfrm::~Tgetuserpwfrm() {
    edpw1->clear();
    edpw2->clear();
}

void Tgetuserpwfrm::FormCreate(QWidget* mainWindow) {
    CenterOver(this, mainWindow);
    edpw1->clear();
    edpw2->clear();
    edpw1->setFocus();
    // Reset here, so Accepted stays false when the dialog is cancelled or closed from its title
    // bar.
    accepted_ = false;
}

// Only edpw1 is read; once OK has passed, edpw2 holds the same text. toStdString converts to
// UTF-8.
std::string Tgetuserpwfrm::Password() const {
    return edpw1->text().toStdString();
}

// The checks run in order and the first failure shows its error, moves the focus and keeps the
// dialog open. For example, with "abc" and "abd" both fields are filled, so the mismatch message
// shows and the focus returns to the first field.
void Tgetuserpwfrm::SpeedButton1Click() {
    const QString message = QStringLiteral("Please enter a password!");
    if (edpw1->text().isEmpty()) {
        prompts_.ShowError(this, kErrorTitle, message);
        edpw1->setFocus();
        return;
    }
    if (edpw2->text().isEmpty()) {
        prompts_.ShowError(this, kErrorTitle, message);
        edpw2->setFocus();
        return;
    }
    if (edpw1->text() != edpw2->text()) {
        prompts_.ShowError(this, kErrorTitle, QStringLiteral("The password you have entered donot match!"));
        edpw1->setFocus();
        return;
    }
    // Set before accept() so that it is already true when the caller's modal loop returns.
    accepted_ = true;
    accept();
}

void Tgetuserpwfrm::SpeedButton2Click() {
    reject();
}

}  // namespace qm::app
