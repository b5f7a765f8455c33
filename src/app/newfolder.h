#pragma once

#include "folder_name_dialog.h"

class QLabel;

namespace qm::app {

// "Create New Folder": asks for the name of a folder made inside the one
// whose tree path it shows.
class Tnewfolderfrm : public FolderNameDialog {
    Q_OBJECT
public:
    explicit Tnewfolderfrm(QWidget* mainWindow);

    // Shows where the new folder will be made (a tree path).
    void Forminit(const QString& treePath);

    QLabel* Label1;
    QLabel* lblroot;
    QLabel* Label2;
};

}  // namespace qm::app
