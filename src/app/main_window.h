#pragma once

#include "error_box.h"
#include "window_geometry.h"

#include <QMainWindow>
#include <QMargins>
#include <QRect>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;

namespace qm {
struct Settings;
class VaultSession;
}  // namespace qm

namespace qm::app {

class FolderTreePanel;
class FolderWatch;
class PictureGridController;
class Prompts;
struct DroppedFiles;
class ThumbnailGrid;
class VaultLockController;

// The status line under the grid: "Images: 120", and with a selection
// "Images: 120 — 8 selected (19.5 MB)" (the imported files' bytes).
QString StatusLine(int count, int selected, qint64 selectedBytes);

// The main window: the vault's folders as a tree on the left, the listed
// folder's thumbnails as a grid on the right with the status line below
// it, the menus. It wires the panels together; the work is theirs
// (FolderTreePanel, PictureGridController). It is built on an open vault
// session that, once the password gate has passed, holds the key; it takes
// the vault's lock only while it changes the vault (WriterLock), and follows
// what other programs change in the folders on screen (FolderWatch).
class MainWindow : public QMainWindow, private GuardedHandlers {
    Q_OBJECT
public:
    MainWindow(qm::VaultSession& session, Prompts& prompts, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Where the window appears when started with settings, given the frame
    // the window manager puts round it: the password gate's dialogs are
    // centred over it before the window is shown.
    static QRect StartFrame(const qm::Settings& settings, const QMargins& frame = {});

    // The settings: the window's place and size, the tree's width and the
    // thumbnail size. SaveSettings raises "Unable to write to <file>: <reason>"
    // when the file cannot be written.
    void ApplySettings(const qm::Settings& settings);
    void SaveSettings() const;
    // The start-up's last steps: the tree filled with the root listed, the
    // columns, the menus and the status line.
    void Start();

    qm::VaultSession& Session() { return session_; }
    FolderTreePanel& Folders() { return *folders_; }
    PictureGridController& Pictures() { return *pictures_; }
    ThumbnailGrid& Grid() { return *grid_; }
    // Lock, auto-lock and the change of password.
    VaultLockController& Locking() { return *locking_; }
    QString StatusText() const;
    // The short word beside the count on how the last operation ended; it
    // goes after kNoticeMs.
    QString NoticeText() const;
    void ShowNotice(const QString& text);
    static constexpr int kNoticeMs = 6000;

    // What the menus do.
    void ImportPictures();
    void ImportFolder();
    // Files or folders from a file manager dropped on a tree node.
    void ImportDroppedOn(const DroppedFiles& dropped, const std::string& folder, const std::string& treePath);
    void ExportSelection();
    void DeleteSelection();
    // Moves the selected pictures into a vault folder (a drop on the tree).
    void MovePicturesTo(const std::string& targetFolder);
    // Moves them into a folder chosen in a list ("Move to folder...", M).
    void MoveSelectionToChosenFolder();
    // sizeCode 0 to 3: 50, 100, 150 or 200 pixels.
    void SetThumbSize(int sizeCode);
    // 0 as imported, 1 by name, 2 by size (SortOrder).
    void SetSortOrder(int order);
    // The menu items that need a selection, and the picture count below the grid.
    void UpdateMenusAndStatus();
    // The status line alone: the count and the selection.
    void UpdateStatus();
    // Shows what changed on disk in the folders on screen: the tree rebuilt
    // when its folders changed, the grid listed again (keeping its view)
    // when the listed folder's pictures did.
    void RefreshFromDisk();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void BuildPanels();
    void BuildMenus();
    void BuildFolderAndHelpMenus();
    void BuildSortMenu();
    void ConnectPanels();
    void ShowGridMenu(Qt::MouseButton button, const QPoint& pos);
    void SetTreeWidth(int width);
    QAction* AddAction(QMenu* menu, const char* objectName, const QString& caption,
                       void (MainWindow::*handler)() = nullptr);

    qm::VaultSession& session_;
    Prompts& prompts_;
    OuterGeometry geometry_;
    std::string lastFolder_;  // tree path from the settings, reopened at Start

    QSplitter* splitter_ = nullptr;
    FolderTreePanel* folders_ = nullptr;
    ThumbnailGrid* grid_ = nullptr;
    QLabel* status_ = nullptr;
    QLabel* notice_ = nullptr;
    QTimer* noticeTimer_ = nullptr;
    FolderWatch* watch_ = nullptr;
    // Goes before the widgets: its loader's thread stops while the grid is there.
    std::unique_ptr<PictureGridController> pictures_;
    std::unique_ptr<VaultLockController> locking_;

    QAction* deleteAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* moveAction_ = nullptr;
    std::array<QAction*, 4> thumbSizeActions_{};
    std::array<QAction*, 4> sortActions_{};  // one for each SortOrder
    QMenu* gridMenu_ = nullptr;
    QAction* gridDeleteAction_ = nullptr;
    QAction* gridExportAction_ = nullptr;
    QAction* gridMoveAction_ = nullptr;
};

}  // namespace qm::app
