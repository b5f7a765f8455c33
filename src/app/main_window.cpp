#include "main_window.h"

#include "dropped_files.h"
#include "error_box.h"
#include "folder_chooser_dialog.h"
#include "folder_tree_panel.h"
#include "folder_watch.h"
#include "help_windows.h"
#include "icons.h"
#include "long_operation.h"
#include "picture_grid_controller.h"
#include "prompts.h"
#include "thumbnail_grid.h"
#include "vault_lock_controller.h"
#include "version.h"
#include "wait_cursor.h"
#include "window_look.h"

#include "vault/folder_tree.h"
#include "vault/layout.h"
#include "vault/settings.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QActionGroup>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace qm::app {
namespace {

// The smallest outer size the window may take.
constexpr QSize kMinimumOuterSize(750, 550);
// The area below the menu bar the window was designed at.
constexpr QSize kDesignClientSize(734, 534);
constexpr int kDesignTreeWidth = 158;
constexpr int kStatusBarHeight = 19;
// Thumbnail width and height for each size code of the settings.
constexpr std::array<int, 4> kThumbSizes = {50, 100, 150, 200};

// The window's own size at design: the client area and the menu bar.
QSize DesignSize() {
    return {kDesignClientSize.width(), kDesignClientSize.height() + MenuBarHeight()};
}

StoredFrame StoredFrameOf(const qm::Settings& settings) {
    return {settings.left, settings.top, settings.width, settings.height};
}

// What an empty folder says.
QString EmptyGridHint() {
    return MainWindow::tr("No pictures here yet. Press Ctrl+I or drop pictures here to import.");
}

QString TitleFromVersion() {
    return QStringLiteral("%1 V%2, %3 - %4")
        .arg(QString::fromUtf8(qm::version::ProductName), QString::fromUtf8(qm::version::FileVersion),
             QString::fromUtf8(qm::version::LegalCopyright), QString::fromUtf8(qm::version::Website));
}

}  // namespace

MainWindow::MainWindow(qm::VaultSession& session, Prompts& prompts, QWidget* parent)
    : QMainWindow(parent),
      GuardedHandlers(prompts, this),
      session_(session),
      prompts_(prompts),
      geometry_(*this, kMinimumOuterSize, DesignSize()) {
    setObjectName(QStringLiteral("mainWindow"));
    setFont(AppFont());
    setWindowIcon(ProgramIcon());
    setWindowTitle(TitleFromVersion());
    BuildPanels();
    locking_ = std::make_unique<VaultLockController>(*this, session_, prompts_);
    BuildMenus();
    ConnectPanels();
    // Centred at the design size until the settings say otherwise.
    geometry_.Start({});
}

MainWindow::~MainWindow() = default;

QRect MainWindow::StartFrame(const qm::Settings& settings, const QMargins& frame) {
    return StartFrameOnScreen(kMinimumOuterSize, DesignSize(), StoredFrameOf(settings), frame);
}

void MainWindow::BuildPanels() {
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("splitter"));
    splitter_->setHandleWidth(3);
    splitter_->setChildrenCollapsible(false);
    setCentralWidget(splitter_);

    folders_ = new FolderTreePanel(session_, prompts_, splitter_);
    folders_->setMinimumWidth(30);

    auto* gridPanel = new QFrame(splitter_);
    gridPanel->setObjectName(QStringLiteral("gridPanel"));
    gridPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    gridPanel->setLineWidth(1);
    gridPanel->setMinimumWidth(30);
    auto* panelLayout = new QVBoxLayout(gridPanel);
    panelLayout->setContentsMargins(1, 1, 1, 1);
    panelLayout->setSpacing(0);

    grid_ = new ThumbnailGrid(gridPanel);
    grid_->setObjectName(QStringLiteral("thumbnailGrid"));
    grid_->setAccessibleName(tr("Pictures"));
    panelLayout->addWidget(grid_, 1);

    auto* statusBar = new QStatusBar(gridPanel);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setFixedHeight(std::max(kStatusBarHeight, QFontMetrics(AppFont()).height() + 4));
    status_ = new QLabel(statusBar);
    statusBar->addWidget(status_);
    // Beside the count, which stays: how the last operation ended.
    notice_ = new QLabel(statusBar);
    notice_->setObjectName(QStringLiteral("noticeLabel"));
    notice_->setIndent(12);
    statusBar->addWidget(notice_, 1);
    noticeTimer_ = new QTimer(this);
    noticeTimer_->setSingleShot(true);
    connect(noticeTimer_, &QTimer::timeout, notice_, &QLabel::clear);
    panelLayout->addWidget(statusBar);

    // The tree keeps its width when the window is resized; the grid takes the rest.
    splitter_->setStretchFactor(0, 0);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({kDesignTreeWidth, kDesignClientSize.width() - kDesignTreeWidth - 3});

    pictures_ = std::make_unique<PictureGridController>(*grid_, session_, prompts_, this);
}

