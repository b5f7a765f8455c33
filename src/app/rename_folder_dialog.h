#pragma once

#include "folder_name_dialog.h"

namespace qm::app {

// "Rename Folder": asks for a folder's new name, starting from its current one.
class RenameFolderDialog : public FolderNameDialog {
    Q_OBJECT
public:
    RenameFolderDialog(QWidget* mainWindow, Prompts& prompts, const QString& currentName);
};

}  // namespace qm::app
