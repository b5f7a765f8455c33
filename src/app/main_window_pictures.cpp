// The main window's pictures: the listing, import, viewing, export, deletion
// and moving by drag and drop. The disk side of each is the vault's; the
// long ones run as a LongOperation, so the window repaints meanwhile.
#include "error_box.h"
#include "imgviewer.h"
#include "import_filter.h"
#include "long_operation.h"
#include "main_window.h"
#include "platform/secure_memory.h"
#include "prompts.h"
#include "thumbnail_grid.h"
#include "thumbnail_loader.h"
#include "wait_cursor.h"

#include "imaging/picture.h"
#include "platform/paths.h"
#include "vault/catalogue.h"
#include "vault/image_files.h"
#include "vault/import.h"
#include "vault/picture_ops.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QScreen>
#include <QTreeWidget>

#include <exception>

namespace qm::app {
namespace {

// How far, in pixels, the pointer must move with the left button held before the grid begins a
// drag.
constexpr int kDragThreshold = 10;
// The drag carries only the selected count in this format. At the drop, the pictures are read
// again from the grid's selection.
const QString kPictureDragFormat = QStringLiteral("application/x-quillmoor-pictures");

std::vector<std::string> ToStrings(const QStringList& list) {
    std::vector<std::string> strings;
    strings.reserve(list.size());
    for (const QString& item : list) strings.push_back(item.toStdString());
    return strings;
}

// The pixels a viewer can show at most: the work area of the primary display.
QSize WorkAreaPixels() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    // availableGeometry is measured in device-independent pixels, and the ratio converts it to
    // physical ones: 1920×1040 at ratio 1.5 gives 2880×1560. With no screen the size is empty.
    return screen->availableGeometry().size() * screen->devicePixelRatio();
}

}  // namespace

// ---- Listing

void TForm1::ListImages(const std::string& folder) {
    WaitCursor hourglass;
    // The loader is stopped before the grid is cleared, so rows from the earlier listing are not
    // filled into the new one. ThumbnailLoaded also drops any entry whose generation is stale.
    loader_->Stop();
    iegrid->Clear();
    iegrid->viewport()->unsetCursor();
    // Names first, which decrypts nothing; the headers and thumbnails follow.
    std::vector<std::string> names = qm::PairedThumbnailNames(folder);
    if (names.empty()) {
        UpdateGui();
        return;
    }
    std::vector<qm::ItemTag> tags;
    tags.reserve(names.size());
    // Each row starts with only its full path as the tag; the texts and thumbnail arrive later
    // with the loaded entry.
    for (const std::string& name : names) tags.push_back({qm::platform::JoinPath(folder, name), {}});
    iegrid->AppendItems(tags);
    FormResize();
    if (!session_->Unlocked()) return;  // nothing can be read without the key
    // The loader gets the grid's current generation, so every entry it reports can be matched
    // against the listing it belongs to.
    loader_->Start(session_->Key(), folder, std::move(names), iegrid->Generation());
    // The loader's focus is set to the first visible row.
    loader_->SetFocus(iegrid->VisibleRange().first);
    // The busy cursor stays until ListingFinished for this same generation clears it.
    iegrid->viewport()->setCursor(Qt::BusyCursor);
    UpdateGui();
}

bool TForm1::ListingComplete() const {
    return !loader_->Busy();
}

void TForm1::ThumbnailLoaded(quint64 generation, const LoadedEntry& entry) {
    // An entry from a listing that has since been replaced carries an older generation and is
    // ignored.
    if (generation != iegrid->Generation()) return;
    iegrid->SetItem(entry.index, entry.topText, entry.bottomText, entry.tag, entry.picture);
}

void TForm1::ListingFinished(quint64 generation, const QString& firstError) {
    if (generation != iegrid->Generation()) return;
    iegrid->viewport()->unsetCursor();
    // An entry that could not be read stays in the grid without texts, so
    // it can still be deleted; the rest are listed.
    if (!firstError.isEmpty()) ShowErrorBox(prompts_, this, firstError.toStdString());
}

void TForm1::iegridClick() {
    UpdateGui();
}

void TForm1::iegridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
    // The right and middle buttons both open the grid menu, whose delete and export items are
    // enabled only while something is selected.
    if (button != Qt::RightButton && button != Qt::MiddleButton) return;
    const bool anySelected = iegrid->SelectedCount() > 0;
    for (QAction* item :
         {DeleteSelectedImages1, Deleteselectedimages2, Exportselectedimages1, Exportselectedimages2}) {
        item->setEnabled(anySelected);
    }
    gridpopup->popup(iegrid->viewport()->mapToGlobal(pos));
}

std::vector<qm::ItemTag> TForm1::SelectedTags() const {
    std::vector<qm::ItemTag> tags;
    tags.reserve(iegrid->SelectedCount());
    for (int index : iegrid->SelectedIndices()) tags.push_back(iegrid->Tag(index));
    return tags;
}