QAction* MainWindow::AddAction(QMenu* menu, const char* objectName, const QString& caption,
                               void (MainWindow::*handler)()) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(objectName));
    if (handler != nullptr) {
        connect(action, &QAction::triggered, this, [this, handler] { Guarded([&] { (this->*handler)(); }); });
    }
    return action;
}

void MainWindow::BuildMenus() {
    QMenu* file = menuBar()->addMenu(tr("&File"));
    file->setObjectName(QStringLiteral("fileMenu"));
    locking_->AddMenuItems(file);  // "Change password...", "Lock"
    QAction* exit = AddAction(file, "exitAction", tr("E&xit"));
    exit->setShortcut(QKeySequence::Quit);
    connect(exit, &QAction::triggered, this, &QWidget::close);

    QMenu* images = menuBar()->addMenu(tr("&Images"));
    images->setObjectName(QStringLiteral("imagesMenu"));
    QAction* importPictures =
        AddAction(images, "importPicturesAction", tr("&Import multiple images"), &MainWindow::ImportPictures);
    // Always there to act, so the menu item carries its key itself.
    importPictures->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_I));
    AddAction(images, "importFolderAction", tr("Import &folder with images"), &MainWindow::ImportFolder);
    images->addSeparator();
    deleteAction_ = AddAction(images, "deleteSelectionAction", tr("&Delete selected images"),
                              &MainWindow::DeleteSelection);
    exportAction_ = AddAction(images, "exportSelectionAction", tr("&Export selected images"),
                              &MainWindow::ExportSelection);
    moveAction_ = AddAction(images, "moveSelectionAction", tr("&Move to folder..."),
                            &MainWindow::MoveSelectionToChosenFolder);

    QMenu* thumbSize = menuBar()->addMenu(tr("&Thumbsize"));
    thumbSize->setObjectName(QStringLiteral("thumbSizeMenu"));
    // One size at a time carries the check mark.
    auto* thumbSizes = new QActionGroup(this);
    const char* const names[] = {"thumbSize50Action", "thumbSize100Action", "thumbSize150Action",
                                 "thumbSize200Action"};
    const QString captions[] = {tr("&50x50"), tr("&100x100 (default)"), tr("15&0x150"), tr("&200x200")};
    for (int code = 0; code < 4; ++code) {
        QAction* item = AddAction(thumbSize, names[code], captions[code]);
        item->setCheckable(true);
        thumbSizes->addAction(item);
        thumbSizeActions_[code] = item;
        connect(item, &QAction::triggered, this, [this, code] { Guarded([&] { SetThumbSize(code); }); });
    }
    thumbSizeActions_[1]->setChecked(true);
    BuildSortMenu();
    BuildFolderAndHelpMenus();
    ShowKeys(deleteAction_, QKeySequence::Delete);
    ShowKeys(exportAction_, QKeySequence(Qt::CTRL | Qt::Key_E));
    ShowKeys(moveAction_, QKeySequence(Qt::Key_M));

    // The grid's menu opens from a right or middle press on the grid.
    gridMenu_ = new QMenu(this);
    gridMenu_->setObjectName(QStringLiteral("gridMenu"));
    gridDeleteAction_ = AddAction(gridMenu_, "gridDeleteSelectionAction", tr("&Delete Selected Images"),
                                  &MainWindow::DeleteSelection);
    gridExportAction_ = AddAction(gridMenu_, "gridExportSelectionAction", tr("&Export selected images"),
                                  &MainWindow::ExportSelection);
    gridMoveAction_ = AddAction(gridMenu_, "gridMoveSelectionAction", tr("&Move to folder..."),
                                &MainWindow::MoveSelectionToChosenFolder);
    gridMenu_->addSeparator();
    // Choosing it only closes the menu.
    AddAction(gridMenu_, "closeGridMenuAction", tr("&Close this menu"));
    ShowKeys(gridDeleteAction_, QKeySequence::Delete);
    ShowKeys(gridExportAction_, QKeySequence(Qt::CTRL | Qt::Key_E));
    ShowKeys(gridMoveAction_, QKeySequence(Qt::Key_M));

    // The keys. In the grid: Return views the current picture, Delete
    // deletes the selection (after the question); anywhere in the window,
    // Ctrl+E exports it. With nothing selected they do nothing.
    AddKeyAction(grid_, "viewPictureKey", {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)},
                 Qt::WidgetShortcut, [this] { Guarded([this] { pictures_->ViewCurrent(); }); });
    AddKeyAction(grid_, "deletePicturesKey", {QKeySequence::Delete}, Qt::WidgetShortcut, [this] {
        if (grid_->SelectedCount() > 0) Guarded([this] { DeleteSelection(); });
    });
    AddKeyAction(this, "exportPicturesKey", {QKeySequence(Qt::CTRL | Qt::Key_E)}, Qt::WindowShortcut, [this] {
        if (grid_->SelectedCount() > 0) Guarded([this] { ExportSelection(); });
    });
    // M moves the selection to a folder chosen from a list, as a drag on
    // the tree does; Shift+F10 and the Menu key open the grid's menu.
    AddKeyAction(grid_, "movePicturesKey", {QKeySequence(Qt::Key_M)}, Qt::WidgetShortcut, [this] {
        if (grid_->SelectedCount() > 0) Guarded([this] { MoveSelectionToChosenFolder(); });
    });
    AddKeyAction(grid_, "gridMenuKey", {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)},
                 Qt::WidgetShortcut, [this] {
                     const int current = grid_->CurrentIndex();
                     grid_->EnsureVisible(current);
                     const QPoint at = current >= 0 ? grid_->ItemRect(current).center() : QPoint(0, 0);
                     ShowGridMenu(Qt::RightButton, at);
                 });
}

