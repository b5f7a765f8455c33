/*
 * Drives the thumbnail grid for one listed folder and runs vault operations on its pictures.
 * Listing hands the folder to a ThumbnailLoader, whose signals carry the grid's generation; those
 * from another generation are dropped. A LargeThumbnailMaker works beside it and is paused during
 * a listing or an operation. Import, export, move, delete and the viewer's first read all go
 * through Run, which checks the key, takes a writer lock when asked, shows progress and builds the
 * notice. Listed is emitted at each grid change, and code waiting for names hooks onto it once.
 */
#include "picture_grid_controller.h"

#include "dropped_files.h"
#include "error_box.h"
#include "image_viewer.h"
#include "import_filter.h"
#include "large_thumbnail_maker.h"
#include "long_operation.h"
#include "prompts.h"
#include "thumbnail_grid.h"
#include "thumbnail_loader.h"
#include "viewer_pictures.h"
#include "wait_cursor.h"
#include "writer_lock.h"

#include "imaging/picture.h"
#include "platform/paths.h"
#include "platform/secure_memory.h"
#include "vault/catalogue.h"
#include "vault/image_files.h"
#include "vault/import.h"
#include "vault/operation_summary.h"
#include "vault/picture_ops.h"
#include "vault/recovery.h"
#include "vault/vault_session.h"

#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QScreen>
#include <QScrollBar>

#include <exception>
#include <map>
#include <memory>
#include <optional>

