#pragma once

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
class ThumbnailGrid;
class ThumbnailLoader;
struct LoadedEntry;

// The picture side of the main window: the grid's listing and what can be
// done to the pictures it shows.
//
// ListFolder shows a folder's pictures by name at once and fills in their
// texts and thumbnails from a worker thread, the ones in view first. The
// operations (import, export, deletion, moving, viewing) ask the user what
// they need through Prompts, run their work as a LongOperation and then
// call the refresh they are given, also when the work failed or was
// cancelled, so that the tree and the grid show what was done; then an
// error of the work reaches the caller, and what it could not do is listed
// in one error box. While the session holds no key they refuse, saying the
// vault is locked, and run nothing.
class PictureGridController : public QObject {
    Q_OBJECT
public:
    using Refresh = std::function<void()>;

    // window: the parent of the boxes and dialogs, not of the controller.
    PictureGridController(ThumbnailGrid& grid, qm::VaultSession& session, Prompts& prompts, QWidget* window);
    ~PictureGridController() override;

    // Replaces the grid's items with the pictures of folder (a disk path).
    void ListFolder(const std::string& folder);
    // True once every listed entry has been read.
    bool ListingComplete() const;
    // Empties the grid and drops the listing under way, with every decrypted
    // thumbnail (the vault is being locked).
    void Clear();
    // The column count for the grid's width and thumbnail size.
    void FitColumns();
    void SetThumbSize(int pixels);

    // The item tags of the selected pictures, in the order of selection.
    std::vector<qm::ItemTag> SelectedTags() const;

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
    // Asks first.
    void DeleteSelection(const Refresh& refresh);
    void MoveSelection(const std::string& targetFolder, const Refresh& refresh);
    // Shows the current item's picture in the viewer; nothing without one.
    void ViewCurrent();

    // Files and folders dropped on the grid from outside the program are
    // imported into the folder it lists, then listed.
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A listing has replaced the grid's items.
    void Listed();
    // Folders dropped on the grid became vault folders below folder, which
    // the grid lists: the tree should show them.
    void FoldersImported(const std::string& folder);

private:
    using Work = std::function<qm::OperationResult(qm::Vault& vault, const qm::VaultKey& key,
                                                   const qm::ProgressFn& progress)>;
    // Returns false when the work was refused or cancelled.
    bool Run(const QString& label, const Work& work, const Refresh& refresh = {});
    void StartDrag();
    void ThumbnailLoaded(quint64 generation, const LoadedEntry& entry);
    void ListingFinished(quint64 generation, const QString& firstError);
    void Guarded(const std::function<void()>& action);

    ThumbnailGrid& grid_;
    qm::VaultSession& session_;
    Prompts& prompts_;
    QWidget* window_;
    std::unique_ptr<ThumbnailLoader> loader_;
    std::string listedFolder_;
};

}  // namespace qm::app
