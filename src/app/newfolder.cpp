#include "newfolder.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "window_look.h"

#include <QLabel>

namespace qm::app {

Tnewfolderfrm::Tnewfolderfrm(QWidget* mainWindow) : QDialog(mainWindow, SmallDialogFlags()) {
    setObjectName(QStringLiteral("newfolderfrm"));
    setWindowTitle(QStringLiteral("Create New Folder"));
    setFont(AppFont());
    setFixedSize(441, 148);

    Label1 = new QLabel(QStringLiteral("The new folder will be created in:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(8, 8);
    Label1->adjustSize();

    // Fixed size: a long path is cut at the right edge.
    lblroot = new QLabel(this);
    lblroot->setObjectName(QStringLiteral("lblroot"));
    lblroot->setGeometry(8, 29, 425, 15);

    Label2 = new QLabel(QStringLiteral("Name your new folder:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 59);
    Label2->adjustSize();

    edfolder = new DialogLineEdit(this);
    edfolder->setObjectName(QStringLiteral("edfolder"));
    edfolder->setGeometry(8, 80, 425, 23);
    edfolder->SetRefusedCharacters(kRefusedFolderNameCharacters);

    SpeedButton1 = MakeDialogButton(this, QStringLiteral("OK"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(363, 109, 70, 25);
    SpeedButton2 = MakeDialogButton(this, QStringLiteral("Cancel"));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(287, 109, 70, 25);

    connect(SpeedButton1, &QPushButton::clicked, this, &Tnewfolderfrm::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &Tnewfolderfrm::SpeedButton2Click);
    connect(edfolder, &DialogLineEdit::EnterPressed, this, &Tnewfolderfrm::SpeedButton1Click);
    connect(edfolder, &DialogLineEdit::EscapePressed, this, &Tnewfolderfrm::SpeedButton2Click);

    FormCreate(mainWindow);
}

void Tnewfolderfrm::FormCreate(QWidget* mainWindow) {
    CenterOver(this, mainWindow);
    edfolder->clear();
    edfolder->setFocus();
    accepted_ = false;
}

void Tnewfolderfrm::Forminit(const QString& treePath) {
    lblroot->setText(treePath);
}

QString Tnewfolderfrm::FolderName() const {
    return edfolder->text();
}

void Tnewfolderfrm::SpeedButton1Click() {
    accepted_ = true;
    accept();
}

void Tnewfolderfrm::SpeedButton2Click() {
    reject();
}

}  // namespace qm::app