void MainWindow::BuildSortMenu() {
    QMenu* sort = menuBar()->addMenu(tr("&Sort"));
    sort->setObjectName(QStringLiteral("sortMenu"));
    auto* orders = new QActionGroup(this);
    const char* const names[] = {"sortImportedAction", "sortNameAction", "sortSizeAction",
                                 "sortDateTakenAction"};
    const QString captions[] = {tr("&Import order"), tr("&Name"), tr("&Size"), tr("&Date taken")};
    for (int order = 0; order < kSortOrders; ++order) {
        QAction* item = AddAction(sort, names[order], captions[order]);
        item->setCheckable(true);
        orders->addAction(item);
        sortActions_[order] = item;
        connect(item, &QAction::triggered, this, [this, order] { Guarded([&] { SetSortOrder(order); }); });
    }
    sortActions_[0]->setChecked(true);
}

void MainWindow::SetSortOrder(int order) {
    pictures_->SetSortOrder(SortOrder(order));
    sortActions_.at(order)->setChecked(true);
}

void MainWindow::BuildFolderAndHelpMenus() {
    // The tree's commands, on the folder selected in it.
    QMenu* folder = menuBar()->addMenu(tr("F&older"));
    folder->setObjectName(QStringLiteral("folderBarMenu"));
    AddAction(folder, "folderBarImportPicturesAction", tr("&Import multiple images"),
              &MainWindow::ImportPictures);
    AddAction(folder, "folderBarImportFolderAction", tr("Import &folder with images"),
              &MainWindow::ImportFolder);
    folder->addSeparator();
    const auto onSelectedFolder = [this](void (FolderTreePanel::*operation)()) {
        return [this, operation] {
            Guarded([&] {
                // As a right-click on it would: the folder is listed first.
                if (folders_->ListedFolder() != folders_->SelectedDiskPath()) folders_->ListSelected();
                (folders_->*operation)();
            });
        };
    };
    connect(AddAction(folder, "folderBarCreateAction", tr("I&nsert Folder")), &QAction::triggered, this,
            onSelectedFolder(&FolderTreePanel::CreateFolder));
    QAction* rename = AddAction(folder, "folderBarRenameAction", tr("&Rename Folder"));
    connect(rename, &QAction::triggered, this, onSelectedFolder(&FolderTreePanel::RenameFolder));
    QAction* remove = AddAction(folder, "folderBarDeleteAction", tr("&Delete Folder"));
    connect(remove, &QAction::triggered, this, onSelectedFolder(&FolderTreePanel::DeleteFolder));
    ShowKeys(rename, QKeySequence(Qt::Key_F2));
    // The root can be neither renamed nor deleted.
    connect(folder, &QMenu::aboutToShow, this, [this, rename, remove] {
        const bool belowRoot = !qm::IsRootTreePath(folders_->SelectedTreePath());
        rename->setEnabled(belowRoot);
        remove->setEnabled(belowRoot);
    });

    QMenu* help = menuBar()->addMenu(tr("&Help"));
    help->setObjectName(QStringLiteral("helpMenu"));
    connect(AddAction(help, "keyboardShortcutsAction", tr("&Keyboard shortcuts")), &QAction::triggered, this,
            [this] { ShowKeyboardShortcuts(this); });
    connect(AddAction(help, "aboutAction", tr("&About")), &QAction::triggered, this,
            [this] { ShowAbout(this); });
}

