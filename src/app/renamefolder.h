#pragma once

#include "folder_name_dialog.h"

class QLabel;

namespace qm::app {

// "Rename Folder": asks for a folder's new name, starting from its old one.
class Trenamefolderfrm : public FolderNameDialog {
    Q_OBJECT
public:
    explicit Trenamefolderfrm(QWidget* mainWindow);

    // Puts the folder's current name in the name box.
    void Forminit(const QString& name);

    QLabel* Label2;
};

}  // namespace qm::app
