#include "folder_tree_panel.h"

#include "error_box.h"
#include "icons.h"
#include "new_folder_dialog.h"
#include "prompts.h"
#include "rename_folder_dialog.h"
#include "wait_cursor.h"
#include "window_look.h"
#include "writer_lock.h"

#include "vault/folder_names.h"
#include "vault/folder_ops.h"
#include "vault/folder_tree.h"
#include "vault/layout.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QDropEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <vector>

namespace qm::app {
namespace {

// The folder names from below the root down to item (none for the root).
std::vector<std::string> NodeNames(const QTreeWidgetItem* item) {
    std::vector<std::string> names;
    for (; item != nullptr && item->parent() != nullptr; item = item->parent()) {
        names.push_back(item->text(0).toStdString());
    }
    std::reverse(names.begin(), names.end());
    return names;
}

QAction* AddAction(QMenu* menu, const char* objectName, const QString& caption) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    return action;
}

}  // namespace

FolderTreePanel::FolderTreePanel(qm::VaultSession& session, Prompts& prompts, QWidget* parent)
    : QTreeWidget(parent), GuardedHandlers(prompts, this), session_(session), prompts_(prompts) {
    setObjectName(QStringLiteral("folderTree"));
    setAccessibleName(tr("Folders"));
    setColumnCount(1);
    setHeaderHidden(true);
    setIndentation(19);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    // The folder menu opens from a right press on a node only.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The selection stays as visible when the tree loses the focus.
    QPalette treePalette = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        treePalette.setColor(QPalette::Inactive, role, treePalette.color(QPalette::Active, role));
    }
    setPalette(treePalette);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);

    BuildFolderMenu();
    // A click on the folder listed already lists it again; one on another
    // folder has listed that one as the press selected it.
    connect(this, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item != nullptr && pressedOnListed_) Guarded([this] { ListSelected(); });
    });
    // The grid follows the tree: whatever makes another folder the tree's own
    // (keys, a press dragged off a node, a folder operation) lists it.
    connect(this, &QTreeWidget::currentItemChanged, this, [this] { Guarded([this] { FollowSelection(); }); });
}

void FolderTreePanel::FollowSelection() {
    if (rebuilding_ || currentItem() == nullptr) return;
    if (SelectedDiskPath() != listedFolder_) ListSelected();
}

void FolderTreePanel::BuildFolderMenu() {
    folderMenu_ = new QMenu(this);
    folderMenu_->setObjectName(QStringLiteral("folderMenu"));
    QAction* importPictures =
        AddAction(folderMenu_, "folderImportPicturesAction", tr("&Import multiple images"));
    QAction* importFolder =
        AddAction(folderMenu_, "folderImportFolderAction", tr("Import &folder with images"));
    folderMenu_->addSeparator();
    QAction* create = AddAction(folderMenu_, "createFolderAction", tr("I&nsert Folder"));
    renameAction_ = AddAction(folderMenu_, "renameFolderAction", tr("&Rename Folder"));
    deleteAction_ = AddAction(folderMenu_, "deleteFolderAction", tr("&Delete Folder"));
    folderMenu_->addSeparator();
    // Choosing it only closes the menu.
    AddAction(folderMenu_, "closeFolderMenuAction", tr("&Close this menu"));

    ShowKeys(importPictures, QKeySequence(Qt::CTRL | Qt::Key_I));
    ShowKeys(renameAction_, QKeySequence(Qt::Key_F2));
    ShowKeys(deleteAction_, QKeySequence::Delete);
    // F2 and Delete act on the selected folder, which is the one listed, as
    // the menu does on the one right-clicked.
    AddKeyAction(this, "renameFolderKey", {QKeySequence(Qt::Key_F2)}, Qt::WidgetShortcut, [this] {
        Guarded([this] {
            if (currentItem() == nullptr || qm::IsRootTreePath(SelectedTreePath())) return;
            RenameFolder();
        });
    });
    // Return lists the selected folder again, as a click on it does.
    AddKeyAction(this, "listFolderKey", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                 Qt::WidgetShortcut, [this] {
                     Guarded([this] {
                         if (currentItem() != nullptr) ListSelected();
                     });
                 });
    // Shift+F10 and the Menu key open the menu of the selected folder.
    AddKeyAction(this, "folderMenuKey", {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)},
                 Qt::WidgetShortcut, [this] {
                     if (currentItem() == nullptr) return;
                     scrollToItem(currentItem());
                     OpenFolderMenu(visualItemRect(currentItem()).center());
                 });
    AddKeyAction(this, "deleteFolderKey", {QKeySequence::Delete}, Qt::WidgetShortcut, [this] {
        Guarded([this] {
            if (currentItem() != nullptr) DeleteFolder();
        });
    });

    connect(importPictures, &QAction::triggered, this, &FolderTreePanel::ImportPicturesRequested);
    connect(importFolder, &QAction::triggered, this, &FolderTreePanel::ImportFolderRequested);
    connect(create, &QAction::triggered, this, [this] { Guarded([this] { CreateFolder(); }); });
    connect(renameAction_, &QAction::triggered, this, [this] { Guarded([this] { RenameFolder(); }); });
    connect(deleteAction_, &QAction::triggered, this, [this] { Guarded([this] { DeleteFolder(); }); });
}

