/*
 * Builds the rename dialog on the name box that FolderNameDialog provides. A label sits above the
 * box as its buddy, so the label's mnemonic focuses the box. The box starts with currentName.
 */
#include "rename_folder_dialog.h"

#include "dialog_line_edit.h"

#include <QLabel>

namespace qm::app {

RenameFolderDialog::RenameFolderDialog(QWidget* mainWindow, Prompts& prompts, const QString& currentName)
    : FolderNameDialog(mainWindow, prompts, QStringLiteral("renameFolderDialog"), tr("Rename Folder"), 100,
                       29) {
    auto* label = new QLabel(tr("Enter the new name:"), this);
    label->setBuddy(NameEdit());
    label->move(Scaled(QRect(8, 8, 0, 0)).topLeft());
    label->adjustSize();
    NameEdit()->setText(currentName);
}

}  // namespace qm::app
