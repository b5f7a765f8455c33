#pragma once

#include <QMainWindow>
#include <QSize>

#include "vault/progress.h"
#include "vault/record.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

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
class Vault;
class VaultKey;
class VaultSession;
}  // namespace qm

namespace qm::imaging {
struct DecodedPicture;
}

namespace qm::app {

class Prompts;
class ThumbnailGrid;
class ThumbnailLoader;
struct LoadedEntry;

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

    // The catalogue. ListImages shows a folder's pictures by name at once and
    // fills their texts and thumbnails in from a worker thread, the ones in
    // view first; ListingComplete says when all are in.
    void ListImages(const std::string& folder);
    bool ListingComplete() const;
    void iegridClick();
    void iegridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);

    // Import.
    void ImportImagesClick();
    void ImportFolderClick();
    // Imports the files into the selected node's folder, then lists it.
    void ImportImages(const std::vector<std::string>& files);

    // Viewing, export, deletion.
    void iegridDblClick();
    void ShowImage(const qm::imaging::DecodedPicture& picture);
    void ExportSelectedClick();
    void DeleteSelectedImagesClick();

    // Moving by drag and drop: a drag of the selected thumbnails starts once
    // the pointer has moved 10 pixels with the left button down; the tree
    // takes it (source: the object the drag came from), the grid refuses it.
    void iegridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void iegridDragOver(const QObject* source, const QPoint& pos, bool& accept);
    void tvDragOver(const QObject* source, const QPoint& pos, bool& accept);
    void tvDragDrop(const QObject* source, const QPoint& pos);

    // The item tags of the selected pictures, in the order of selection.
    std::vector<qm::ItemTag> SelectedTags() const;

    // The data folder and the disk path of the folder the tree last listed.
    std::string DataDir;
    std::string CurrentDir;
    // The vault: opened (and locked) at start, unlocked by the password gate.
    qm::VaultSession& Session() { return *session_; }

    // Components.
    QTreeWidget* tv;
    QSplitter* Splitter1;
    QFrame* Panel1;
    ThumbnailGrid* iegrid = nullptr;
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
    std::string DiskPathOf(const QTreeWidgetItem* node) const;

    // Runs work (given the vault and its key) as a LongOperation, then
    // refresh, also when the work was cancelled or failed, so the tree and
    // grid show what was done; then an error of the work goes on to the
    // caller, and the pictures it could not handle are listed in one box.
    // Refuses, with a message, while the vault holds no key. Returns false
    // when the user cancelled or it was refused.
    using PictureWork = std::function<qm::OperationResult(qm::Vault& vault, const qm::VaultKey& key,
                                                          const qm::ProgressFn& progress)>;
    bool RunPictureOperation(const QString& label, const PictureWork& work,
                             const std::function<void()>& refresh = {});
    void ShowProblems(const QString& what, const qm::OperationResult& result);
    void StartPictureDrag();
    void ThumbnailLoaded(quint64 generation, const LoadedEntry& entry);
    void ListingFinished(quint64 generation, const QString& firstError);

    Prompts& prompts_;
    std::unique_ptr<qm::VaultSession> session_;
    std::unique_ptr<ThumbnailLoader> loader_;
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
