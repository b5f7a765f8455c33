/*
 * Shows the folder tree panel's nodes as a separate tree of new items, each holding its folder's
 * disk path under a user data role, so a folder can be picked. The node whose disk path equals the
 * panel's listed folder starts current, or else the first top-level node. OK or activating a node
 * accepts and Cancel rejects. ChosenFolder then reads the stored disk path of whichever node is
 * current.
 */
#include "folder_chooser_dialog.h"

#include "dialog_button.h"
#include "folder_tree_panel.h"
#include "window_geometry.h"
#include "window_look.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <functional>

namespace qm::app {
namespace {

// The item data role under which each copied node keeps its disk path as a QString, read back by
// ChosenFolder.
constexpr int kDiskPathRole = Qt::UserRole;

}  // namespace

FolderChooserDialog::FolderChooserDialog(const FolderTreePanel& folders, QWidget* mainWindow)
    : QDialog(mainWindow, SmallDialogFlags()) {
    setObjectName(QStringLiteral("moveToFolderDialog"));
    setWindowTitle(tr("Move to folder"));
    setFont(AppFont());
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(tr("&Folder the pictures go to:"), this);
    layout->addWidget(label);
    tree_ = new QTreeWidget(this);
    tree_->setObjectName(QStringLiteral("folderChoice"));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    label->setBuddy(tree_);
    layout->addWidget(tree_, 1);

    // A copy of the panel's nodes, each with its folder on disk.
    const std::string listed = folders.ListedFolder();
    QTreeWidgetItem* current = nullptr;
    // A std::function rather than a bare lambda, since the copy calls itself for each child. It
    // also sets current by reference when a node's disk path equals the listed one.
    const std::function<void(const QTreeWidgetItem*, QTreeWidgetItem*)> copy =
        [&](const QTreeWidgetItem* from, QTreeWidgetItem* to) {
            to->setText(0, from->text(0));
            to->setIcon(0, from->icon(0));
            const std::string disk = folders.DiskPathOf(from);
            to->setData(0, kDiskPathRole, QString::fromStdString(disk));
            if (disk == listed) current = to;
            for (int i = 0; i < from->childCount(); ++i) copy(from->child(i), new QTreeWidgetItem(to));
        };
    for (int i = 0; i < folders.topLevelItemCount(); ++i)
        copy(folders.topLevelItem(i), new QTreeWidgetItem(tree_));
    tree_->expandAll();
    // Falls back to the first top-level node when no disk path matched, e.g. while ListedFolder is
    // still empty; with no nodes at all it stays null.
    if (current == nullptr) current = tree_->topLevelItem(0);
    tree_->setCurrentItem(current);
    tree_->setFocus();

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = MakeDialogButton(this, tr("&Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = MakeDialogButton(this, tr("&OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    buttons->addWidget(cancel);
    buttons->addWidget(ok);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the tree chooses its current folder.
    connect(tree_, &QTreeWidget::itemActivated, this, &QDialog::accept);

    // At least 320 x 360, or larger when the layout's size hint needs more.
    resize(QSize(320, 360).expandedTo(sizeHint()));
    const CentreTarget target =
        mainWindow != nullptr ? CentreTarget([mainWindow](const QMargins&) { return OuterRect(mainWindow); })
                              : CentreTarget();
    (new FramePlacer(*this, FramePlacer::Centred(*this, target)))->Place();
}

std::string FolderChooserDialog::ChosenFolder() const {
    const QTreeWidgetItem* item = tree_->currentItem();
    // An empty string when no node is current, as with an empty tree.
    return item != nullptr ? item->data(0, kDiskPathRole).toString().toStdString() : std::string();
}

}  // namespace qm::app