void FolderTreePanel::FillFolders() {
    Rebuild(qm::kRootFolderName, Relist::Always);
}

void FolderTreePanel::Rebuild(const std::string& treePath, Relist relist) {
    {
        rebuilding_ = true;
        const auto done = qScopeGuard([this] { rebuilding_ = false; });
        clear();
        auto* root = new QTreeWidgetItem(this, QStringList(QString::fromLatin1(qm::kRootFolderName)));
        root->setIcon(0, PadlockIcon());
        AddChildren(root, qm::BuildFolderTree(session_.DataDir()));
        expandAll();
        setCurrentItem(root);
        SelectByTreePath(treePath);
    }
    emit Rebuilt();
    if (relist == Relist::Always || SelectedDiskPath() != listedFolder_) ListSelected();
}

std::vector<std::string> FolderTreePanel::TreePaths() const {
    std::vector<std::string> paths;
    for (QTreeWidgetItemIterator it(const_cast<FolderTreePanel*>(this)); *it != nullptr; ++it) {
        paths.push_back(qm::TreePath(NodeNames(*it)));
    }
    return paths;
}

std::vector<std::string> FolderTreePanel::DiskPaths() const {
    std::vector<std::string> paths;
    for (QTreeWidgetItemIterator it(const_cast<FolderTreePanel*>(this)); *it != nullptr; ++it) {
        paths.push_back(DiskPathOf(*it));
    }
    return paths;
}

void FolderTreePanel::RefreshFromDisk() {
    std::vector<std::string> onDisk;
    std::vector<std::string> names;
    const std::function<void(const qm::FolderNode&)> add = [&](const qm::FolderNode& folder) {
        onDisk.push_back(qm::TreePath(names));
        for (const qm::FolderNode& child : folder.children) {
            names.push_back(child.name);
            add(child);
            names.pop_back();
        }
    };
    add(qm::BuildFolderTree(session_.DataDir()));
    if (onDisk != TreePaths()) Rebuild(SelectedTreePath(), Relist::IfMoved);
}

void FolderTreePanel::AddChildren(QTreeWidgetItem* parent, const qm::FolderNode& folder) {
    for (const qm::FolderNode& child : folder.children) {
        const QString name = QString::fromStdString(child.name);
        auto* item = new QTreeWidgetItem(parent, QStringList(name));
        item->setIcon(0, FolderIcon());
        item->setToolTip(0, name);  // a long name is cut short in a narrow tree
        AddChildren(item, child);
    }
}

std::string FolderTreePanel::SelectedTreePath() const {
    return qm::TreePath(NodeNames(currentItem()));
}

std::string FolderTreePanel::SelectedDiskPath() const {
    return DiskPathOf(currentItem());
}

std::string FolderTreePanel::DiskPathOf(const QTreeWidgetItem* node) const {
    return qm::DiskPath(session_.DataDir(), NodeNames(node));
}