namespace qm::app {
namespace {

constexpr int kDragThreshold = 10;
// Format of drags started here. Its data is only the selected count as text: three pictures give
// the bytes "3".
const QString kPictureDragFormat = QStringLiteral("application/x-quillmoor-pictures");

// toStdString yields UTF-8, and the order of the list is kept.
std::vector<std::string> ToStrings(const QStringList& list) {
    std::vector<std::string> strings;
    strings.reserve(list.size());
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

}  // namespace

PictureGridController::PictureGridController(ThumbnailGrid& grid, qm::VaultSession& session, Prompts& prompts,
                                             QWidget* window)
    : GuardedHandlers(prompts, window),
      grid_(grid),
      session_(session),
      prompts_(prompts),
      window_(window),
      loader_(std::make_unique<ThumbnailLoader>()),
      largeMaker_(std::make_unique<LargeThumbnailMaker>()) {
    // The thumbnails in view are read first, and those near it kept.
    connect(&grid_, &ThumbnailGrid::ViewChanged, this, [this] {
        // Each view change gives the loader the fit area and pixel ratio along with the visible
        // and kept ranges.
        loader_->SetFitArea(grid_.FitArea(), grid_.devicePixelRatioF());
        loader_->SetView(grid_.VisibleRange(), grid_.KeptRange());
    });
    connect(loader_.get(), &ThumbnailLoader::NamesRead, this, &PictureGridController::NamesRead);
    connect(loader_.get(), &ThumbnailLoader::Loaded, this, &PictureGridController::EntriesLoaded);
    connect(loader_.get(), &ThumbnailLoader::LargeThumbnailsMissing, largeMaker_.get(),
            &LargeThumbnailMaker::Request);
    connect(largeMaker_.get(), &LargeThumbnailMaker::Made, this, &PictureGridController::LargeThumbnailMade);
    connect(loader_.get(), &ThumbnailLoader::Finished, this,
            [this](quint64 generation, const QString& error) {
                // Like the other user-facing handlers here, the finish runs under Guarded.
                Guarded([&] { ListingFinished(generation, error); });
            });
    connect(&grid_, &ThumbnailGrid::DoubleClicked, this, [this] { Guarded([this] { ViewCurrent(); }); });
    // A drag of the selected thumbnails starts once the pointer has moved 10
    // pixels with the left button down.
    connect(&grid_, &ThumbnailGrid::MouseMoved, this, [this](Qt::MouseButtons buttons) {
        if (buttons & Qt::LeftButton) grid_.BeginDrag(kDragThreshold);
    });
    connect(&grid_, &ThumbnailGrid::DragStarted, this, [this] { Guarded([this] { StartDrag(); }); });
    // Drops from a file manager land on the grid's viewport.
    grid_.viewport()->setAcceptDrops(true);
    // Drag and drop events on the viewport then reach eventFilter.
    grid_.viewport()->installEventFilter(this);
}

PictureGridController::~PictureGridController() = default;

// ---- Listing

void PictureGridController::ListFolder(const std::string& folder) {
    // listedFolder_ is set first, so sorting, drops, SaveView and RefreshFromDisk see the new
    // folder while it still loads.
    listedFolder_ = folder;
    loader_->Stop();
    grid_.Clear();
    // Even the names take a while in a large folder: they are read on the
    // loader's thread too, then the headers and thumbnails. Nothing but the
    // names can be read without the key.
    grid_.viewport()->setCursor(Qt::BusyCursor);
    // The loader takes the grid's current generation. Without the key it gets null and reads only
    // the names.
    loader_->Start(session_.Unlocked() ? session_.SharedKey() : nullptr, session_.DataDir(), folder,
                   grid_.Generation(), sortOrder_);
    if (session_.Unlocked())
        largeMaker_->Start(session_.SharedKey(), session_.DataDir());
    else
        largeMaker_->Stop();
    // The listing comes first.
    largeMaker_->SetPaused(LargeThumbnailMaker::Pause::Listing, true);
    emit Listed();
}

void PictureGridController::LargeThumbnailMade(const std::string& recordPath) {
    // When large thumbnails are not wanted at the current fit area, a made one changes nothing on
    // screen.
    if (!WantsLargeThumbnails(grid_.FitArea())) return;
    const std::string thumbnailPath = qm::ReplaceExtension(recordPath, qm::kThumbnailExt);
    const auto [first, last] = grid_.KeptRange();
    // Only kept items are read again, and the range is clamped to the grid: a kept range of 5..40
    // in a 30-item grid scans 5..29.
    for (int index = std::max(0, first); index <= std::min(last, grid_.Count() - 1); ++index) {
        if (grid_.Tag(index).thumbnailPath == thumbnailPath) loader_->ReadPictureAgain(index);
    }
}

bool PictureGridController::NamesListed() const {
    return loader_->NamesKnown();
}

bool PictureGridController::ListingComplete() const {
    return !loader_->Busy();
}

void PictureGridController::Clear() {
    loader_->Stop();
    largeMaker_->Stop();
    largeMaker_->SetPaused(LargeThumbnailMaker::Pause::Listing, false);
    grid_.Clear();
    grid_.viewport()->unsetCursor();
    emit Listed();
}

void PictureGridController::NamesRead(quint64 generation, NewGridItems& items) {
    // A batch from an earlier listing is dropped, so a stale folder never lands in the current
    // grid.
    if (generation != grid_.Generation()) return;
    // The emptiness is checked before items is moved into the grid.
    const bool any = !items.Empty();
    grid_.AppendItems(std::move(items));
    // The columns are counted anew once there is something to lay out.
    if (any) FitColumns();
    emit Listed();
}

void PictureGridController::EntriesLoaded(quint64 generation, const std::vector<LoadedEntry>& entries) {
    if (generation != grid_.Generation()) return;
    for (const LoadedEntry& entry : entries) {
        // An entry can carry a header, a picture or both, each applied on its own.
        if (entry.withHeader)
            grid_.SetDetails(entry.index, entry.topText, entry.bottomText, entry.tag, entry.byteSize);
        if (entry.withPicture) grid_.SetPicture(entry.index, entry.picture, entry.fitted);
    }
}

void PictureGridController::ListingFinished(quint64 generation, const QString& firstError) {
    if (generation != grid_.Generation()) return;
    // The first error alone is shown; the listing itself still counts as finished.
    largeMaker_->SetPaused(LargeThumbnailMaker::Pause::Listing, false);
    grid_.viewport()->unsetCursor();
    // An entry that could not be read stays in the grid without texts, so
    // it can still be deleted; the rest are listed.
    if (!firstError.isEmpty()) ShowErrorBox(prompts_, window_, firstError.toStdString());
}

void PictureGridController::FitColumns() {
    const int gap = grid_.HorizBorder();
    // C++ division truncates toward zero, as the column count wants.
    grid_.SetGridWidth((grid_.ClientWidth() - gap) / (grid_.ThumbWidth() + gap));
}

void PictureGridController::SetThumbSize(int pixels) {
    grid_.SetThumbSize(pixels, pixels);
    FitColumns();
}

void PictureGridController::SetSortOrder(SortOrder order) {
    // Choosing the same order does nothing; a new order relists the folder so that the loader
    // sorts anew.
    if (order == sortOrder_) return;
    sortOrder_ = order;
    if (!listedFolder_.empty()) ListFolder(listedFolder_);
}

std::vector<qm::ItemTag> PictureGridController::SelectedTags() const {
    std::vector<qm::ItemTag> tags;
    tags.reserve(grid_.SelectedCount());
    for (int index : grid_.SelectedIndices()) tags.push_back(grid_.Tag(index));
    return tags;
}

PictureGridController::View PictureGridController::SaveView() const {
    View view;
    view.folder = listedFolder_;
    // Items are kept by thumbnail path, not by index, so the view survives a relisting that
    // reorders or removes them.
    for (int index : grid_.SelectedIndices()) view.selected.push_back(grid_.Tag(index).thumbnailPath);
    // With no current item, current stays empty and matches nothing on restore.
    if (grid_.CurrentIndex() >= 0) view.current = grid_.Tag(grid_.CurrentIndex()).thumbnailPath;
    view.vertical = grid_.verticalScrollBar()->value();
    view.horizontal = grid_.horizontalScrollBar()->value();
    return view;
}

void PictureGridController::RestoreView(const View& view) {
    // Before the tree was built nothing was listed.
    if (view.folder.empty()) return;
    // Listed comes as the grid empties and again once the names are in: the
    // view is put back then, once.
    auto restore = std::make_shared<QMetaObject::Connection>();
    *restore = connect(this, &PictureGridController::Listed, this, [this, view, restore] {
        if (!NamesListed()) return;
        disconnect(*restore);
        std::map<std::string, int> items;
        // For a duplicate path, emplace keeps the first index.
        for (int index = 0; index < grid_.Count(); ++index)
            items.emplace(grid_.Tag(index).thumbnailPath, index);
        for (const std::string& path : view.selected) {
            if (const auto item = items.find(path); item != items.end())
                grid_.SetSelected(item->second, true);
        }
        if (const auto item = items.find(view.current); item != items.end())
            grid_.SetCurrentIndex(item->second);
        // The scroll values are set after the selection; values beyond the new range are clamped
        // by the scroll bars.
        grid_.verticalScrollBar()->setValue(view.vertical);
        grid_.horizontalScrollBar()->setValue(view.horizontal);
        emit Listed();  // the menus follow the selection put back
    });
    try {
        ListFolder(view.folder);
    } catch (...) {
        // Without this, a later listing would restore this stale view.
        disconnect(*restore);
        throw;
    }
}

bool PictureGridController::RefreshFromDisk() {
    // With nothing listed there is nothing to compare, so the refresh counts as done.
    if (listedFolder_.empty()) return true;
    // False while the names are still loading, so the caller can try again later.
    if (!NamesListed()) return false;
    const std::vector<std::string> onDisk = qm::ListedPictureNames(session_.DataDir(), listedFolder_);
    // Any difference in count, or in the name at any position, relists the folder and keeps the
    // selection and scroll.
    bool same = int(onDisk.size()) == grid_.Count();
    for (int index = 0; same && index < grid_.Count(); ++index)
        same = qm::platform::NameOf(grid_.Tag(index).thumbnailPath) == onDisk[std::size_t(index)];
    if (!same) RestoreView(SaveView());
    return true;
}

// ---- Running an operation

namespace {}  // namespace

bool PictureGridController::Run(const QString& label, const Work& work, const Refresh& refresh,
                                const NoticeWords& notice, Writes writes) {
    // Without a key (the password could not be given or stored) nothing is
    // encrypted under an empty one, nor decrypted into garbage.
    if (!session_.Unlocked() || !session_.IsOpen()) {
        prompts_.ShowError(window_, ErrorTitle(), VaultLockedMessage());
        return false;
    }
    bool completed = false;
    qm::OperationResult result;
    std::exception_ptr error;
    // The work holds a share of the key for as long as it runs.
    const std::shared_ptr<const qm::VaultKey> key = session_.SharedKey();
    largeMaker_->SetPaused(LargeThumbnailMaker::Pause::Operation, true);
    try {
        std::optional<WriterLock> lock;
        // The lock is optional, so only Writes::Yes takes it, and it is released at the end of the
        // try block, before refresh runs.
        if (writes == Writes::Yes) lock.emplace(session_);
        completed = LongOperation(window_, label).Run([&](const qm::ProgressFn& progress) {
            result = work(session_.vault(), *key, progress);
        });
    } catch (...) {
        // The error is held until the maker is unpaused and refresh has run; only then is it
        // rethrown.
        error = std::current_exception();
    }
    largeMaker_->SetPaused(LargeThumbnailMaker::Pause::Operation, false);
    if (refresh) refresh();
    if (error) std::rethrow_exception(error);
    // A false result from LongOperation and the work's own cancelled flag both count as a cancel.
    const bool cancelled = !completed || result.cancelled;
    // A null pastTense means no notice at all. Without always, as for deletion, a notice appears
    // only on a cancel.
    if (notice.pastTense != nullptr && (cancelled || notice.always)) {
        QString text;
        // For example, a cancel with total 0 gives "Cancelled: no pictures imported"; done 2 of
        // total 5 fills %1 with 2 and %n with 5.
        if (cancelled && result.total == 0) {
            text = tr("Cancelled: no pictures %1").arg(tr(notice.pastTense));
        } else if (cancelled) {
            text = tr("Cancelled: %1 of %n picture(s) %2", nullptr, int(result.total))
                       .arg(result.done)
                       .arg(tr(notice.pastTense));
        } else {
            // The vault's own summary, in English until it tells its counts apart.
            text = QString::fromStdString(qm::DoneSummary(result, notice.pastTense));
        }
        // after is appended as given, such as the move's " to " plus the folder name.
        emit Notice(text + notice.after);
    }
    // Problems are shown after a cancel as well.
    ShowProblems(prompts_, window_, label, result);
    // The result is completed, not the absence of a cancel, so a work that set its own cancelled
    // flag can still return true.
    return completed;
}

// ---- Import

void PictureGridController::ImportPictures(const std::string& destination) {
    const QStringList files =
        prompts_.ChooseFiles(window_, tr("Select the images to import..."), ImportFilter());
    // An empty choice means the file dialog was cancelled.
    if (files.isEmpty()) return;
    WaitCursor hourglass;
    ImportFiles(ToStrings(files), destination);
}

void PictureGridController::ImportFiles(const std::vector<std::string>& files,
                                        const std::string& destination) {
    Run(
        tr("Importing pictures"),
        [&](qm::Vault& vault, const qm::VaultKey& key, const qm::ProgressFn& progress) {
            // The work's lambda captures the vector by reference; this is sound because Run calls
            // it before this function returns.
            return qm::ImportImages(vault, key, files, destination, progress);
        },
        [&] { ListFolder(destination); }, {QT_TR_NOOP("imported"), true}, Writes::Yes);
}

void PictureGridController::ImportFolder(const std::string& destinationBase, const Refresh& refresh) {
    const QString chosen = prompts_.ChooseFolder(window_, tr("Select folder with images to import..."));
    if (chosen.isEmpty()) return;
    WaitCursor hourglass;
    const std::string source = chosen.toStdString();
    Run(
        tr("Importing pictures"),
        [&](qm::Vault& vault, const qm::VaultKey& key, const qm::ProgressFn& progress) {
            return qm::ImportFolder(vault, key, source, destinationBase, progress);
        },
        refresh, {QT_TR_NOOP("imported"), true}, Writes::Yes);
}

void PictureGridController::ImportDropped(const DroppedFiles& dropped, const std::string& destination,
                                          const Refresh& refresh) {
    if (dropped.empty()) return;
    WaitCursor hourglass;
    Run(
        tr("Importing pictures"),
        [&](qm::Vault& vault, const qm::VaultKey& key, const qm::ProgressFn& progress) {
            qm::OperationResult all;
            // Counts are summed, cancelled is ORed, and failures and warnings are concatenated in
            // order.
            auto add = [&all](const qm::OperationResult& part) {
                all.done += part.done;
                all.total += part.total;
                all.skipped += part.skipped;
                all.duplicates += part.duplicates;
                all.notPictures += part.notPictures;
                all.cancelled = all.cancelled || part.cancelled;
                all.failures.insert(all.failures.end(), part.failures.begin(), part.failures.end());
                all.warnings.insert(all.warnings.end(), part.warnings.begin(), part.warnings.end());
            };
            if (!dropped.files.empty())
                add(qm::ImportImages(vault, key, dropped.files, destination, progress));
            for (const std::string& folder : dropped.folders) {
                // Once any part has been cancelled, no further dropped folder is imported.
                if (all.cancelled) break;
                add(qm::ImportFolder(vault, key, folder, destination, progress));
            }
            return all;
        },
        refresh, {QT_TR_NOOP("imported"), true}, Writes::Yes);
}

bool PictureGridController::eventFilter(QObject* watched, QEvent* event) {
    if (watched != grid_.viewport()) return QObject::eventFilter(watched, event);
    switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDropEvent*>(event);
            // Pictures dragged inside the program are moved on the tree only.
            if (drag->source() == nullptr && !DroppedFrom(drag->mimeData()).empty()) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            // The event counts as handled either way, so only this filter decides acceptance.
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // Drops from inside the program are consumed without importing.
            if (drop->source() != nullptr) return true;
            const DroppedFiles dropped = DroppedFrom(drop->mimeData());
            // With no folder listed there is no destination, so the drop is ignored.
            if (dropped.empty() || listedFolder_.empty()) return true;
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            // Imported once the drop has ended, outside the drag's own event loop.
            const std::string destination = listedFolder_;
            QMetaObject::invokeMethod(
                this,
                [this, dropped, destination] {
                    Guarded([&] { ImportDropped(dropped, destination, [&] { ListFolder(destination); }); });
                    // Emitted whenever folders were part of the drop.
                    if (!dropped.folders.empty()) emit FoldersImported(destination);
                    emit Listed();
                },
                Qt::QueuedConnection);
            return true;
        }
        default: return QObject::eventFilter(watched, event);
    }
}

