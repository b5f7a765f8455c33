/*
 * Base for the folder-name dialogs: a fixed-size window laid out in design coordinates scaled by a
 * factor taken from the app font. The name box drops refused characters as they are typed. OK and
 * Enter run Confirm, while Cancel and Escape reject. Confirm accepts unless the name begins with a
 * dot, which gets an error box instead.
 */
#include "folder_name_dialog.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "prompts.h"
#include "window_geometry.h"
#include "window_look.h"

#include "vault/folder_names.h"

namespace qm::app {

FolderNameDialog::FolderNameDialog(QWidget* mainWindow, Prompts& prompts, const QString& objectName,
                                   const QString& caption, int height, int editTop)
    : QDialog(mainWindow, SmallDialogFlags()), prompts_(prompts), scale_(DesignScale(AppFont())) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(AppFont());
    // Qualified because the member Scaled(QRect) hides the free Scaled overloads, including this
    // QSize one.
    setFixedSize(qm::app::Scaled(QSize(441, height), scale_));

    name_ = new DialogLineEdit(this);
    name_->setObjectName(QStringLiteral("folderNameEdit"));
    name_->setGeometry(Scaled(QRect(8, editTop, 425, 23)));
    name_->SetRefusedCharacters(&qm::IsRefusedInFolderName);
    name_->setFocus();

    // The box is 23 units tall, so this leaves a 6-unit gap. With editTop 8, the buttons sit at
    // 37.
    const int buttonTop = editTop + 29;
    QPushButton* ok = MakeDialogButton(this, tr("&OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    // Its right edge, 363 + 70 = 433, leaves an 8-unit margin in the 441-wide dialog. Cancel ends
    // at 357, 6 units to its left.
    ok->setGeometry(Scaled(QRect(363, buttonTop, 70, 25)));
    QPushButton* cancel = MakeDialogButton(this, tr("&Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(Scaled(QRect(287, buttonTop, 70, 25)));

    connect(ok, &QPushButton::clicked, this, &FolderNameDialog::Confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(name_, &DialogLineEdit::EnterPressed, this, &FolderNameDialog::Confirm);
    connect(name_, &DialogLineEdit::EscapePressed, this, &QDialog::reject);

    // Over the main window as the window manager has framed it.
    const CentreTarget target =
        mainWindow != nullptr ? CentreTarget([mainWindow](const QMargins&) { return OuterRect(mainWindow); })
                              : CentreTarget();
    (new FramePlacer(*this, FramePlacer::Centred(*this, target)))->Place();
}

QString FolderNameDialog::FolderName() const {
    return name_->text();
}

void FolderNameDialog::Confirm() {
    // The one rule checked here: the rest of a name (empty, taken) is the
    // folder operation's to answer.
    const qm::FolderNameProblem problem = qm::CheckFolderName(FolderName().toStdString());
    if (problem == qm::FolderNameProblem::LeadingDot) {
        prompts_.ShowError(this, ErrorTitle(), QString::fromStdString(qm::FolderNameMessage(problem)));
        // Without accept the dialog stays open, and the focus returns to the box so the name can
        // be corrected.
        name_->setFocus();
        return;
    }
    accept();
}

}  // namespace qm::app