bool TForm1::RunPictureOperation(const QString& label, const PictureWork& work,
                                 const std::function<void()>& refresh) {
    // Without a key (the password could not be stored) nothing is encrypted
    // under an empty one, nor decrypted into garbage.
    if (!session_->Unlocked() || !session_->IsOpen()) {
        prompts_.ShowError(this, kErrorTitle, kVaultLockedMessage);
        return false;
    }
    // The work's exception is caught so that refresh runs first, and it is rethrown afterwards;
    // ShowProblems is reached only when no exception was thrown. If the work never assigned
    // result, result keeps its defaults and no box appears.
    bool completed = false;
    qm::OperationResult result;
    std::exception_ptr error;
    try {
        completed = LongOperation(this, label).Run([&](const qm::ProgressFn& progress) {
            result = work(session_->vault(), session_->Key(), progress);
        });
    } catch (...) {
        error = std::current_exception();
    }
    if (refresh) refresh();
    if (error) std::rethrow_exception(error);
    ShowProblems(label, result);
    // Returns the LongOperation's completion flag, which the viewer uses to decide whether to show
    // the picture.
    return completed;
}

void TForm1::ShowProblems(const QString& what, const qm::OperationResult& result) {
    if (result.failures.empty() && result.warnings.empty()) return;
    // One box for the whole operation, however many pictures it concerns.
    constexpr std::size_t kShown = 20;
    QString text;
    if (!result.failures.empty()) {
        // The heading appears only when there are failures, e.g. "Deleting pictures: 3 of 40 could
        // not be done:".
        text += QStringLiteral("%1: %2 of %3 could not be done:\n")
                    .arg(what)
                    .arg(result.failures.size())
                    .arg(result.total);
    }
    std::size_t shown = 0;
    for (const auto* list : {&result.failures, &result.warnings}) {
        for (const qm::Problem& problem : *list) {
            // At most kShown lines are listed across both lists, failures first. With 25 failures
            // and 2 warnings, 20 failures are listed, no warnings, and the tail reads "... and 7
            // more".
            if (shown++ >= kShown) break;
            text += QStringLiteral("\n%1: %2")
                        .arg(QString::fromStdString(problem.path), QString::fromStdString(problem.reason));
        }
    }
    const std::size_t all = result.failures.size() + result.warnings.size();
    if (all > kShown) text += QStringLiteral("\n... and %1 more").arg(all - kShown);
    // trimmed drops the leading newline that the first problem line has when there is no heading.
    prompts_.ShowError(this, kErrorTitle, text.trimmed());
}

// ---- Import

void TForm1::ImportImagesClick() {
    const QStringList files =
        prompts_.ChooseFiles(this, QStringLiteral("Select the images to import..."), ImportFilter());
    if (files.isEmpty()) return;
    WaitCursor hourglass;
    ImportImages(ToStrings(files));
    UpdateGui();
}

void TForm1::ImportImages(const std::vector<std::string>& files) {
    // CurrentDir stays: the grid shows the selected node's folder.
    const std::string destination = GetSaveNodePath();
    RunPictureOperation(
        QStringLiteral("Importing pictures"),
        [&](qm::Vault& vault, const qm::VaultKey& key, const qm::ProgressFn& progress) {
            return qm::ImportImages(vault, key, files, destination, progress);
        },
        [&] { ListImages(destination); });
}

void TForm1::ImportFolderClick() {
    const QString chosen =
        prompts_.ChooseFolder(this, QStringLiteral("Select folder with images to import..."));
    if (chosen.isEmpty()) return;
    WaitCursor hourglass;
    const std::string source = chosen.toStdString();
    const std::string base = GetSaveNodePath();
    // The tree is rebuilt so that new vault folders appear; the root is
    // selected and listed.
    RunPictureOperation(
        QStringLiteral("Importing pictures"),
        [&](qm::Vault& vault, const qm::VaultKey& key, const qm::ProgressFn& progress) {
            return qm::ImportFolder(vault, key, source, base, progress);
        },
        [&] { FillFolders(); });
    UpdateGui();
}

// ---- Viewing

void TForm1::iegridDblClick() {
    const int current = iegrid->CurrentIndex();
    if (current < 0) return;
    const qm::ItemTag tag = iegrid->Tag(current);
    // The decode is bounded by the work area in physical pixels.
    const QSize bound = WorkAreaPixels();
    qm::imaging::DecodedPicture picture;
    // Decrypted and decoded in memory; nothing of it reaches the disk.
    const bool opened = RunPictureOperation(
        QStringLiteral("Opening the picture"),
        [&](qm::Vault&, const qm::VaultKey& key, const qm::ProgressFn& progress) -> qm::OperationResult {
            // The work runs in two progress steps. A false from progress ends it early with an
            // empty result, and the decrypted bytes are wiped on that path too.
            if (!progress(0, 2)) return {};
            std::vector<std::uint8_t> bytes = qm::ReadPicture(key, tag);
            if (!progress(1, 2)) {
                platform::SecureWipe(bytes);
                return {};
            }
            // imaging::Initialize is called before every decode.
            qm::imaging::Initialize();
            picture = qm::imaging::DecodePicture(bytes.data(), bytes.size(), tag.ExportName(),
                                                 static_cast<std::uint32_t>(bound.width()),
                                                 static_cast<std::uint32_t>(bound.height()));
            platform::SecureWipe(bytes);
            progress(2, 2);
            return {};
        });
    // The viewer opens only when LongOperation reports completion; after a cancel, picture is left
    // as it was constructed.
    if (!opened) return;
    ShowImage(picture);
}

