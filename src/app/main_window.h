#pragma once

#include <QMainWindow>
#include <QSize>

#include <functional>
#include <string>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace qm {
struct FolderNode;
}

namespace qm::app {

class Prompts;
class ThumbnailGrid;

// The main window: the vault's folders as a tree on the left, the listed
// folder's thumbnails as a grid on the right, the menus and the status line.
// Handlers ask the user (through Prompts), call the vault and redraw.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // dataDir: the per-user data folder (the program passes the default one).
    TForm1(std::string dataDir, Prompts& prompts, QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up. FormCreate runs the start-up steps in order; an error shows
    // the default error box and skips the steps after it. A cancelled
    // password dialog requests termination: the program then ends without
    // showing the window or writing the settings.
    void FormCreate();
    bool TerminationRequested() const { return terminationRequested_; }

    // Shell.
    void FormResize();
    void UpdateGui();
    QString StatusText() const;
    void Exit1Click();

    // Settings.
    void ReadIni();
    // Writes the settings; raises "Unable to write to ..." when it cannot,
    // which keeps the window open.
    void FormCloseQuery(bool& canClose);
    void SetThumbSize(QAction* item);

    // The password gate.
    void UpdatePassword();

    // The folder tree.
    void FillFolders();
    void RecursiveBuild(QTreeWidgetItem* parent, const qm::FolderNode& folder);
    std::string GetNodePath() const;
    std::string GetSaveNodePath() const;
    void SelectNodeByPath(const std::string& treePath);
    void tvClick(QTreeWidgetItem* item);
    void tvMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

    // Folder operations.
    void InsertFolderClick();
    void RenameFolderClick();
    void DeleteFolder();

    // The catalogue. The listing, import, viewer, export, deletion and
    // moving of pictures build on these places.
    void ListImages(const std::string& folder);
    void iegridClick();
    void iegridDblClick();
    void iegridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void iegridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void ImportImagesClick();
    void ImportFolderClick();
    void DeleteSelectedImagesClick();
    void ExportSelectedClick();

    // The data folder, the disk path of the folder the tree last listed, and
    // the key string of the vault files (empty until the password gate).
    std::string DataDir;
    std::string CurrentDir;
    std::string UserKey;

    // Components.
    QTreeWidget* tv;
    QSplitter* Splitter1;
    QFrame* Panel1;
    ThumbnailGrid* iegrid;
    QStatusBar* StatusBar1;

    QMenu* Exit1;  // "File"
    QAction* Exit2;
    QMenu* Images1;
    QAction* ImportImages1;
    QAction* ImportFolderwithImages1;
    QAction* N1;
    QAction* Deleteselectedimages2;
    QAction* Exportselectedimages1;
    QMenu* thumbsize1;
    QAction* n50;
    QAction* n100;
    QAction* n160;
    QAction* n200;

    QMenu* nodepopup;
    QAction* Importmultipleimages1;
    QAction* Importfolderwithimages2;
    QAction* N2;
    QAction* InsertFolder1;
    QAction* RenameFolder1;
    QAction* DeleteFolder1;
    QAction* N3;
    QAction* Closethismenu1;

    QMenu* gridpopup;
    QAction* DeleteSelectedImages1;
    QAction* Exportselectedimages2;
    QAction* N4;
    QAction* Closethismenu2;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildComponents();
    void BuildMenus();
    void CenterInWorkArea(bool across, bool down);
    void SetWindowTitleFromVersion();
    void SetSplitterPosition(int treeWidth);
    void SetOuterSize(int width, int height);
    void FitToFrame();
    // Runs a handler; an error it raises goes to the default error box.
    void Guarded(const std::function<void()>& handler);

    Prompts& prompts_;
    std::string verifierPhrase_;
    bool terminationRequested_ = false;
    QLabel* statusPanel_;
    // Outer sizes asked for before the window frame was known, and the frame
    // they were last fitted to.
    QSize requestedOuter_{-1, -1};
    QSize frameMargins_{0, 0};
    bool startSizeFitted_ = false;
    bool storedLeft_ = false;
    bool storedTop_ = false;
};

}  // namespace qm::app
