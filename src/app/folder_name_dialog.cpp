#include "folder_name_dialog.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "window_look.h"

namespace qm::app {

FolderNameDialog::FolderNameDialog(QWidget* mainWindow, const QString& objectName, const QString& caption,
                                   int height, int editTop)
    : QDialog(mainWindow, SmallDialogFlags()) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(AppFont());
    setFixedSize(441, height);

    edfolder = new DialogLineEdit(this);
    edfolder->setObjectName(QStringLiteral("edfolder"));
    edfolder->setGeometry(8, editTop, 425, 23);
    edfolder->SetRefusedCharacters(kRefusedFolderNameCharacters);

    const int buttonTop = editTop + 29;
    SpeedButton1 = MakeDialogButton(this, QStringLiteral("OK"));
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setGeometry(363, buttonTop, 70, 25);
    SpeedButton2 = MakeDialogButton(this, QStringLiteral("Cancel"));
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setGeometry(287, buttonTop, 70, 25);

    connect(SpeedButton1, &QPushButton::clicked, this, &FolderNameDialog::SpeedButton1Click);
    connect(SpeedButton2, &QPushButton::clicked, this, &FolderNameDialog::SpeedButton2Click);
    connect(edfolder, &DialogLineEdit::EnterPressed, this, &FolderNameDialog::SpeedButton1Click);
    connect(edfolder, &DialogLineEdit::EscapePressed, this, &FolderNameDialog::SpeedButton2Click);

    FormCreate(mainWindow);
}

void FolderNameDialog::FormCreate(QWidget* mainWindow) {
    CenterOver(this, mainWindow);
    edfolder->clear();
    edfolder->setFocus();
    accepted_ = false;
}

QString FolderNameDialog::FolderName() const {
    return edfolder->text();
}

void FolderNameDialog::SpeedButton1Click() {
    accepted_ = true;
    accept();
}

void FolderNameDialog::SpeedButton2Click() {
    reject();
}

}  // namespace qm::app