// ---- Export, deletion, moving

void PictureGridController::ExportSelection() {
    const QString target =
        prompts_.ChooseFolder(window_, tr("Select target folder to extract the images to..."));
    if (target.isEmpty()) return;
    const std::string folder = target.toStdString();
    const std::vector<qm::ItemTag> tags = SelectedTags();
    Run(tr("Exporting pictures"),
        [&](qm::Vault&, const qm::VaultKey& key, const qm::ProgressFn& progress) {
            // Export has no refresh and the default Writes, and it does not touch the vault
            // object.
            return qm::ExportImages(key, tags, folder, progress);
        },
        {}, {QT_TR_NOOP("exported"), true});
}

void PictureGridController::DeleteSelection(const Refresh& refresh) {
    // The wording stays plural for one picture.
    if (!prompts_.AskYesNo(window_, ConfirmTitle(),
                           tr("Are you sure you want to delete the %1 images?").arg(grid_.SelectedCount()))) {
        return;
    }
    WaitCursor hourglass;
    const std::vector<qm::ItemTag> tags = SelectedTags();
    // The neighbour is found before the deletion, while the selection still shows what goes.
    const std::string next = NextAfterSelection();
    Run(
        tr("Deleting pictures"),
        [&](qm::Vault& vault, const qm::VaultKey&, const qm::ProgressFn& progress) {
            return qm::DeleteImages(vault, tags, progress);
        },
        refresh, {QT_TR_NOOP("deleted")}, Writes::Yes);
    // So that Delete can be pressed again.
    SelectWhenListed(next);
}

