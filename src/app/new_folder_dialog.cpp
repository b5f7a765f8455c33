/*
 * Builds the new-folder dialog on the shared folder-name base. An intro label, a fixed-size label
 * holding the parent's tree path, and a label that names the base's name field are placed in
 * design coordinates scaled for the dialog's font.
 */
#include "new_folder_dialog.h"

#include "dialog_line_edit.h"

#include <QLabel>

namespace qm::app {

NewFolderDialog::NewFolderDialog(QWidget* mainWindow, Prompts& prompts, const QString& parentTreePath)
    : FolderNameDialog(mainWindow, prompts, QStringLiteral("newFolderDialog"), tr("Create New Folder"), 148,
                       80) {
    auto* where = new QLabel(tr("The new folder will be created in:"), this);
    where->move(Scaled(QRect(8, 8, 0, 0)).topLeft());
    where->adjustSize();

    // Fixed size: a long path is cut at the right edge.
    auto* parentPath = new QLabel(parentTreePath, this);
    parentPath->setObjectName(QStringLiteral("parentPathLabel"));
    parentPath->setGeometry(Scaled(QRect(8, 29, 425, 15)));

    auto* name = new QLabel(tr("Name your new folder:"), this);
    name->setBuddy(NameEdit());
    name->move(Scaled(QRect(8, 59, 0, 0)).topLeft());
    name->adjustSize();
}

}  // namespace qm::app
