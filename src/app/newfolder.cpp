/*
 * Builds the new-folder dialog with unscaled pixel positions and public labels. The parent-path
 * label starts empty, and only Forminit fills it, so the path shows only once Forminit has been
 * called.
 */
#include "newfolder.h"

#include <QLabel>

namespace qm::app {

Tnewfolderfrm::Tnewfolderfrm(QWidget* mainWindow)
    : FolderNameDialog(mainWindow, QStringLiteral("newfolderfrm"), QStringLiteral("Create New Folder"), 148,
                       80) {
    Label1 = new QLabel(QStringLiteral("The new folder will be created in:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // These coordinates are raw pixels, so the layout does not follow the font size.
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
}

void Tnewfolderfrm::Forminit(const QString& treePath) {
    lblroot->setText(treePath);
}

}  // namespace qm::app
