#include "renamefolder.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "window_look.h"

#include <QLabel>

namespace qm::app {

Trenamefolderfrm::Trenamefolderfrm(QWidget* mainWindow) : QDialog(mainWindow, SmallDialogFlags()) {
    setObjectName(QStringLiteral("renamefolderfrm"));
    setWindowTitle(QStringLiteral("Rename Folder"));
    setFont(AppFont());
    setFixedSize(441, 100);

    Label2 = new QLabel(QStringLiteral("Enter the new name:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 8);
    Label2->adjustSize();

    edfolder = new DialogLineEdit(this);
    edfolder->setObjectName(QStringLiteral("edfolder"));
    edfolder->setGeometry(8, 29, 425, 23);
    edfolder->SetRefusedCharacters(kRefusedFolderNameCharacters);

    SpeedButton1 = MakeDialogButton(this, QStringLiteral("OK"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(363, 58, 70, 25);
    SpeedButton2 = MakeDialogButton(this, QStringLiteral("Cancel"));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(287, 58, 70, 25);

    connect(SpeedButton1, &QPushButton::clicked, this, &Trenamefolderfrm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &Trenamefolderfrm::SpeedButton2Click);
    connect(edfolder, &DialogLineEdit::EnterPressed, this, &Trenamefolderfrm::SpeedButton1Click);
    connect(edfolder, &DialogLineEdit::EscapePressed, this, &Trenamefolderfrm::SpeedButton2Click);

    FormCreate(mainWindow);
}

void Trenamefolderfrm::FormCreate(QWidget* mainWindow) {
    CenterOver(this, mainWindow);
    edfolder->clear();
    edfolder->setFocus();
    accepted_ = false;
}

void Trenamefolderfrm::Forminit(const QString& name) {
    edfolder->setText(name);
}

QString Trenamefolderfrm::FolderName() const {
    return edfolder->text();
}

void Trenamefolderfrm::SpeedButton1Click() {
    accepted_ = true;
    accept();
}

void Trenamefolderfrm::SpeedButton2Click() {
    reject();
}

}  // namespace qm::app