void TForm1::ShowImage(const qm::imaging::DecodedPicture& picture) {
    Timgviewerfrm viewer(this);
    viewer.Forminit(picture);
    viewer.exec();
}

// ---- Export and deletion

void TForm1::ExportSelectedClick() {
    const QString target =
        prompts_.ChooseFolder(this, QStringLiteral("Select target folder to extract the images to..."));
    if (target.isEmpty()) return;
    const std::string folder = target.toStdString();
    std::vector<qm::ItemTag> tags = SelectedTags();
    // The tags are copied before the long operation, so the grid's selection cannot change under
    // the export.
    RunPictureOperation(QStringLiteral("Exporting pictures"),
                        [&](qm::Vault&, const qm::VaultKey& key, const qm::ProgressFn& progress) {
                            return qm::ExportImages(key, tags, folder, progress);
                        });
}

void TForm1::DeleteSelectedImagesClick() {
    const int count = iegrid->SelectedCount();
    // The wording stays plural for one picture.
    if (!prompts_.AskYesNo(this, kConfirmTitle,
                           QStringLiteral("Are you sure you want to delete the %1 images?").arg(count))) {
        return;
    }
    WaitCursor hourglass;
    // The tags are read only after the confirmation, so a cancel does no work.
    const std::vector<qm::ItemTag> tags = SelectedTags();
    RunPictureOperation(
        QStringLiteral("Deleting pictures"),
        [&](qm::Vault& vault, const qm::VaultKey&, const qm::ProgressFn& progress) {
            return qm::DeleteImages(vault, tags, progress);
        },
        [&] {
            // The folder is listed again, which drops the deleted rows and restarts thumbnail
            // loading.
            ListImages(CurrentDir);
            UpdateGui();
        });
}

// ---- Moving by drag and drop

void TForm1::iegridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, const QPoint&) {
    // BeginDrag is asked on every move while the left button is held; kDragThreshold is passed to
    // the grid with each call.
    if (buttons & Qt::LeftButton) iegrid->BeginDrag(kDragThreshold);
}

void TForm1::StartPictureDrag() {
    if (iegrid->SelectedCount() == 0) return;
    auto* drag = new QDrag(iegrid);
    auto* mimeData = new QMimeData;
    mimeData->setData(kPictureDragFormat, QByteArray::number(iegrid->SelectedCount()));
    drag->setMimeData(mimeData);
    // The drag image is the first selected thumbnail, scaled to fit 64×64 with its aspect kept. A
    // row whose thumbnail has not loaded yet gives a null image, and then the drag has no picture.
    const QImage picture = iegrid->Picture(iegrid->SelectedIndex(0));
    if (!picture.isNull()) {
        drag->setPixmap(
            QPixmap::fromImage(picture.scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    drag->exec(Qt::MoveAction);
}

void TForm1::iegridDragOver(const QObject*, const QPoint&, bool& accept) {
    accept = false;  // nothing is dropped on the grid
}

void TForm1::tvDragOver(const QObject* source, const QPoint&, bool& accept) {
    // Only drags that come from the grid are accepted on the tree, which matches the source check
    // in tvDragDrop.
    accept = source == iegrid;
}

void TForm1::tvDragDrop(const QObject* source, const QPoint& pos) {
    if (source != iegrid) return;
    const QTreeWidgetItem* node = tv->itemAt(pos);
    if (node == nullptr) return;  // below the last row
    // The drop node's disk path is the target folder, whichever node is currently selected.
    const std::string target = DiskPathOf(node);
    const std::vector<qm::ItemTag> tags = SelectedTags();
    // The drag has not changed the tree's selection: that folder is listed again.
    const std::string selected = GetNodePath();
    RunPictureOperation(
        QStringLiteral("Moving pictures"),
        [&](qm::Vault& vault, const qm::VaultKey&, const qm::ProgressFn& progress) {
            return qm::MoveImages(vault, tags, target, progress);
        },
        [&] {
            // FillFolders resets the selection to the root, so the node that was selected before
            // the drop is selected again, and CurrentDir and the listing follow it.
            FillFolders();
            SelectNodeByPath(selected);
            CurrentDir = GetSaveNodePath();
            ListImages(CurrentDir);
            UpdateGui();
        });
}

}  // namespace qm::app
