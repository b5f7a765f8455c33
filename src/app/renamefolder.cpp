/*
 * Builds a rename dialog with a fixed label placed at (8, 8) without scaling and sized to its
 * text. Forminit fills the base class's edfolder box with the current name.
 */
#include "renamefolder.h"

#include "dialog_line_edit.h"

#include <QLabel>

namespace qm::app {

Trenamefolderfrm::Trenamefolderfrm(QWidget* mainWindow)
    : FolderNameDialog(mainWindow, QStringLiteral("renamefolderfrm"), QStringLiteral("Rename Folder"), 100,
                       29) {
    Label2 = new QLabel(QStringLiteral("Enter the new name:"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->move(8, 8);
    Label2->adjustSize();
}

void Trenamefolderfrm::Forminit(const QString& name) {
    edfolder->setText(name);
}

}  // namespace qm::app
