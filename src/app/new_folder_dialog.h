#pragma once

#include "folder_name_dialog.h"

namespace qm::app {

// "Create New Folder": asks for the name of a folder made inside the one
// whose tree path it shows.
class NewFolderDialog : public FolderNameDialog {
    Q_OBJECT
public:
    NewFolderDialog(QWidget* mainWindow, Prompts& prompts, const QString& parentTreePath);
};

}  // namespace qm::app