// Searches after the last selected item, then before the first. With {2,3,5} selected among 8, the
// result is 6; with {5,6,7}, it is 4; with all selected, it is empty.
std::string PictureGridController::NextAfterSelection() const {
    if (grid_.SelectedCount() == 0) return {};
    int last = -1;
    int first = grid_.Count();
    for (int index : grid_.SelectedIndices()) {
        last = std::max(last, index);
        first = std::min(first, index);
    }
    for (int index = last + 1; index < grid_.Count(); ++index) {
        if (!grid_.IsSelected(index)) return grid_.Tag(index).thumbnailPath;
    }
    for (int index = first - 1; index >= 0; --index) {
        if (!grid_.IsSelected(index)) return grid_.Tag(index).thumbnailPath;
    }
    return {};
}

void PictureGridController::MoveSelection(const std::string& targetFolder, const Refresh& refresh) {
    const std::vector<qm::ItemTag> tags = SelectedTags();
    Run(
        tr("Moving pictures"),
        [&](qm::Vault& vault, const qm::VaultKey&, const qm::ProgressFn& progress) {
            return qm::MoveImages(vault, tags, targetFolder, progress);
        },
        refresh,
        {QT_TR_NOOP("moved"), true,
         tr(" to %1").arg(QString::fromStdString(qm::platform::NameOf(targetFolder)))},
        Writes::Yes);
}