void FolderTreePanel::SelectByTreePath(const std::string& treePath) {
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it) {
        if (qm::SameTreePath(qm::TreePath(NodeNames(*it)), treePath)) {
            setCurrentItem(*it);
            return;
        }
    }
}

void FolderTreePanel::ListSelected() {
    listedFolder_ = SelectedDiskPath();
    emit ListRequested(listedFolder_);
}

void FolderTreePanel::mousePressEvent(QMouseEvent* event) {
    const QTreeWidgetItem* pressed = itemAt(event->position().toPoint());
    pressedOnListed_ = pressed != nullptr && DiskPathOf(pressed) == listedFolder_;
    if (event->button() != Qt::RightButton) {
        QTreeWidget::mousePressEvent(event);
        return;
    }
    const QPoint pos = event->position().toPoint();
    Guarded([&] { OpenFolderMenu(pos); });
}

void FolderTreePanel::mouseDoubleClickEvent(QMouseEvent* event) {
    // A quick second right press opens the menu again, as the first did.
    if (event->button() == Qt::RightButton) {
        mousePressEvent(event);
        return;
    }
    QTreeWidget::mouseDoubleClickEvent(event);
}

void FolderTreePanel::OpenFolderMenu(const QPoint& pos) {
    if (currentItem() == nullptr) return;
    QTreeWidgetItem* item = itemAt(pos);
    if (item == nullptr) return;  // below the last row
    // Selected and listed; listed again when it was already.
    setCurrentItem(item);
    if (pressedOnListed_) ListSelected();
    // The root can be neither renamed nor deleted.
    const bool belowRoot = !qm::IsRootTreePath(SelectedTreePath());
    deleteAction_->setEnabled(belowRoot);
    renameAction_->setEnabled(belowRoot);
    folderMenu_->popup(viewport()->mapToGlobal(pos));
}

void FolderTreePanel::CreateFolder() {
    const std::string parentPath = SelectedTreePath();
    QString name;
    {
        NewFolderDialog dialog(window(), prompts_, QString::fromStdString(parentPath));
        if (dialog.exec() != QDialog::Accepted) return;
        name = dialog.FolderName();
    }
    qm::CreateFolderResult created;
    {
        const WriterLock lock(session_);
        created = qm::CreateFolder(session_.vault(), listedFolder_, name.toStdString());
    }
    if (created == qm::CreateFolderResult::AlreadyExists) {
        prompts_.ShowError(window(), ErrorTitle(), QString::fromUtf8(qm::kFolderExistsMessage));
        return;
    }
    // The folder it was made in stays selected and listed.
    Rebuild(parentPath, Relist::IfMoved);
    emit FoldersChanged();
}

void FolderTreePanel::RenameFolder() {
    QTreeWidgetItem* selected = currentItem();
    if (selected == nullptr) return;
    QString newName;
    {
        RenameFolderDialog dialog(window(), prompts_, selected->text(0));
        if (dialog.exec() != QDialog::Accepted) return;
        newName = dialog.FolderName();
    }
    const std::string oldPath = listedFolder_;
    selected->setText(0, newName);
    const std::string newTreePath = SelectedTreePath();
    // A refused move (a sibling has the name, the name is empty) leaves the
    // disk as it was; the rebuilt tree then shows the old name with the root
    // selected, rather than a sibling that happens to have the new name.
    bool renamed = false;
    {
        const WriterLock lock(session_);
        renamed = qm::RenameFolder(session_.vault(), oldPath, newName.toStdString());
    }
    Rebuild(renamed ? newTreePath : qm::kRootFolderName, Relist::Always);
    emit FoldersChanged();
}