void MainWindow::ConnectPanels() {
    connect(folders_, &FolderTreePanel::ListRequested, this,
            [this](const std::string& folder) { pictures_->ListFolder(folder); });
    connect(folders_, &FolderTreePanel::FoldersChanged, this, &MainWindow::UpdateMenusAndStatus);
    // Whatever the tree shows is watched; the listed folder is one of them.
    watch_ = new FolderWatch(this);
    connect(folders_, &FolderTreePanel::Rebuilt, this, [this] { watch_->Watch(folders_->DiskPaths()); });
    connect(watch_, &FolderWatch::Changed, this, [this] { Guarded([this] { RefreshFromDisk(); }); });
    connect(locking_.get(), &VaultLockController::LockedChanged, this, [this](bool locked) {
        if (!locked) watch_->Recheck();  // what changed while locked
    });
    connect(folders_, &FolderTreePanel::ImportPicturesRequested, this,
            [this] { Guarded([this] { ImportPictures(); }); });
    connect(folders_, &FolderTreePanel::ImportFolderRequested, this,
            [this] { Guarded([this] { ImportFolder(); }); });
    // Thumbnails dragged from the grid are dropped on the tree's nodes.
    folders_->SetPictureSource(grid_);
    connect(folders_, &FolderTreePanel::PicturesDropped, this,
            [this](const std::string& target) { MovePicturesTo(target); });
    connect(folders_, &FolderTreePanel::FilesDropped, this,
            [this](const DroppedFiles& dropped, const std::string& folder, const std::string& treePath) {
                Guarded([&] { ImportDroppedOn(dropped, folder, treePath); });
            });

    connect(pictures_.get(), &PictureGridController::Listed, this, &MainWindow::UpdateMenusAndStatus);
    // The tree shows the folders a drop on the grid made; the selection and
    // the grid stay where they were.
    connect(pictures_.get(), &PictureGridController::FoldersImported, this, [this](const std::string&) {
        Guarded([&] { folders_->Rebuild(folders_->SelectedTreePath(), FolderTreePanel::Relist::IfMoved); });
    });
    connect(pictures_.get(), &PictureGridController::Notice, this, &MainWindow::ShowNotice);
    connect(grid_, &ThumbnailGrid::Clicked, this, &MainWindow::UpdateMenusAndStatus);
    connect(grid_, &ThumbnailGrid::MousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
                ShowGridMenu(button, pos);
            });
    connect(grid_, &ThumbnailGrid::ClientWidthChanged, this, [this] { pictures_->FitColumns(); });
    // The count of the selection follows it, whatever made it.
    connect(grid_, &ThumbnailGrid::SelectionChanged, this, &MainWindow::UpdateStatus);
    connect(pictures_.get(), &PictureGridController::SelectionMade, this, &MainWindow::UpdateMenusAndStatus);
    connect(pictures_.get(), &PictureGridController::LockRequested, this,
            [this] { Guarded([this] { locking_->Lock(); }); });
    connect(splitter_, &QSplitter::splitterMoved, this, [this] { pictures_->FitColumns(); });
}