void PictureGridController::StartDrag() {
    if (grid_.SelectedCount() == 0) return;
    auto* drag = new QDrag(&grid_);
    auto* mimeData = new QMimeData;
    mimeData->setData(kPictureDragFormat, QByteArray::number(grid_.SelectedCount()));
    drag->setMimeData(mimeData);
    // The first picture, with how many go.
    drag->setPixmap(DragPicture(grid_.Picture(grid_.SelectedIndex(0)), grid_.SelectedCount()));
    // exec blocks until the drag ends; a move is the only action offered.
    drag->exec(Qt::MoveAction);
}

// ---- Viewing

void PictureGridController::ViewCurrent() {
    const int current = grid_.CurrentIndex();
    if (current < 0) return;
    std::vector<qm::ItemTag> tags;
    tags.reserve(std::size_t(grid_.Count()));
    // The viewer gets every tag in the folder, so it can browse past the current one.
    for (int i = 0; i < grid_.Count(); ++i) tags.push_back(grid_.Tag(i));
    const QSize bound = ViewerDecodeBound();
    ViewerPicture first;
    // Decrypted and decoded in memory; nothing of it reaches the disk. An
    // error of this first picture is the error box's, and no viewer opens.
    const bool opened =
        Run(tr("Opening the picture"),
            [&](qm::Vault&, const qm::VaultKey& key, const qm::ProgressFn& progress) -> qm::OperationResult {
                // A cancel before the read returns an empty result without decrypting anything.
                if (!progress(0, 1)) return {};
                first = ReadViewerPicture(key, tags[std::size_t(current)], bound);
                progress(1, 1);
                return {};
            });
    // opened is Run's completed flag, so an error or a cancel opens no viewer.
    if (!opened) return;
    // The viewer's reader thread holds a share of the key: a lock that
    // closes the viewer never frees it under a read.
    auto pictures = std::make_unique<ViewerPictures>(
        std::move(tags),
        [key = session_.SharedKey()](const qm::ItemTag& tag, const QSize& wanted) {
            return ReadViewerPicture(*key, tag, wanted);
        },
        bound);
    // The first picture, already decoded, is handed over so that it is not read twice.
    pictures->Put(current, std::move(first));
    bool deleted = false;
    std::string shown;
    bool lockWanted = false;
    {
        ImageViewer viewer(window_);
        // The handler captures by reference; this is valid only because the viewer and these
        // locals live in this block.
        connect(&viewer, &ImageViewer::DeleteRequested, this, [&](int index) {
            Guarded([&] {
                if (DeleteShown(viewer, index)) deleted = true;
            });
        });
        viewer.Browse(std::move(pictures), current);
        viewer.exec();
        // If every shown picture was deleted, Count is 0 and shown stays empty, so nothing is
        // selected.
        if (viewer.Pictures()->Count() > 0)
            shown = viewer.Pictures()->Tag(viewer.CurrentIndex()).thumbnailPath;
        lockWanted = viewer.LockWanted();
        // The viewer goes here, and its reads with it, before any lock.
    }
    // The grid goes to the picture last shown.
    if (deleted) ListFolder(listedFolder_);
    SelectWhenListed(shown);
    if (lockWanted) emit LockRequested();
}