void FolderTreePanel::DeleteFolder() {
    if (qm::IsRootTreePath(SelectedTreePath())) {
        prompts_.ShowError(window(), ErrorTitle(), QString::fromUtf8(qm::kCannotDeleteRootMessage));
        return;
    }
    const QString name = currentItem()->text(0);
    if (!prompts_.AskYesNo(window(), ConfirmTitle(),
                           tr("Are you sure you want to remove the selected folder %1?\n"
                              "All subfolder and files will be deleted too!")
                               .arg(name))) {
        return;
    }
    qm::OperationResult result;
    {
        WaitCursor hourglass;
        {
            const WriterLock lock(session_);
            result.failures = qm::DeleteFolder(session_.vault(), listedFolder_);
        }
        FillFolders();
        emit FoldersChanged();
    }
    ShowProblems(prompts_, window(), tr("Deleting the folder"), result);
}

bool FolderTreePanel::TakesDropFrom(const QObject* source) const {
    return source != nullptr && source == pictureSource_;
}

void FolderTreePanel::DropPictures(const QObject* source, const QPoint& pos) {
    if (!TakesDropFrom(source)) return;
    const QTreeWidgetItem* node = itemAt(pos);
    if (node == nullptr) return;  // below the last row
    emit PicturesDropped(DiskPathOf(node));
}

QTreeWidgetItem* FolderTreePanel::DropTarget() const {
    return dropTarget_.isValid() ? itemFromIndex(dropTarget_) : nullptr;
}

void FolderTreePanel::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void FolderTreePanel::dragMoveEvent(QDragMoveEvent* event) {
    QTreeWidgetItem* node = itemAt(event->position().toPoint());
    const QPersistentModelIndex before = dropTarget_;
    if (TakesDropFrom(event->source())) {
        // Pictures from the grid: anywhere over the tree, and the folder
        // they would go to is highlighted.
        event->setDropAction(Qt::MoveAction);
        event->accept();
        dropTarget_ = node != nullptr ? QPersistentModelIndex(indexFromItem(node)) : QPersistentModelIndex();
    } else if (event->source() == nullptr && node != nullptr && !DroppedFrom(event->mimeData()).empty()) {
        // Files or folders from a file manager, onto a folder.
        event->setDropAction(Qt::CopyAction);
        event->accept();
        dropTarget_ = QPersistentModelIndex(indexFromItem(node));
    } else {
        event->ignore();
        dropTarget_ = QPersistentModelIndex();
    }
    if (before != dropTarget_) viewport()->update();
}

void FolderTreePanel::dragLeaveEvent(QDragLeaveEvent* event) {
    dropTarget_ = QPersistentModelIndex();
    viewport()->update();
    QTreeWidget::dragLeaveEvent(event);
}

void FolderTreePanel::dropEvent(QDropEvent* event) {
    dropTarget_ = QPersistentModelIndex();
    viewport()->update();
    const QObject* source = event->source();
    const QPoint pos = event->position().toPoint();
    if (source == nullptr) {
        const QTreeWidgetItem* node = itemAt(pos);
        const DroppedFiles dropped = DroppedFrom(event->mimeData());
        if (node == nullptr || dropped.empty()) {
            event->ignore();
            return;
        }
        event->setDropAction(Qt::CopyAction);
        event->accept();
        const std::string folder = DiskPathOf(node);
        const std::string treePath = qm::TreePath(NodeNames(node));
        // Imported once the drop has ended, outside the drag's own event loop.
        QMetaObject::invokeMethod(
            this, [this, dropped, folder, treePath] { emit FilesDropped(dropped, folder, treePath); },
            Qt::QueuedConnection);
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // Moved once the drag has ended, outside the drag's own event loop.
    QMetaObject::invokeMethod(
        this, [this, source, pos] { Guarded([&] { DropPictures(source, pos); }); }, Qt::QueuedConnection);
}

void FolderTreePanel::drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    if (!dropTarget_.isValid() || index != QModelIndex(dropTarget_)) {
        QTreeWidget::drawRow(painter, option, index);
        return;
    }
    // The folder a drag is over: drawn as selected, with a frame round it.
    QStyleOptionViewItem target = option;
    target.state |= QStyle::State_Selected;
    QTreeWidget::drawRow(painter, target, index);
    painter->save();
    painter->setPen(QPen(palette().color(QPalette::Active, QPalette::Highlight).darker(150), 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
    painter->restore();
}

}  // namespace qm::app