// ---- Start-up and settings

void MainWindow::ApplySettings(const qm::Settings& settings) {
    geometry_.Start(StoredFrameOf(settings));
    SetTreeWidth(settings.splitter);
    locking_->SetIdleMinutes(settings.autoLockMinutes);
    if (settings.thumbSize >= 0 && settings.thumbSize < int(kThumbSizes.size()))
        SetThumbSize(settings.thumbSize);
    lastFolder_ = settings.lastFolder;
    if (settings.sortOrder >= 0 && settings.sortOrder < kSortOrders) SetSortOrder(settings.sortOrder);
}

void MainWindow::SaveSettings() const {
    qm::Settings settings;
    const QRect outer = frameGeometry();
    settings.left = outer.x();
    settings.top = outer.y();
    settings.width = outer.width();
    settings.height = outer.height();
    settings.splitter = folders_->width();
    settings.sortOrder = int(pictures_->Order());
    // The folder shown reopens at the next start; the root needs no word.
    const std::string shown = folders_->SelectedTreePath();
    settings.lastFolder = qm::IsRootTreePath(shown) ? std::string() : shown;
    // No size checked: Size is not written.
    settings.thumbSize = -1;
    for (int code = 0; code < int(thumbSizeActions_.size()); ++code) {
        if (thumbSizeActions_[code]->isChecked()) settings.thumbSize = code;
    }
    qm::WriteSettings(qm::SettingsFilePath(session_.DataDir()), settings);
}

void MainWindow::Start() {
    folders_->FillFolders();
    // The folder shown at the last close, if it is still there.
    if (!lastFolder_.empty()) {
        folders_->SelectByTreePath(lastFolder_);
        if (!qm::IsRootTreePath(folders_->SelectedTreePath())) folders_->ListSelected();
    }
    pictures_->FitColumns();
    UpdateMenusAndStatus();
}

void MainWindow::SetTreeWidth(int width) {
    // Lay the window out at its present size first, so that the splitter
    // divides the width the window really has.
    if (layout() != nullptr) layout()->activate();
    const int total = splitter_->width() - splitter_->handleWidth();
    width = std::clamp(width, 0, std::max(0, total));
    splitter_->setSizes({width, total - width});
}

void MainWindow::SetThumbSize(int sizeCode) {
    pictures_->SetThumbSize(kThumbSizes.at(sizeCode));
    thumbSizeActions_.at(sizeCode)->setChecked(true);
}

// ---- Menus and status

void MainWindow::UpdateMenusAndStatus() {
    const bool anySelected = grid_->SelectedCount() > 0;
    exportAction_->setEnabled(anySelected);
    moveAction_->setEnabled(anySelected);
    gridMoveAction_->setEnabled(anySelected);
    gridDeleteAction_->setEnabled(anySelected);
    deleteAction_->setEnabled(anySelected);
    UpdateStatus();
}

void MainWindow::UpdateStatus() {
    status_->setText(StatusLine(grid_->Count(), grid_->SelectedCount(), grid_->SelectedBytes()));
    // Once a listing has its names, an empty folder says how to fill it.
    grid_->SetEmptyHint(pictures_->NamesListed() && !pictures_->ListedFolder().empty() ? EmptyGridHint()
                                                                                       : QString());
}

QString StatusLine(int count, int selected, qint64 selectedBytes) {
    QString line = MainWindow::tr("Images: %1").arg(count);
    if (selected > 0) {
        line += MainWindow::tr(" \u2014 %1 selected").arg(selected);
        // Powers of 1000 and a point, as in the tool tips: "19.5 MB".
        if (selectedBytes > 0)
            line += QStringLiteral(" (%1)").arg(
                QLocale::c().formattedDataSize(selectedBytes, 1, QLocale::DataSizeSIFormat));
    }
    return line;
}