bool PictureGridController::DeleteShown(ImageViewer& viewer, int index) {
    // An index outside the viewer's pictures deletes nothing.
    if (index < 0 || index >= viewer.Pictures()->Count()) return false;
    // The wording stays plural for one picture, as in the grid.
    if (!prompts_.AskYesNo(&viewer, ConfirmTitle(), tr("Are you sure you want to delete the 1 images?")))
        return false;
    const std::vector<qm::ItemTag> tags = {viewer.Pictures()->Tag(index)};
    // Its boxes and progress go over the viewer.
    const QScopedValueRollback<QWidget*> over(window_, &viewer);
    bool gone = false;
    Run(tr("Deleting pictures"),
        [&](qm::Vault& vault, const qm::VaultKey&, const qm::ProgressFn& progress) {
            qm::OperationResult result = qm::DeleteImages(vault, tags, progress);
            // Success means exactly one picture was done.
            gone = result.done == 1;
            return result;
        },
        {}, {QT_TR_NOOP("deleted")});
    if (gone) viewer.Removed(index);
    return gone;
}

void PictureGridController::SelectWhenListed(const std::string& thumbnailPath) {
    if (thumbnailPath.empty()) return;
    // The path is copied into the lambda, since it may run after this call returns.
    const auto select = [this, thumbnailPath] {
        for (int index = 0; index < grid_.Count(); ++index) {
            if (grid_.Tag(index).thumbnailPath != thumbnailPath) continue;
            grid_.DeselectAll();
            grid_.SetSelected(index, true);
            grid_.SetCurrentIndex(index);
            grid_.EnsureVisible(index);
            break;
        }
        // SelectionMade is emitted even when no item matches the path.
        emit SelectionMade();
    };
    // With the names already known, the selection happens at once.
    if (NamesListed()) {
        select();
        return;
    }
    // Listed comes as the grid empties and again once the names are in.
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &PictureGridController::Listed, this, [this, once, select] {
        if (!NamesListed()) return;
        disconnect(*once);
        select();
    });
}

}  // namespace qm::app
