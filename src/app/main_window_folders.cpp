// The main window's folder tree and folder operations.
#include "main_window.h"
#include "newfolder.h"
#include "pictures.h"
#include "prompts.h"
#include "renamefolder.h"
#include "wait_cursor.h"

#include "vault/folder_ops.h"
#include "vault/folder_tree.h"
#include "vault/layout.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QMenu>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <vector>

namespace qm::app {
namespace {

// The folder names from below the root down to item (none for the root).
std::vector<std::string> NodeNames(const QTreeWidgetItem* item) {
    std::vector<std::string> names;
    // Walks upward and stops at the item without a parent, the root, so the root's own name never
    // enters the list. For root > Trips > 2020 with item 2020, the loop collects 2020 then Trips,
    // and the reverse below gives Trips, 2020. A null item gives an empty list, the same as the
    // root.
    for (; item != nullptr && item->parent() != nullptr; item = item->parent()) {
        names.push_back(item->text(0).toStdString());
    }
    std::reverse(names.begin(), names.end());
    return names;
}

}  // namespace

// Rebuilds the whole tree from the folders under DataDir, so the previous selection is lost. The
// root ends up current and listed; callers that want another node reselect it afterwards with
// SelectNodeByPath.
void TForm1::FillFolders() {
    tv->clear();
    auto* root = new QTreeWidgetItem(tv, QStringList(QString::fromLatin1(qm::kRootFolderName)));
    root->setIcon(0, PadlockIcon());
    RecursiveBuild(root, qm::BuildFolderTree(DataDir));
    tv->expandAll();
    tv->setCurrentItem(root);
    // CurrentDir holds the disk path of the selected node, which here is the root's.
    CurrentDir = GetSaveNodePath();
    ListImages(CurrentDir);
}

void TForm1::RecursiveBuild(QTreeWidgetItem* parent, const qm::FolderNode& folder) {
    // Depth first: one tree item for each folder node, in the order BuildFolderTree gives the
    // children.
    for (const qm::FolderNode& child : folder.children) {
        const QString name = QString::fromStdString(child.name);
        auto* item = new QTreeWidgetItem(parent, QStringList(name));
        item->setIcon(0, FolderIcon());
        item->setToolTip(0, name);  // a long name is cut short in a narrow tree
        RecursiveBuild(item, child);
    }
}

// The path inside the tree, built from the node names only. GetSaveNodePath turns the same names
// into a disk path under DataDir.
std::string TForm1::GetNodePath() const {
    return qm::TreePath(NodeNames(tv->currentItem()));
}

std::string TForm1::GetSaveNodePath() const {
    return DiskPathOf(tv->currentItem());
}

std::string TForm1::DiskPathOf(const QTreeWidgetItem* node) const {
    return qm::DiskPath(DataDir, NodeNames(node));
}

void TForm1::SelectNodeByPath(const std::string& treePath) {
    // Visits the items in pre-order and selects the first whose tree path matches under
    // SameTreePath. When none matches, the current item stays as it was and nothing is listed.
    for (QTreeWidgetItemIterator it(tv); *it != nullptr; ++it) {
        if (qm::SameTreePath(qm::TreePath(NodeNames(*it)), treePath)) {
            tv->setCurrentItem(*it);
            return;
        }
    }
}

void TForm1::tvClick(QTreeWidgetItem* item) {
    if (item == nullptr) return;
    CurrentDir = GetSaveNodePath();
    ListImages(CurrentDir);
}

void TForm1::tvMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
    if (button != Qt::RightButton) return;
    // The item under the pointer becomes current and its folder is listed before the menu opens,
    // so the menu acts on the clicked node.
    if (tv->currentItem() == nullptr) return;
    QTreeWidgetItem* item = tv->itemAt(pos);
    if (item == nullptr) return;
    tv->setCurrentItem(item);
    CurrentDir = GetSaveNodePath();
    ListImages(CurrentDir);
    // Delete and rename are enabled only below the root.
    const bool belowRoot = !qm::IsRootTreePath(GetNodePath());
    DeleteFolder1->setEnabled(belowRoot);
    RenameFolder1->setEnabled(belowRoot);
    nodepopup->popup(tv->viewport()->mapToGlobal(pos));
}

void TForm1::InsertFolderClick() {
    // The parent's tree path is read before FillFolders resets the selection to the root, so it
    // can be selected again afterwards. The new folder is created inside CurrentDir, the folder
    // being listed.
    const std::string parentPath = GetNodePath();
    QString name;
    {
        Tnewfolderfrm dialog(this);
        dialog.Forminit(QString::fromStdString(parentPath));
        dialog.exec();
        if (!dialog.Accepted()) return;
        name = dialog.FolderName();
    }
    // Only AlreadyExists stops here; any other result goes on to rebuild the tree.
    if (qm::CreateFolder(session_->vault(), CurrentDir, name.toStdString()) ==
        qm::CreateFolderResult::AlreadyExists) {
        prompts_.ShowError(this, kErrorTitle,
                           QStringLiteral("Sorry, but the folder you want to create exist already!"));
        return;
    }
    FillFolders();
    SelectNodeByPath(parentPath);
    UpdateGui();
}

void TForm1::RenameFolderClick() {
    QTreeWidgetItem* selected = tv->currentItem();
    if (selected == nullptr) return;
    QString newName;
    {
        Trenamefolderfrm dialog(this);
        dialog.Forminit(selected->text(0));
        dialog.exec();
        if (!dialog.Accepted()) return;
        newName = dialog.FolderName();
    }
    const std::string oldPath = CurrentDir;
    // The item is renamed ahead of the disk so that GetNodePath yields the tree path the folder
    // will have. The disk path oldPath was already taken from CurrentDir.
    selected->setText(0, newName);
    const std::string newTreePath = GetNodePath();
    // A refused move (a sibling has the name, the name is empty) leaves the
    // disk as it was; the rebuilt tree then shows the old name with the root
    // selected, rather than a sibling that happens to have the new name.
    const bool renamed = qm::RenameFolder(session_->vault(), oldPath, newName.toStdString());
    FillFolders();
    if (renamed) SelectNodeByPath(newTreePath);
    UpdateGui();
}

void TForm1::DeleteFolder() {
    const std::string treePath = GetNodePath();
    // The check uses the tree path, so the root is refused even when the menu item was reached
    // some other way.
    if (qm::IsRootTreePath(treePath)) {
        prompts_.ShowError(this, kErrorTitle, QStringLiteral("You cannot delete the root folder."));
        return;
    }
    const QString name = tv->currentItem()->text(0);
    if (!prompts_.AskYesNo(this, kConfirmTitle,
                           QStringLiteral("Are you sure you want to remove the selected folder ") + name +
                               QStringLiteral("?\nAll subfolder and files will be deleted too!"))) {
        return;
    }
    WaitCursor hourglass;
    // DeleteFolder returns what it could not remove. The tree is rebuilt and the root selected
    // either way, and the leftovers are shown in one box as the operation's failures.
    const std::vector<qm::Problem> left = qm::DeleteFolder(session_->vault(), CurrentDir);
    FillFolders();
    SelectNodeByPath(qm::kRootFolderName);
    UpdateGui();
    // Only failures are filled in; total is not set here.
    qm::OperationResult result;
    result.failures = left;
    ShowProblems(QStringLiteral("Deleting the folder"), result);
}

}  // namespace qm::app
