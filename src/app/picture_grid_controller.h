#pragma once

#include "error_box.h"
#include "thumbnail_loader.h"

#include "vault/progress.h"
#include "vault/record.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace qm {
class Vault;
class VaultKey;
class VaultSession;
}  // namespace qm

namespace qm::imaging {
struct DecodedPicture;
}

namespace qm::app {

class Prompts;
struct DroppedFiles;
class ImageViewer;
class LargeThumbnailMaker;
class NewGridItems;
class ThumbnailGrid;
class ThumbnailLoader;
struct LoadedEntry;

// What the Notice after an operation says it did ("imported"); null for no
// notice. A cancelled operation always gets one, a finished one only with
// always.
struct NoticeWords {
    NoticeWords(const char* past = nullptr, bool every = false, QString tail = {})  // NOLINT: braces
        : pastTense(past), always(every), after(std::move(tail)) {}
    const char* pastTense;  // English, marked for translation
    bool always = false;
    QString after;  // ends the notice: " to Trips"
};

// The picture side of the main window: the grid's listing and what can be
// done to the pictures it shows.
//
// ListFolder empties the grid at once and lists the folder from a worker
// thread: its pictures by name first (Listed), then their texts, and the
// thumbnails of the ones in view and near it, those in view first. The
// operations (import, export, deletion, moving, viewing) ask the user what
// they need through Prompts, run their work as a LongOperation and then
// call the refresh they are given, also when the work failed or was
// cancelled, so that the tree and the grid show what was done; then an
// error of the work reaches the caller, and what it could not do is listed
// in one error box. An export or an import, and any cancelled operation,
// end with a Notice of what was done. While the session holds no key they refuse,
// saying the vault is locked, and run nothing.
class PictureGridController : public QObject, private GuardedHandlers {
    Q_OBJECT
public:
    using Refresh = std::function<void()>;

    // window: the parent of the boxes and dialogs, not of the controller.
    PictureGridController(ThumbnailGrid& grid, qm::VaultSession& session, Prompts& prompts, QWidget* window);
    ~PictureGridController() override;

    // Replaces the grid's items with the pictures of folder (a disk path):
    // the grid is emptied now, the items come once the names are read.
    void ListFolder(const std::string& folder);
    // True once the listed folder's names are in the grid.
    bool NamesListed() const;
    // True once every listed entry has been read and the thumbnails in view
    // and near it are in the grid.
    bool ListingComplete() const;
    // Empties the grid and drops the listing under way, with every decrypted
    // thumbnail (the vault is being locked).
    void Clear();
    // The column count for the grid's width and thumbnail size.
    void FitColumns();
    void SetThumbSize(int pixels);
    // The order listings put pictures in; lists the folder again when it changes.
    void SetSortOrder(SortOrder order);
    SortOrder Order() const { return sortOrder_; }
    // What makes the missing large thumbnails (tests set its pace).
    LargeThumbnailMaker& LargeThumbnails() { return *largeMaker_; }

    // The item tags of the selected pictures, in the order of selection.
    std::vector<qm::ItemTag> SelectedTags() const;

    // What the grid shows of a listing, to be shown again after it is read
    // anew: the folder, the selection, the current picture, the scroll.
    struct View {
        std::string folder;
        std::vector<std::string> selected;  // thumbnail paths, in the order of selection
        std::string current;
        int vertical = 0;
        int horizontal = 0;
    };
    View SaveView() const;
    // Lists view.folder, then selects and scrolls once its names are in, as
    // far as those pictures are still there.
    void RestoreView(const View& view);

    // Lists the folder again, keeping the view, when its pictures on disk are
    // no longer those of the grid (another program added, moved or deleted
    // some). False when that cannot be told yet: the names are still being
    // read.
    bool RefreshFromDisk();

    // Asks for picture files and imports them into destination, then lists it.
    void ImportPictures(const std::string& destination);
    void ImportFiles(const std::vector<std::string>& files, const std::string& destination);
    // Asks for a folder and imports its tree below destinationBase.
    void ImportFolder(const std::string& destinationBase, const Refresh& refresh);
    // Imports what a file manager dropped: the files into destination, each
    // folder's tree below it, as the two imports do; then refresh.
    void ImportDropped(const DroppedFiles& dropped, const std::string& destination, const Refresh& refresh);
    // The folder the grid lists: empty before the first listing.
    const std::string& ListedFolder() const { return listedFolder_; }
    // Asks for a target folder and exports the selection there.
    void ExportSelection();
    // Asks first. Once the refresh has listed the folder again, the picture
    // after the deleted ones is selected (the one before them after the last).
    void DeleteSelection(const Refresh& refresh);
    void MoveSelection(const std::string& targetFolder, const Refresh& refresh);
    // Shows the current item's picture in the viewer; nothing without one.
    // Once it closes, the picture last shown is selected and scrolled to.
    void ViewCurrent();
    // Selects only the item of thumbnailPath, made current and scrolled to,
    // now or once the listing under way has its names in (SelectionMade).
    void SelectWhenListed(const std::string& thumbnailPath);

    // Files and folders dropped on the grid from outside the program are
    // imported into the folder it lists, then listed.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A listing has emptied the grid, and again once its items are in.
    void Listed();
    // Folders dropped on the grid became vault folders below folder, which
    // the grid lists: the tree should show them.
    void FoldersImported(const std::string& folder);
    // A short word on how an operation ended, for the status line:
    // "Exported 40 pictures", "Cancelled: 12 of 40 pictures imported".
    void Notice(const QString& text);
    // SelectWhenListed has selected (or found nothing to select).
    void SelectionMade();
    // Ctrl+L in the viewer: it has closed, and the vault should be locked.
    void LockRequested();

private:
    using Work = std::function<qm::OperationResult(qm::Vault& vault, const qm::VaultKey& key,
                                                   const qm::ProgressFn& progress)>;
    // Returns false when the work was refused or cancelled. Work that
    // changes the vault runs under the vault's lock (WriterLock).
    enum class Writes {
        No,
        Yes
    };
    bool Run(const QString& label, const Work& work, const Refresh& refresh = {},
             const NoticeWords& notice = {}, Writes writes = Writes::No);
    void StartDrag();
    // The thumbnail path of the first unselected item after the selection,
    // else before it; empty when there is none.
    std::string NextAfterSelection() const;
    // Deletes the picture the viewer shows, after the question; true once gone.
    bool DeleteShown(ImageViewer& viewer, int index);
    void NamesRead(quint64 generation, NewGridItems& items);
    void EntriesLoaded(quint64 generation, const std::vector<LoadedEntry>& entries);
    void ListingFinished(quint64 generation, const QString& firstError);
    void LargeThumbnailMade(const std::string& recordPath);

    ThumbnailGrid& grid_;
    qm::VaultSession& session_;
    Prompts& prompts_;
    QWidget* window_;
    std::unique_ptr<ThumbnailLoader> loader_;
    std::unique_ptr<LargeThumbnailMaker> largeMaker_;
    std::string listedFolder_;
    SortOrder sortOrder_ = SortOrder::Imported;
};

}  // namespace qm::app
