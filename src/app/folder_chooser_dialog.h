#pragma once

#include <QDialog>

#include <string>

class QTreeWidget;

namespace qm::app {

class FolderTreePanel;

// "Move to folder": the vault's folders as the tree shows them, to choose
// the one the selected pictures go to without dragging them. The folder
// listed now is current; Return or OK takes the current one, Escape or
// Cancel none. Placed over the main window.
class FolderChooserDialog : public QDialog {
    Q_OBJECT
public:
    FolderChooserDialog(const FolderTreePanel& folders, QWidget* mainWindow);

    // The disk path of the folder chosen; empty when none is.
    std::string ChosenFolder() const;

private:
    QTreeWidget* tree_;
};

}  // namespace qm::app
