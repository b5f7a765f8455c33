#pragma once

#include "dropped_files.h"
#include "error_box.h"

#include <QPersistentModelIndex>
#include <QTreeWidget>

#include <functional>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace qm {
struct FolderNode;
class VaultSession;
}  // namespace qm

namespace qm::app {

class Prompts;

// The vault's folders as a fully expanded tree: the root "Images" with its
// padlock, and one node per hidden vault folder below it. A node has two
// path forms: its tree path ("Images/Trips/2019"), which the dialogs show
// and SelectByTreePath matches, and its disk path below the data folder.
// The grid follows the tree: whenever another node becomes the selected one
// (a click, the keys, a press dragged off a node, a folder operation), its
// folder is listed, so the selected node and the listed folder agree once
// the tree is built. The panel has the folder menu, opened by a right-click
// on a node, whose folder operations act on that node and rebuild the tree
// from disk.
//
// Listing and importing belong to the picture side: the panel asks for
// them through signals. Pictures dragged from the grid are dropped on a
// node; the panel says which folder through PicturesDropped.
class FolderTreePanel : public QTreeWidget, private GuardedHandlers {
    Q_OBJECT
public:
    FolderTreePanel(qm::VaultSession& session, Prompts& prompts, QWidget* parent = nullptr);

    // Rebuilds the tree from disk, selects the root and lists it.
    void FillFolders();
    enum class Relist {
        Always,  // the folder's pictures changed: list it again
        IfMoved  // only when the selection ends on another folder
    };
    // Rebuilds the tree from disk and selects the node of treePath, or the
    // root when that folder has gone.
    void Rebuild(const std::string& treePath, Relist relist);
    // The tree paths and the disk paths of all nodes, in tree order.
    std::vector<std::string> TreePaths() const;
    std::vector<std::string> DiskPaths() const;
    // Rebuilds the tree when the vault's folders on disk are no longer the
    // ones it shows (another program made, renamed or deleted one), keeping
    // the selected folder, or the root when it has gone.
    void RefreshFromDisk();
    // The selected node's paths; the root's when nothing is selected.
    std::string SelectedTreePath() const;
    std::string SelectedDiskPath() const;
    std::string DiskPathOf(const QTreeWidgetItem* node) const;
    // Selects the node with that tree path (ASCII letters in either case),
    // which lists it. A path no node has leaves the selection as it is.
    void SelectByTreePath(const std::string& treePath);
    // The folder last listed through the tree: empty until the tree is built.
    const std::string& ListedFolder() const { return listedFolder_; }
    // Lists the selected node's folder, which becomes ListedFolder.
    void ListSelected();

    // The folder operations, on the selected node (the menu's right-click
    // has selected and listed it). Each rebuilds the tree.
    void CreateFolder();
    void RenameFolder();
    void DeleteFolder();

    // Pictures are taken from drags that come from source alone.
    void SetPictureSource(const QObject* source) { pictureSource_ = source; }
    bool TakesDropFrom(const QObject* source) const;
    // A drop from source at pos (viewport coordinates): PicturesDropped with
    // the folder of the node there; nothing below the last row.
    void DropPictures(const QObject* source, const QPoint& pos);

    QMenu* FolderMenu() const { return folderMenu_; }
    // The node a drag is over, highlighted while the drag lasts; null when none.
    QTreeWidgetItem* DropTarget() const;

signals:
    void ListRequested(const std::string& folder);
    // The tree was built anew from disk.
    void Rebuilt();
    void FoldersChanged();
    void ImportPicturesRequested();
    void ImportFolderRequested();
    void PicturesDropped(const std::string& targetFolder);
    // Files or folders from a file manager dropped on a node: its disk path
    // and its tree path.
    void FilesDropped(const DroppedFiles& dropped, const std::string& targetFolder,
                      const std::string& targetTreePath);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;

private:
    void AddChildren(QTreeWidgetItem* parent, const qm::FolderNode& folder);
    // Lists the selected node when it is not the listed folder.
    void FollowSelection();
    void BuildFolderMenu();
    // The folder menu for a right press at pos.
    void OpenFolderMenu(const QPoint& pos);

    qm::VaultSession& session_;
    Prompts& prompts_;
    std::string listedFolder_;
    bool rebuilding_ = false;       // the selection moves without listing meanwhile
    bool pressedOnListed_ = false;  // the last press was on the folder listed then
    const QObject* pictureSource_ = nullptr;
    QMenu* folderMenu_ = nullptr;
    QAction* renameAction_ = nullptr;
    QAction* deleteAction_ = nullptr;
    QPersistentModelIndex dropTarget_;
};

}  // namespace qm::app