void MainWindow::RefreshFromDisk() {
    // Not under a long operation of the window's own, which lists what it
    // did when it ends, nor while locked: the unlock lists the grid again.
    if (locking_->Locked() || !session_.Unlocked()) return;
    if (LongOperation::Running()) {
        watch_->Recheck();
        return;
    }
    folders_->RefreshFromDisk();
    if (!pictures_->RefreshFromDisk()) watch_->Recheck();
}

QString MainWindow::StatusText() const {
    return status_->text();
}

QString MainWindow::NoticeText() const {
    return notice_->text();
}

void MainWindow::ShowNotice(const QString& text) {
    notice_->setText(text);
    noticeTimer_->start(kNoticeMs);
}

void MainWindow::ShowGridMenu(Qt::MouseButton button, const QPoint& pos) {
    if (button != Qt::RightButton && button != Qt::MiddleButton) return;
    const bool anySelected = grid_->SelectedCount() > 0;
    for (QAction* item :
         {gridDeleteAction_, deleteAction_, exportAction_, gridExportAction_, moveAction_, gridMoveAction_}) {
        item->setEnabled(anySelected);
    }
    gridMenu_->popup(grid_->viewport()->mapToGlobal(pos));
}

// ---- The pictures

void MainWindow::ImportPictures() {
    // Into the folder on screen, which is listed again afterwards.
    pictures_->ImportPictures(pictures_->ListedFolder());
    UpdateMenusAndStatus();
}

void MainWindow::ImportFolder() {
    // Below the folder on screen. The tree is rebuilt so that new vault
    // folders appear; the view stays on that folder, listed again, also
    // when the import was cancelled.
    const std::string treePath = folders_->SelectedTreePath();
    pictures_->ImportFolder(pictures_->ListedFolder(), [this, &treePath] {
        folders_->Rebuild(treePath, FolderTreePanel::Relist::Always);
    });
    UpdateMenusAndStatus();
}

void MainWindow::ImportDroppedOn(const DroppedFiles& dropped, const std::string& folder,
                                 const std::string& treePath) {
    // The folder they were dropped on is selected and listed afterwards;
    // when folders came, the tree is rebuilt first so that they appear.
    pictures_->ImportDropped(
        dropped, folder, [this, &treePath] { folders_->Rebuild(treePath, FolderTreePanel::Relist::Always); });
    UpdateMenusAndStatus();
}

void MainWindow::ExportSelection() {
    pictures_->ExportSelection();
}

void MainWindow::DeleteSelection() {
    pictures_->DeleteSelection([this] {
        pictures_->ListFolder(folders_->ListedFolder());
        UpdateMenusAndStatus();
    });
}

void MainWindow::MoveSelectionToChosenFolder() {
    if (grid_->SelectedCount() == 0) return;
    FolderChooserDialog chooser(*folders_, this);
    if (chooser.exec() != QDialog::Accepted || chooser.ChosenFolder().empty()) return;
    MovePicturesTo(chooser.ChosenFolder());
}

void MainWindow::MovePicturesTo(const std::string& targetFolder) {
    // The drag has not changed the tree's selection: that folder is listed again.
    const std::string selected = folders_->SelectedTreePath();
    pictures_->MoveSelection(targetFolder, [this, &selected] {
        folders_->Rebuild(selected, FolderTreePanel::Relist::Always);
        UpdateMenusAndStatus();
    });
}

// ---- Window events

void MainWindow::closeEvent(QCloseEvent* event) {
    // The window closes whether or not its settings could be written: a
    // user is never kept in by a file. A failed write is told once, with
    // the file and the reason.
    try {
        SaveSettings();
    } catch (const std::exception& e) {
        prompts_.ShowWarning(this, WarningTitle(), ErrorBoxText(e.what()));
    }
    event->accept();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (pictures_ != nullptr) Guarded([this] { pictures_->FitColumns(); });
}

}  // namespace qm::app
