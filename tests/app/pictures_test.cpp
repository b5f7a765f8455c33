// The main window's pictures: import, the listing, the grid's menu,
// viewing, export, deletion, moving by drag and drop, and long operations
// that keep the window painting.
#include "folder_tree_panel.h"
#include "image_view.h"
#include "image_viewer.h"
#include "import_filter.h"
#include "large_thumbnail_maker.h"
#include "long_operation.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_grid.h"

#include "exif_date.h"

#include "imaging/picture.h"
#include "vault/folder_ops.h"
#include "vault/large_thumbnails.h"
#include "vault/layout.h"
#include "vault/vault_session.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QListView>
#include <QLocale>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QTreeWidget>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::BindSocketAt;
using qm::app::test::Decoded;
using qm::app::test::Exists;
using qm::app::test::ImportThroughMenu;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::MakePicture;
using qm::app::test::MakeVaultFolder;
using qm::app::test::Node;
using qm::app::test::ReadFileBytes;
using qm::app::test::ShowAndWait;
using qm::app::test::TempDataDir;
using qm::app::test::TestPrompts;
using qm::app::test::WaitForListing;
using qm::app::test::WhenShown;
using qm::app::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// The stamps of a vault folder's thumbnail and record files, each sorted.
struct Pairs {
    // Stamps of the "*.tmb" files, each name without its four-character extension, in the order
    // the directory listing sorts names. Tests compare this list with records to check that each
    // thumbnail has a record of the same stamp.
    QStringList thumbnails;
    QStringList records;
};
// Builds both lists from one directory read each, hidden files included. chopped(4) drops ".tmb"
// or ".dat", so "12.tmb" becomes "12". A folder that does not exist yields two empty lists, which
// the tests use to check that nothing was written.
Pairs PairsIn(const std::string& folder) {
    Pairs pairs;
    const QDir dir(QString::fromStdString(folder));
    for (const QString& name : dir.entryList({"*.tmb"}, QDir::Files | QDir::Hidden, QDir::Name)) {
        pairs.thumbnails << name.chopped(4);
    }
    for (const QString& name : dir.entryList({"*.dat"}, QDir::Files | QDir::Hidden, QDir::Name)) {
        pairs.records << name.chopped(4);
    }
    return pairs;
}

// A folder beside the data folder, removed with it.
std::string Outside(const TempDataDir& dir, const std::string& name) {
    // Example: for a data folder at /tmp/x/data and the name "source", the result is
    // /tmp/x/source. Source and target files therefore live outside the vault, so PairsIn(root())
    // never counts them.
    return fs::path(dir.path()).parent_path().string() + "/" + name;
}

// Only until the listed folder's names are in the grid: its entries may not
// have been read yet.
void WaitForNames(MainWindow& window) {
    while (!window.Pictures().NamesListed()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// Looks the menu up by object name on each call. A null result would crash the tests that
// dereference it, so the window must have created "gridMenu" by then.
QMenu* GridMenu(MainWindow& window) {
    return window.findChild<QMenu*>(QStringLiteral("gridMenu"));
}

// Captions in grid order, from index 0 to Count() - 1. Sort and import tests compare the whole
// order with one QCOMPARE.
QStringList TopTexts(const ThumbnailGrid& grid) {
    QStringList texts;
    for (int i = 0; i < grid.Count(); ++i) texts << grid.TopText(i);
    return texts;
}

// As the window system delivers one: press, release, double click, release.
void DoubleClick(ThumbnailGrid& grid, int index) {
    // Centre of the cell in viewport coordinates. The events below go to the viewport, not to the
    // grid, so the point must be in that widget's coordinates.
    const QPoint at = grid.ItemRect(index).center();
    // The first click is a press and release. The double-click event that follows is the second
    // press, so the grid sees the same sequence as with a real mouse.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, at);
    // A closing release, so the grid is not left thinking a button is still held.
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, at);
}

// Clicks the tree node as a user would, so the selection change and the listing go through the
// tree's own mouse handling.
void ClickNode(MainWindow& window, const QString& treePath) {
    QTreeWidgetItem* item = Node(window, treePath);
    // A failed QVERIFY2 returns only from this helper. The calling test goes on, and its next
    // check fails against the folder that stayed listed.
    QVERIFY2(item != nullptr, qPrintable(treePath));
    FolderTreePanel& tree = window.Folders();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
}

// Walks the whole tree, including hidden and system entries such as sockets. The result is sorted
// so that two snapshots compare equal whatever order the iterator visits.
QStringList FilesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    // QDirIterator gives no fixed order, so sorting is what makes the before and after comparisons
    // stable.
    files.sort();
    return files;
}

}  // namespace

// QtTest runs each private slot as one test function, and each "_data" slot supplies the rows of
// the function of the same name. initTestCase runs once before all of them and cleanupTestCase
// once after.
class PicturesTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    // Runs once, before any test function, so every window, viewer and picture library in the
    // tests sees the same temporary folder.
    void initTestCase() {
        // A temporary folder of this program's own, so that a file written
        // there while a picture is viewed can be seen. The picture libraries
        // read it at their first use, which comes later.
        tempDir_ = std::make_unique<qm::test::TempDir>("quillmoor-pictures-test");
        // On Unix, QDir::tempPath() follows TMPDIR, so setting it here redirects every later
        // temporary file of the process into this folder.
        qputenv("TMPDIR", QByteArray::fromStdString(tempDir_->Path()));
        // Confirms that the redirection took effect. Otherwise the viewing test's check that
        // nothing decrypted was written would look at the wrong folder.
        QCOMPARE(QDir::tempPath(), QString::fromStdString(tempDir_->Path()));
    }

    // Drops the folder object after the last test function, once no window is using the temporary
    // path any more.
    void cleanupTestCase() { tempDir_.reset(); }

    // Covers the whole import path: a cancelled dialog, three imports, the stored pairs, the
    // grid's captions and sizes, the context menu's enabled state, and the cell sizes.
    void importFillsTheGridWithCaptionsAndCount() {
        // Creates the vault folder "Pets", so that "Images/Pets" exists as a tree node to click.
        MakeVaultFolder(dir().path(), root(), "Pets");
        const std::string source = Outside(dir(), "source");
        // Three formats and three shapes, so each cell's size text and thumbnail width can be told
        // apart.
        const std::vector<std::string> files = {MakePicture(source + "/cat.png", 640, 480),
                                                MakePicture(source + "/dog.jpg", 30, 40),
                                                MakePicture(source + "/bird.bmp", 200, 100)};
        MainWindow& window = StartShown();
        ClickNode(window, "Images/Pets");
        QCOMPARE(window.Folders().ListedFolder(), root() + "/Pets");

        // A cancelled dialog changes nothing.
        Action(&window, "importPicturesAction")->trigger();
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("files"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Select the images to import..."));
        QCOMPARE(TestPrompts().Last().text, ImportFilter());
        // The cancelled dialog left no thumbnail in the folder.
        QVERIFY(PairsIn(root() + "/Pets").thumbnails.isEmpty());

        // Queues the three files as the dialog's answer and triggers the import again.
        ImportThroughMenu(window, files);
        // Three pairs with consecutive stamps, in the dialog's order.
        const Pairs pairs = PairsIn(root() + "/Pets");
        QCOMPARE(pairs.thumbnails, pairs.records);
        QCOMPARE(pairs.thumbnails.size(), 3);
        // Consecutive stamps: if the first is N, the others are N+1 and N+2, assigned in the order
        // the dialog returned the files.
        QCOMPARE(pairs.thumbnails[1].toLongLong(), pairs.thumbnails[0].toLongLong() + 1);
        QCOMPARE(pairs.thumbnails[2].toLongLong(), pairs.thumbnails[0].toLongLong() + 2);

        ThumbnailGrid* grid = &window.Grid();
        QCOMPARE(grid->Count(), 3);
        // Captions are the source files' names, in import order.
        QCOMPARE(TopTexts(*grid), (QStringList{"cat.png", "dog.jpg", "bird.bmp"}));
        QCOMPARE(grid->BottomText(0), QStringLiteral("640x480"));
        QCOMPARE(grid->BottomText(1), QStringLiteral("30x40"));
        QCOMPARE(grid->BottomText(2), QStringLiteral("200x100"));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(grid->Tag(i).thumbnailPath,
                     root() + "/Pets/" + pairs.thumbnails[i].toStdString() + ".tmb");
            QCOMPARE(grid->Tag(i).sourcePath, files[i]);
            // All thumbnails are scaled to a height of 100. 640x480 becomes 640 * 100 / 480 =
            // 133.3, so 133 wide. 30x40 becomes 75 wide. 200x100 keeps its width of 200.
            QCOMPARE(grid->Picture(i).height(), 100);  // the stored thumbnail
        }
        QCOMPARE(grid->Picture(0).width(), 133);
        QCOMPARE(grid->Picture(1).width(), 75);
        // The status line counts the listed pictures, with no selection part while nothing is
        // selected.
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 3"));
        QCOMPARE(grid->SelectedCount(), 0);
        // Export needs a selection, so the action starts disabled.
        QVERIFY(!Action(&window, "exportSelectionAction")->isEnabled());
        QCOMPARE(window.Folders().ListedFolder(), root() + "/Pets");

        // The grid's menu follows the selection at the moment of the press.
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, grid->ItemRect(1).center());
        QVERIFY(GridMenu(window)->isVisible());
        QVERIFY(!Action(&window, "gridDeleteSelectionAction")->isEnabled());
        QVERIFY(!Action(&window, "gridExportSelectionAction")->isEnabled());
        // Hides the menu before the next click, so the left click reaches the grid and not the
        // popup.
        GridMenu(window)->hide();
        // A left click selects cell 1, which enables export in the main menu.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->ItemRect(1).center());
        QVERIFY(!GridMenu(window)->isVisible());
        QCOMPARE(grid->SelectedCount(), 1);
        QVERIFY(Action(&window, "exportSelectionAction")->isEnabled());
        // The middle button opens the grid's menu as well. One cell is now selected, so delete and
        // export are enabled in it.
        QTest::mousePress(grid->viewport(), Qt::MiddleButton, {}, grid->ItemRect(2).center());
        QVERIFY(GridMenu(window)->isVisible());
        QVERIFY(Action(&window, "gridDeleteSelectionAction")->isEnabled());
        QVERIFY(Action(&window, "gridExportSelectionAction")->isEnabled());
        GridMenu(window)->hide();

        // Each thumbnail size draws the cells anew at that size.
        Action(&window, "thumbSize200Action")->trigger();
        QCOMPARE(grid->ItemRect(0).size(), QSize(200, 200));
        Action(&window, "thumbSize50Action")->trigger();
        QCOMPARE(grid->ItemRect(0).size(), QSize(50, 50));
        // Exactly two prompts, the cancelled file dialog and the import dialog. An error box would
        // have raised the count.
        QCOMPARE(TestPrompts().Count(), 2);  // the two file dialogs, no error
    }

    // A folder import copies the source tree as vault folders, one per source folder, taking only
    // picture files.
    void importedFolderTreesBecomeVaultFolders() {
        MakeVaultFolder(dir().path(), root(), "Sub");
        const std::string photos = Outside(dir(), "Photos");
        MakePicture(photos + "/a.png", 20, 20);
        MakePicture(photos + "/2019/b.jpg", 20, 10);
        // ".jpeg" is not among the classic thirteen patterns, but the folder import accepts it all
        // the same.
        MakePicture(photos + "/2019/c.jpeg", 20, 10);  // not one of the thirteen, taken all the same
        // Not a picture. The counts below show that the folder import leaves it out.
        WriteFileBytes(photos + "/notes.txt", "no picture");
        MainWindow& window = StartShown();
        ClickNode(window, "Images/Sub");

        // Queues the folder dialog's answer before the action, which reads it when it opens the
        // dialog.
        TestPrompts().folderAnswers.push_back(QString::fromStdString(photos));
        Action(&window, "importFolderAction")->trigger();
        WaitForListing(window);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("folder"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Select folder with images to import..."));

        // One record in Photos, from a.png. notes.txt was not imported.
        QCOMPARE(PairsIn(root() + "/Sub/Photos").records.size(), 1);
        // Both 2019 pictures, b.jpg and c.jpeg, went into the nested vault folder.
        QCOMPARE(PairsIn(root() + "/Sub/Photos/2019").records.size(), 2);
        // The tree is rebuilt with the new folders; the folder it was made in
        // stays selected and listed.
        QVERIFY(Node(window, "Images/Sub/Photos/2019") != nullptr);
        QCOMPARE(window.Folders().currentItem(), Node(window, "Images/Sub"));
        QCOMPARE(window.Folders().ListedFolder(), root() + "/Sub");
        // Sub itself holds no pictures, so the count is 0 even though pictures were just imported
        // below it.
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 0"));

        ClickNode(window, "Images/Sub/Photos/2019");
        WaitForListing(window);
        // The new folder lists its two pictures under their source names.
        QCOMPARE(TopTexts(window.Grid()), (QStringList{"b.jpg", "c.jpeg"}));
        // Only the folder dialog was shown: no error or question.
        QCOMPARE(TestPrompts().Count(), 1);
    }

    // Checks the filter entries themselves, then lets Qt's own non-native file dialog apply them
    // to real files.
    void importFilterShowsTheDescriptionsAndMatchesThePatterns() {
        const auto& entries = ImportFilterEntries();
        // Fifteen entries: the combined entry first, then the single formats.
        QCOMPARE(entries.size(), std::size_t{15});
        QCOMPARE(entries[0].description,
                 QStringLiteral(
                     "Common Graphic Files (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;"
                     "*.tga;*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.avi;*.mpg;"
                     "*.wmv)"));
        // Every extension the folder import takes, the classic thirteen first.
        QVERIFY(entries[0].patterns.startsWith(QStringLiteral(
            "*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.png;*.wmf;*.tga;*.pxm;*.wbmp;*.jp2;*.crw;*.psd;")));
        // Splits the first entry's patterns on ";" so each extension can be looked up as a whole
        // pattern.
        const QStringList defaults = entries[0].patterns.split(QLatin1Char(';'));
        for (const char* ext : {".jpeg", ".jpe", ".tiff", ".heic", ".heif", ".avif", ".webp", ".jxl", ".cr2",
                                ".nef", ".arw", ".dng"}) {
            // The extension name is the failure message, so a failure shows which pattern is
            // absent.
            QVERIFY2(defaults.contains(QStringLiteral("*") + QLatin1String(ext)), ext);
        }
        QCOMPARE(entries[9].description,
                 QStringLiteral("Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)"));
        QCOMPARE(entries[13].description, QStringLiteral("Photoshop PSD (*.psd)"));
        QCOMPARE(entries[14].description,
                 QStringLiteral("Modern photos (*.heic;*.heif;*.avif;*.webp;*.jxl)"));

        // Through Qt's own file dialog: it shows each description alone and
        // lists the files its patterns match.
        const std::string files = Outside(dir(), "files");
        const QString folder = QString::fromStdString(files);
        for (const char* name :
             {"a.tif", "b.ico", "c.pcx", "d.jpeg", "e.jpg", "f.nef", "g.txt", "h.psd", "I.JPEG", "j.Tiff"}) {
            WriteFileBytes(files + "/" + name, "x");
        }
        // Starts in the folder of the ten files, so the model's listing of that folder is what the
        // filters act on.
        QFileDialog dialog(nullptr, QStringLiteral("Select the images to import..."), folder);
        // Non-native, so its child widgets can be found by object name. HideNameFilterDetails
        // makes the combo show each description without its pattern list.
        dialog.setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
        dialog.show();
        dialog.setFileMode(QFileDialog::ExistingFiles);
        // ImportFilter() joins the entries with ";;", the separator QFileDialog uses between
        // filters, so splitting gives one filter per entry.
        dialog.setNameFilters(ImportFilter().split(QStringLiteral(";;")));
        // "fileTypeCombo" is the object name of the type combo box in Qt's widget-based file
        // dialog.
        auto* types = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        QVERIFY(types != nullptr);
        // One combo item per entry, each showing the description alone.
        QCOMPARE(types->count(), 15);
        for (int i = 0; i < 15; ++i) QCOMPARE(types->itemText(i), entries[i].description);

        auto* model = dialog.findChild<QFileSystemModel*>();
        QVERIFY(model != nullptr);
        // Reads the model's rows for the folder each time it is called, so the QTRY comparisons
        // below can poll until the model has caught up with the filter change.
        auto shown = [&] {
            QStringList names;
            // The folder's index in the model. Its children are the listed files.
            const QModelIndex parent = model->index(folder);
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex index = model->index(row, 0, parent);
                // Files the filter leaves out are disabled, or not listed at all.
                if (model->flags(index) & Qt::ItemIsEnabled) names << model->fileName(index);
            }
            names.sort();
            return names;
        };
        // The combined filter: the text file and the icon file are not shown, and everything else
        // is.
        dialog.selectNameFilter(dialog.nameFilters()[0]);
        // Names in capitals match too; the patterns come in both cases, for
        // the dialogs that match case.
        QVERIFY(ImportFilter().contains(QStringLiteral(" *.JPEG ")));
        // The model loads the folder asynchronously, so the comparison is retried until it matches
        // or kEventTimeoutMs runs out.
        QTRY_COMPARE_WITH_TIMEOUT(
            shown(), (QStringList{"I.JPEG", "a.tif", "c.pcx", "d.jpeg", "e.jpg", "f.nef", "h.psd", "j.Tiff"}),
            kEventTimeoutMs);
        // Entry 3 takes both JPEG spellings, including the capitalised I.JPEG.
        dialog.selectNameFilter(dialog.nameFilters()[3]);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), (QStringList{"I.JPEG", "d.jpeg", "e.jpg"}), kEventTimeoutMs);
        // Entry 12 shows only the raw file f.nef.
        dialog.selectNameFilter(dialog.nameFilters()[12]);
        QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringList{"f.nef"}, kEventTimeoutMs);
    }

    // Export copies the selected pictures' sources out, in selection order. A name that is already
    // taken gets a numbered name instead of replacing the file.
    void exportWritesTheSelectionInOrder() {
        const std::string source = Outside(dir(), "source");
        const std::string first = MakePicture(source + "/a/same.png", 40, 30, Qt::red);
        const std::string second = MakePicture(source + "/b/same.png", 40, 30, Qt::blue);
        const std::string other = MakePicture(source + "/other.jpg", 50, 20);
        // The two files share a name but differ in content, so the checks below can tell which one
        // landed under which name.
        QVERIFY(ReadFileBytes(first) != ReadFileBytes(second));
        MainWindow& window = StartShown();
        ImportThroughMenu(window, {first, second, other});

        const std::string target = Outside(dir(), "target");
        fs::create_directories(target);
        // An existing file in the target that the export must not overwrite.
        WriteFileBytes(target + "/other.jpg", "an older file of that name");
        // Listed anew and exported at once: entries not read yet are exported all the same.
        window.Pictures().ListFolder(window.Folders().ListedFolder());
        WaitForNames(window);
        ThumbnailGrid* grid = &window.Grid();
        // Selection order is 1, 2, 0. Export follows it: b/same.png takes "same.png", other.jpg
        // takes "other (2).jpg", and a/same.png, coming later, takes "same (2).png".
        grid->SetSelected(1, true);  // b/same.png
        grid->SetSelected(2, true);
        grid->SetSelected(0, true);  // a/same.png, later in the order: it takes the next name
        // Refreshes the actions, so the export action is enabled for the new selection.
        window.UpdateMenusAndStatus();
        // The folder answer must be queued before the trigger, because the dialog reads it.
        TestPrompts().folderAnswers.push_back(QString::fromStdString(target));
        Action(&window, "exportSelectionAction")->trigger();
        QCOMPARE(TestPrompts().Last().title,
                 QStringLiteral("Select target folder to extract the images to..."));

        // Nothing replaced, nothing merged.
        QCOMPARE(ReadFileBytes(target + "/same.png"), ReadFileBytes(second));
        QCOMPARE(ReadFileBytes(target + "/same (2).png"), ReadFileBytes(first));
        QCOMPARE(ReadFileBytes(target + "/other.jpg"), QByteArray("an older file of that name"));
        // The older file keeps its content, and the export takes the next numbered name.
        QCOMPARE(ReadFileBytes(target + "/other (2).jpg"), ReadFileBytes(other));
        // Four files: three exported and the older one, with nothing overwritten or merged.
        QCOMPARE(FilesBelow(QString::fromStdString(target)).size(), 4);
        // The status line says so beside the count, which stays.
        QCOMPARE(window.NoticeText(), QStringLiteral("Exported 3 pictures (2 under a new name)"));
        // The count stays in the status line with the selection after it; the size in the
        // parentheses is not compared.
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Images: 3 \u2014 3 selected (")));
        // The grid, its selection and the tree stay as they were.
        WaitForListing(window);
        // The export did not clear or change the selection.
        QCOMPARE(grid->SelectedCount(), 3);
        QCOMPARE(grid->Count(), 3);

        // A cancelled folder dialog exports nothing.
        fs::remove(target + "/same.png");
        // No folder answer is queued, so the folder dialog returns nothing.
        Action(&window, "exportSelectionAction")->trigger();
        QVERIFY(!Exists(target + "/same.png"));
        // Three prompts: the import dialog and the two export folder dialogs.
        QCOMPARE(TestPrompts().Count(), 3);
    }

    // Deletion asks a yes/no question that names the count. "No" changes nothing; "yes" removes
    // both files of each pair and selects what follows.
    void deletionAsksFirst() {
        const std::string source = Outside(dir(), "source");
        MainWindow& window = StartShown();
        ImportThroughMenu(window,
                          {MakePicture(source + "/1.png", 10, 10), MakePicture(source + "/2.png", 10, 10),
                           MakePicture(source + "/3.png", 10, 10)});
        ThumbnailGrid* grid = &window.Grid();
        // Stamps of the three imported pairs in the vault's root folder, which the import used.
        const Pairs before = PairsIn(root());

        grid->SetSelected(1, true);
        window.UpdateMenusAndStatus();
        // The queued answer is "no".
        TestPrompts().yesNoAnswers = {false};
        Action(&window, "deleteSelectionAction")->trigger();
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("question"));
        // The question's text carries the number of selected pictures.
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Are you sure you want to delete the 1 images?"));
        // Refused: both lists are exactly as before.
        QCOMPARE(PairsIn(root()).records, before.records);
        QCOMPARE(PairsIn(root()).thumbnails, before.thumbnails);
        QCOMPARE(grid->Count(), 3);
        QCOMPARE(grid->SelectedCount(), 1);

        // Adds cell 2, so cells 1 and 2 are selected.
        grid->SetSelected(2, true);
        window.UpdateMenusAndStatus();
        TestPrompts().yesNoAnswers = {true};
        // The grid menu's action goes through the same question and deletion.
        Action(&window, "gridDeleteSelectionAction")->trigger();
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Are you sure you want to delete the 2 images?"));
        // Only stamp 0 is left, record and thumbnail alike.
        QCOMPARE(PairsIn(root()).records, QStringList{before.records[0]});
        QCOMPARE(PairsIn(root()).thumbnails, QStringList{before.thumbnails[0]});
        WaitForListing(window);
        // What remains after the deleted ones is selected, so Delete can go on.
        QCOMPARE(TopTexts(*grid), QStringList{"1.png"});
        // The selection is set after the relisting, so this is polled.
        QTRY_COMPARE(grid->SelectedIndices(), std::vector<int>{0});
        QCOMPARE(grid->CurrentIndex(), 0);
        // The size is the remaining picture's byte size, formatted by the C locale in SI units
        // with one decimal, as the status line builds it.
        QTRY_COMPARE(window.StatusText(), QStringLiteral("Images: 1 \u2014 1 selected (%1)")
                                              .arg(QLocale::c().formattedDataSize(
                                                  grid->ByteSize(0), 1, QLocale::DataSizeSIFormat)));
        // With a selection again, Delete is enabled and can be pressed again.
        QVERIFY(Action(&window, "deleteSelectionAction")->isEnabled());
    }

    // After a delete the next picture is selected: the one after the
    // deleted ones, or before them when they were the last.
    void deletionSelectsTheNextPicture_data() {
        // Indices of the cells to delete, out of five pictures named 0.png to 4.png.
        QTest::addColumn<QList<int>>("deleted");
        // Caption of the cell expected to be selected after the deletion.
        QTest::addColumn<QString>("selected");
        // Deleting 1 leaves 0, 2, 3 and 4, and the one after the deleted cell is 2.png.
        QTest::newRow("one in the middle") << QList<int>{1} << "2.png";
        // Deleting 3 and 1 leaves 0, 2 and 4. The one after the last deleted cell is 4.png, so the
        // order of selecting does not matter.
        QTest::newRow("two apart") << QList<int>{3, 1} << "4.png";
        // Nothing follows index 4, so the one before it, 3.png, is selected.
        QTest::newRow("the last") << QList<int>{4} << "3.png";
        // Nothing follows indices 3 and 4, so 2.png, just before them, is selected.
        QTest::newRow("the last two") << QList<int>{3, 4} << "2.png";
    }

    void deletionSelectsTheNextPicture() {
        QFETCH(QList<int>, deleted);
        QFETCH(QString, selected);
        const std::string source = Outside(dir(), "source");
        MainWindow& window = StartShown();
        std::vector<std::string> files;
        for (int i = 0; i < 5; ++i)
            files.push_back(MakePicture(source + "/" + std::to_string(i) + ".png", 10, 10));
        ImportThroughMenu(window, files);
        ThumbnailGrid* grid = &window.Grid();
        // Selects the row's cells in the listed order.
        for (int index : deleted) grid->SetSelected(index, true);
        // The queued answer to the deletion question is "yes".
        TestPrompts().yesNoAnswers = {true};
        window.DeleteSelection();
        // The grid is listed anew after deleting, so the count is polled.
        QTRY_COMPARE(grid->Count(), 5 - int(deleted.size()));
        QTRY_COMPARE(grid->SelectedCount(), 1);
        // The names come with the headers, read after the listing.
        QTRY_COMPARE(grid->TopText(grid->SelectedIndex(0)), selected);
        // The current cell follows the selected one, so the keyboard goes on from it.
        QCOMPARE(grid->CurrentIndex(), grid->SelectedIndex(0));
    }

    // Dragging grid pictures onto a tree node moves their record and thumbnail files into that
    // vault folder, keeping their stamps.
    void droppingOnANodeMovesThePictures() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        const std::string source = Outside(dir(), "source");
        MainWindow& window = StartShown();
        ImportThroughMenu(window,
                          {MakePicture(source + "/1.png", 10, 10), MakePicture(source + "/2.png", 10, 10),
                           MakePicture(source + "/3.png", 10, 10)});
        ThumbnailGrid* grid = &window.Grid();
        const Pairs before = PairsIn(root());

        // The tree takes drags from the grid only; the grid takes none.
        FolderTreePanel& tree = window.Folders();
        // Drops are taken only when the grid is the source: the tree itself or no source are
        // refused.
        QVERIFY(tree.TakesDropFrom(grid));
        QVERIFY(!tree.TakesDropFrom(&tree));
        QVERIFY(!tree.TakesDropFrom(nullptr));
        QMimeData data;
        // Data in the grid's own drag format, sent to the grid to show that it refuses its own
        // drags.
        data.setData(QStringLiteral("application/x-quillmoor-pictures"), "1");
        QDragEnterEvent ontoGrid(QPoint(5, 5), Qt::MoveAction, &data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid->viewport(), &ontoGrid);
        // The grid did not accept the drag enter, so nothing can be dropped onto it.
        QVERIFY(!ontoGrid.isAccepted());

        // Cells 2 and 0 are selected, so the stamps before.records[0] and before.records[2] are
        // the ones to move.
        grid->SetSelected(2, true);
        grid->SetSelected(0, true);
        // Centre of the "Trips" node in the tree's viewport coordinates, as the drop position.
        const QPoint trips = tree.visualItemRect(Node(window, "Images/Trips")).center();
        // From elsewhere, or below the last row: nothing moves.
        tree.DropPictures(&tree, trips);
        // A point two pixels above the viewport's bottom edge, below the last row: no node, so
        // nothing moves.
        tree.DropPictures(grid, QPoint(5, window.Folders().viewport()->height() - 2));
        QCOMPARE(PairsIn(root()).records, before.records);

        tree.DropPictures(grid, trips);
        // The two selected pairs are now in Trips under their old stamps.
        QCOMPARE(PairsIn(root() + "/Trips").records, (QStringList{before.records[0], before.records[2]}));
        // The thumbnails are compared with the record stamps, which shows that each pair kept one
        // shared stamp.
        QCOMPARE(PairsIn(root() + "/Trips").thumbnails, (QStringList{before.records[0], before.records[2]}));
        QCOMPARE(PairsIn(root()).records, QStringList{before.records[1]});
        QCOMPARE(PairsIn(root()).thumbnails, QStringList{before.records[1]});
        // The folder selected before is selected, listed and current again.
        QCOMPARE(window.Folders().currentItem(), window.Folders().topLevelItem(0));
        QCOMPARE(window.Folders().ListedFolder(), root());
        WaitForListing(window);
        QCOMPARE(TopTexts(*grid), QStringList{"2.png"});
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 1"));
        // The status line says what went where.
        QCOMPARE(window.NoticeText(), QStringLiteral("Moved 2 pictures to Trips"));

        // Dropped on the folder that is listed: they stay where they are.
        grid->SetSelected(0, true);
        // The drop target is the listed folder itself, so the pair stays where it is.
        tree.DropPictures(grid, window.Folders().visualItemRect(window.Folders().topLevelItem(0)).center());
        QCOMPARE(PairsIn(root()).records, QStringList{before.records[1]});
        WaitForListing(window);
        QCOMPARE(grid->Count(), 1);
        // Only the import dialog was shown, with no error from the moves.
        QCOMPARE(TestPrompts().Count(), 1);
    }

    // The grid lists as imported, by name (ignoring case, numbers by value)
    // or by the imported file's size; the choice is kept in the settings.
    void sortOrders() {
        // A source folder of its own, with names chosen to tell the orders apart.
        const std::string source = Outside(dir(), "sorted");
        // Plain string order, order ignoring case, and natural order differ here: a2 goes before
        // a10 by value, and B1 goes between a10 and b10 when case is ignored. The sides differ so
        // the file sizes differ.
        const std::vector<std::pair<std::string, int>> pictures = {
            {"b10.png", 90}, {"a2.png", 20}, {"B1.png", 60}, {"a10.png", 40}};
        std::vector<std::string> files;
        for (const auto& [name, side] : pictures)
            files.push_back(MakePicture(source + "/" + name, side, side));
        // By size as the files have it on disk, found independently.
        std::vector<std::string> bySize = files;
        // A stable sort by size on disk, so files of equal size keep import order. The grid's
        // order is expected to match it.
        std::stable_sort(bySize.begin(), bySize.end(), [](const std::string& a, const std::string& b) {
            return fs::file_size(a) < fs::file_size(b);
        });
        QStringList sizeOrder;
        for (const std::string& file : bySize) sizeOrder << QString::fromStdString(fs::path(file).filename());
        QCOMPARE(sizeOrder.size(), 4);

        {
            MainWindow& window = StartShown();
            ImportThroughMenu(window, files);
            QCOMPARE(TopTexts(window.Grid()), (QStringList{"b10.png", "a2.png", "B1.png", "a10.png"}));
            Action(&window, "sortNameAction")->trigger();
            WaitForListing(window);
            // Natural order ignoring case: a2 (2) before a10 (10), then B1 before b10.
            QCOMPARE(TopTexts(window.Grid()), (QStringList{"a2.png", "a10.png", "B1.png", "b10.png"}));
            Action(&window, "sortSizeAction")->trigger();
            WaitForListing(window);
            QCOMPARE(TopTexts(window.Grid()), sizeOrder);
            // Back to import order, the order of the stamps.
            Action(&window, "sortImportedAction")->trigger();
            WaitForListing(window);
            QCOMPARE(TopTexts(window.Grid()), (QStringList{"b10.png", "a2.png", "B1.png", "a10.png"}));
            // Name order is chosen last, so it is the one saved.
            Action(&window, "sortNameAction")->trigger();
            WaitForListing(window);
            Action(&window, "exitAction")->trigger();
        }
        // The test expects name order to be saved as "Sort=1" in the settings file.
        QVERIFY(ReadFileBytes(dir().file("quillmoor.ini")).contains("Sort=1"));
        // A second start reads the settings, and the checks below expect the same order again.
        MainWindow* next = Start();
        QVERIFY(next != nullptr);
        // The saved order also checks its menu action.
        QVERIFY(Action(next, "sortNameAction")->isChecked());
        WaitForListing(*next);
        QCOMPARE(TopTexts(next->Grid()), (QStringList{"a2.png", "a10.png", "B1.png", "b10.png"}));
    }

    // Pictures go in order of the date they were taken, as EXIF has it
    // (DateTimeOriginal, else DateTime); those without one last, as
    // imported. The choice is kept like the others.
    void sortByDateTaken() {
        // A source folder of its own for the dated pictures.
        const std::string source = Outside(dir(), "dated");
        using qm::test::ExifDateTag;
        // A picture's name, the EXIF tag that carries its date (none for undated pictures), and
        // the date text in EXIF's "YYYY:MM:DD HH:MM:SS" form.
        struct Dated {
            std::string name;
            std::optional<ExifDateTag> tag;
            std::string date;
        };
        const std::vector<Dated> pictures = {
            {"summer.jpg", ExifDateTag::DateTimeOriginal, "2020:07:14 18:02:00"},
            {"plain.jpg", std::nullopt, ""},
            {"winter.jpg", ExifDateTag::DateTime, "2015:01:03 09:15:00"},
            {"drawing.png", std::nullopt, ""},
            {"spring.jpg", ExifDateTag::DateTimeOriginal, "2015:04:30 23:59:59"},
            {"same-day.jpg", ExifDateTag::DateTimeOriginal, "2015:04:30 07:00:00"},
        };
        std::vector<std::string> files;
        for (const Dated& p : pictures) {
            // Made first as a plain file, then given the EXIF date below when its row has a tag.
            files.push_back(MakePicture(source + "/" + p.name, 300, 200));
            if (!p.tag) continue;
            const QByteArray plain = ReadFileBytes(files.back());
            // Inserts the date into the file's bytes, and the dated bytes replace the file before
            // the import.
            const std::vector<std::uint8_t> dated =
                qm::test::WithExifDate({plain.begin(), plain.end()}, *p.tag, p.date);
            WriteFileBytes(files.back(), QByteArray(reinterpret_cast<const char*>(dated.data()),
                                                    static_cast<qsizetype>(dated.size())));
        }
        // Dated pictures first: winter, same-day at 07:00, spring at 23:59:59, summer. Then
        // plain.jpg and drawing.png, which have no date, in import order.
        const QStringList byDate = {"winter.jpg", "same-day.jpg", "spring.jpg",
                                    "summer.jpg", "plain.jpg",    "drawing.png"};
        {
            MainWindow& window = StartShown();
            ImportThroughMenu(window, files);
            Action(&window, "sortDateTakenAction")->trigger();
            WaitForListing(window);
            QCOMPARE(TopTexts(window.Grid()), byDate);
            Action(&window, "exitAction")->trigger();
        }
        // The test expects the date-taken order to be saved as "Sort=3".
        QVERIFY(ReadFileBytes(dir().file("quillmoor.ini")).contains("Sort=3"));
        MainWindow* next = Start();
        QVERIFY(next != nullptr);
        QVERIFY(Action(next, "sortDateTakenAction")->isChecked());
        WaitForListing(*next);
        QCOMPARE(TopTexts(next->Grid()), byDate);
    }

    // Cells larger than the stored thumbnails show the large ones; one that
    // is missing shows the stored thumbnail until it has been made again in
    // the background.
    void largeCellsShowTheLargeThumbnails() {
        const std::string source = Outside(dir(), "large");
        std::vector<std::string> files;
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg"})
            files.push_back(MakePicture(source + "/" + name, 1200, 900));
        MainWindow& window = StartShown();
        // A zero quiet period, so background making starts at once instead of after a pause.
        window.Pictures().LargeThumbnails().SetQuietPeriod(std::chrono::milliseconds(0));
        ImportThroughMenu(window, files);
        ThumbnailGrid& grid = window.Grid();
        QCOMPARE(grid.Count(), 3);
        // Path of the large thumbnail for cell index, derived from the data folder and that cell's
        // record path.
        const auto entryOf = [&](int index) {
            return qm::LargeThumbnailPath(dir().path(), grid.Tag(index).RecordPath());
        };
        // The import made a large thumbnail for each picture.
        for (int i = 0; i < 3; ++i) QVERIFY(Exists(entryOf(i)));
        // At 100 the stored thumbnails serve.
        QTRY_VERIFY_WITH_TIMEOUT(grid.HasPicture(2), kEventTimeoutMs);
        // 1200x900 at height 100 is 1200 * 100 / 900 = 133.3, so 133x100: the stored thumbnail.
        QCOMPARE(grid.Picture(0).size(), QSize(133, 100));

        // At 200, each cell switches to its large thumbnail, 400x300 for a 1200x900 source.
        Action(&window, "thumbSize200Action")->trigger();
        for (int i = 0; i < 3; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(grid.Picture(i).size(), QSize(400, 300), kEventTimeoutMs);

        // Gone, or damaged: the stored thumbnail at once, then the large one
        // made again.
        QVERIFY(fs::remove(entryOf(1)));
        // Cell 2's large file is cut to its first 200 bytes, so it cannot be read as a whole.
        WriteFileBytes(entryOf(2), ReadFileBytes(entryOf(2)).left(200));
        // A new listing reads the large files again and finds both broken ones.
        window.Pictures().ListFolder(window.Folders().ListedFolder());
        WaitForListing(window);
        for (int i = 1; i < 3; ++i) {
            // Waits until both files are back at more than 1000 bytes. That rules out the 200-byte
            // cut file, so the file was made again.
            QTRY_VERIFY_WITH_TIMEOUT(Exists(entryOf(i)) && fs::file_size(entryOf(i)) > 1000, kEventTimeoutMs);
            QTRY_COMPARE_WITH_TIMEOUT(grid.Picture(i).size(), QSize(400, 300), kEventTimeoutMs);
        }
        // Waits until background making is idle, so no late result redraws a cell after the switch
        // below.
        QTRY_VERIFY_WITH_TIMEOUT(!window.Pictures().LargeThumbnails().Busy(), kEventTimeoutMs);

        // Back at 100: the stored thumbnails again.
        Action(&window, "thumbSize100Action")->trigger();
        for (int i = 0; i < 3; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(grid.Picture(i).size(), QSize(133, 100), kEventTimeoutMs);
    }

    // The grid reports a drag only after the pointer has moved ten pixels with the left button
    // held.
    void aDragStartsAfterTenPixelsWithTheLeftButton() {
        MainWindow& window = StartShown();
        ThumbnailGrid* grid = &window.Grid();
        // Three cells added straight to the grid, without vault files, so the drag needs no
        // import.
        for (int i = 0; i < 3; ++i)
            grid->AppendItem(QStringLiteral("p%1.jpg").arg(i), QStringLiteral("1x1"), {});
        // Counts DragStarted emissions.
        QSignalSpy started(grid, &ThumbnailGrid::DragStarted);
        const QPoint from = grid->ItemRect(1).center();
        // A move event that reports the left button as held. Its own button is NoButton, as for
        // any move.
        auto move = [&](QPoint to) {
            QMouseEvent event(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(grid->viewport(), &event);
        };
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
        // 9 pixels: below the threshold.
        move(from + QPoint(9, 0));
        QCOMPARE(started.count(), 0);
        // 10 pixels: the drag starts, exactly once.
        move(from + QPoint(10, 0));
        QCOMPARE(started.count(), 1);
        // Releases the button, so the grid does not keep its pressed state.
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, from + QPoint(10, 0));
    }

    void viewerSizeAndPlace_data() {
        // Client size of the decoded picture to show.
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("small") << 200 << 100;
        // Larger than the work area in both directions wherever the work area is under 3000x2000.
        QTest::newRow("larger than the work area") << 3000 << 2000;
        // Only the width is large.
        QTest::newRow("wider only") << 5000 << 100;
    }

    void viewerSizeAndPlace() {
        QFETCH(int, width);
        QFETCH(int, height);
        // The primary screen's available geometry, without panels, which the viewer's outer size
        // is held to.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        ImageViewer viewer;
        // Decoded builds a picture of the row's size, which the viewer fits to its window.
        viewer.SetPicture(Decoded(width, height));
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.windowTitle(), QStringLiteral("Image Viewer"));
        // The client area is the picture's size, unless the window would not
        // fit the work area: then the outer size is cut to it.
        const QSize frame = viewer.frameGeometry().size() - viewer.size();
        // Outer size per side: client plus frame, capped at the work area. With a 2x30 frame,
        // 200x100 gives 202x130. 5000 wide gives the work area's width.
        const QSize outer(std::min(width + frame.width(), work.width()),
                          std::min(height + frame.height(), work.height()));
        // The client width is checked only where it was not capped.
        if (width + frame.width() <= work.width()) QCOMPARE(viewer.width(), width);
        if (height + frame.height() <= work.height()) QCOMPARE(viewer.height(), height);
        QCOMPARE(viewer.frameGeometry().size(), outer);
        // Centred in the work area: e.g. with a work area 1920 wide at x 0 and an outer width of
        // 202, x = (1920 - 202) / 2 = 859.
        QCOMPARE(viewer.frameGeometry().topLeft(), QPoint(work.x() + (work.width() - outer.width()) / 2,
                                                          work.y() + (work.height() - outer.height()) / 2));
        // Fitted in proportion, within the view.
        const QRect shown = viewer.View()->PictureRect();
        QVERIFY(viewer.View()->rect().contains(shown));
        // Fitted: one side fills the view and the other is at most as large as the view.
        QVERIFY(shown.width() == viewer.View()->width() || shown.height() == viewer.View()->height());
        // In proportion, to a pixel's rounding.
        QVERIFY(std::abs(qint64(shown.width()) * height - qint64(shown.height()) * width) <=
                std::max(width, height));

        // The wheel does nothing; a click on the picture closes the viewer.
        const QRect geometry = viewer.geometry();
        // One wheel notch upward (angle delta 120), at (10, 10) in the view.
        QWheelEvent wheel(QPointF(10, 10), viewer.View()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewer.View(), &wheel);
        // The wheel changed neither the window's geometry nor the picture's place.
        QCOMPARE(viewer.geometry(), geometry);
        QCOMPARE(viewer.View()->PictureRect(), shown);
        QVERIFY(viewer.isVisible());
        // A left click at the view's centre closes the viewer.
        QTest::mouseClick(viewer.View(), Qt::LeftButton, {}, viewer.View()->rect().center());
        QVERIFY(!viewer.isVisible());
    }

    // Viewing decrypts the record in memory. It shows a damaged picture with a message, and
    // reports a record that is gone with an error box instead of opening the viewer.
    void viewingDecryptsInMemory() {
        const std::string source = Outside(dir(), "source");
        MainWindow& window = StartShown();
        ImportThroughMenu(
            window, {MakePicture(source + "/wide.png", 300, 120), MakePicture(source + "/two.png", 20, 20)});
        ThumbnailGrid* grid = &window.Grid();

        // No current item: nothing opens.
        window.Pictures().ViewCurrent();

        // A snapshot of the temporary folder set up in initTestCase, to compare with after
        // viewing.
        const QStringList filesBefore = FilesBelow(QDir::tempPath());
        QVERIFY(!filesBefore.isEmpty());
        QSize shownSize;
        QSize clientSize;
        QString message;
        // The handler runs when the "imageViewer" dialog is shown. It reads what the view holds
        // and closes it with a click, so the double click below returns.
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            shownSize = viewer->View()->Picture().size();
            message = viewer->View()->Message();
            QTest::mouseClick(viewer->View(), Qt::LeftButton, {}, viewer->View()->rect().center());
        });
        // A double click on the first cell opens its picture.
        DoubleClick(*grid, 0);
        // The full picture, 300x120, not its thumbnail.
        QCOMPARE(shownSize, QSize(300, 120));
        QVERIFY(message.isEmpty());
        // Nothing decrypted was written anywhere below the temporary folder.
        QCOMPARE(FilesBelow(QDir::tempPath()), filesBefore);

        // A record whose picture bytes are damaged opens with a message.
        const std::string record = qm::ItemTag(grid->Tag(1)).RecordPath();
        QByteArray bytes = ReadFileBytes(record);
        // Salt and IV, then the 276-byte header; what follows is the picture.
        for (int i = 16 + 276; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        WriteFileBytes(record, bytes);
        // Makes cell 1 current, the cell that ViewCurrent opens.
        grid->SetCurrentIndex(1);
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            shownSize = viewer->View()->Picture().size();
            message = viewer->View()->Message();
            // Saves the viewer's client size, which with no picture comes from the viewer's design
            // size.
            clientSize = viewer->size();
            viewer->close();
        });
        // Opens the current cell directly instead of by a double click.
        window.Pictures().ViewCurrent();
        // Nothing decoded: an empty picture, with the viewer's text for a file that is not a
        // picture.
        QCOMPARE(shownSize, QSize(0, 0));
        QCOMPARE(message, ImageViewer::NotAPictureText());
        QCOMPARE(clientSize, QSize(469, 407));  // the viewer's design size

        // A record that is gone: the error box, and no viewer.
        fs::remove(record);
        bool opened = false;
        // The handler only notes that a viewer showed up and closes it.
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            opened = true;
            dialog->close();
        });
        // The double click tries to open the deleted record.
        DoubleClick(*grid, 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        // The error text names the record's path.
        QVERIFY(TestPrompts().Last().text.contains(QString::fromStdString(record)));
        // Gives a late viewer 100 ms to show up before checking that none did.
        QTest::qWait(100);
        QVERIFY(!opened);
    }

    // A listing with damaged thumbnails, a record without a header and a record that cannot be
    // opened still shows each cell, and reports only the record that cannot be opened.
    void aFolderWithDamagedFilesListsTheRest() {
        const std::string source = Outside(dir(), "source");
        MainWindow& window = StartShown();
        std::vector<std::string> files;
        for (int i = 0; i < 6; ++i)
            files.push_back(MakePicture(source + "/" + std::to_string(i) + ".png", 16, 12));
        // A text file named like a picture, imported as the seventh item.
        files.push_back(source + "/note.jpg");
        WriteFileBytes(files.back(), "not a picture at all");
        ImportThroughMenu(window, files);
        // The file that is no picture is imported, and the import says so
        // (after the file dialog, one box).
        QCOMPARE(TestPrompts().Count(), 2);
        QVERIFY(TestPrompts().Last().text.contains(QString::fromStdString(files.back())));
        const QStringList stamps = PairsIn(root()).records;
        // Seven pairs, including the one for the text file.
        QCOMPARE(stamps.size(), 7);
        // Path of the stamp at index i with the given extension. Stamps are in name order, which
        // for this import is the import order.
        auto path = [&](int i, const char* ext) { return root() + "/" + stamps[i].toStdString() + ext; };
        // Cell 1's thumbnail is cut too short to hold a container.
        WriteFileBytes(path(1, ".tmb"), "short");                   // too short for a container
        // Cell 2's thumbnail is long enough but decrypts to no picture.
        WriteFileBytes(path(2, ".tmb"), QByteArray(3000, '\x5a'));  // decrypts to no picture
        // Cell 3's record is too short to hold a header.
        WriteFileBytes(path(3, ".dat"), "tiny");                    // a record without a header
        // The comma operator first removes the record, then binds a Unix socket at its path, so
        // the path exists but is not a regular file. The socket stays open until it is closed
        // below.
        const int socket = (fs::remove(path(4, ".dat")), BindSocketAt(path(4, ".dat")));  // cannot be opened

        // Relists the root, so the damaged files are read again.
        window.Pictures().ListFolder(root());
        WaitForListing(window);
        ThumbnailGrid* grid = &window.Grid();
        // All seven are listed, none dropped.
        QCOMPARE(grid->Count(), 7);
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 7"));
        // Pictures 0 and 5 are intact and show their name, size and picture.
        for (int i : {0, 5}) {
            QCOMPARE(grid->TopText(i), QStringLiteral("%1.png").arg(i));
            QCOMPARE(grid->BottomText(i), QStringLiteral("16x12"));
            QVERIFY(grid->HasPicture(i));
        }
        QCOMPARE(grid->TopText(1), QStringLiteral("1.png"));
        // Cells 1 and 2 have damaged thumbnails, so they show no picture.
        QVERIFY(!grid->HasPicture(1));
        QVERIFY(!grid->HasPicture(2));
        // Cell 3's thumbnail is fine, so its picture shows. Its record has no header, so it has no
        // size and "0x0" is shown.
        QVERIFY(grid->HasPicture(3));
        QCOMPARE(grid->BottomText(3), QStringLiteral("0x0"));
        // The picture that did not decode at import: its texts, no picture.
        QCOMPARE(grid->TopText(6), QStringLiteral("note.jpg"));
        QCOMPARE(grid->BottomText(6), QStringLiteral("0x0"));
        QVERIFY(!grid->HasPicture(6));
        // The record that cannot be opened is reported once, naming it.
        QCOMPARE(TestPrompts().Count(), 3);
        // The text is the failure message, so a failure shows what was reported.
        QVERIFY2(TestPrompts().Last().text.contains(QStringLiteral("A socket, not a regular file")),
                 qPrintable(TestPrompts().Last().text));
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QVERIFY(TestPrompts().Last().text.contains(QString::fromStdString(path(4, ".dat"))));
        ::close(socket);

        // Its pictures can still be deleted.
        grid->SetSelected(4, true);
        grid->SetSelected(1, true);
        window.UpdateMenusAndStatus();
        TestPrompts().yesNoAnswers = {true};
        Action(&window, "deleteSelectionAction")->trigger();
        WaitForListing(window);
        // Two of the seven are gone.
        QCOMPARE(grid->Count(), 5);
    }

    // While the vault holds no key (its verifier could not be read) nothing
    // is encrypted under an empty key nor decrypted into garbage: each
    // operation is refused in words, after its own question, and changes
    // nothing.
    void withoutAKeyPictureOperationsAreRefused_data() {
        // Object name of the action to trigger. An empty name means the move, which has no action
        // here and is called directly.
        QTest::addColumn<QString>("operation");
        QTest::newRow("import pictures") << "importPicturesAction";
        QTest::newRow("import a folder") << "importFolderAction";
        QTest::newRow("export") << "exportSelectionAction";
        QTest::newRow("delete") << "deleteSelectionAction";
        QTest::newRow("move") << "";
    }

    void withoutAKeyPictureOperationsAreRefused() {
        // Each row runs from a fresh start of the window, so the refusals do not affect one
        // another.
        QFETCH(QString, operation);
        MakeVaultFolder(dir().path(), root(), "Trips");
        const std::string source = Outside(dir(), "source");
        const std::string picture = MakePicture(source + "/1.png", 10, 10);
        // Imports one picture while the vault can still be opened, so there is a record to list,
        // export, delete and move.
        ImportThroughMenu(StartShown(), {picture});
        // Stops the window, so the next start reads the vault's files again.
        Stop();
        const Pairs before = PairsIn(root());
        QCOMPARE(before.records.size(), 1);
        // Replaces the verifier file with a socket, so opening it fails at the next start.
        fs::remove(dir().file("userdata.dat"));
        const int socket = BindSocketAt(dir().file("userdata.dat"));
        MainWindow& window = StartShown();
        ::close(socket);
        // The session could not unlock the vault.
        QVERIFY(!session().Unlocked());
        // The start reported the file it could not open.
        QVERIFY(TestPrompts().Last().text.startsWith(QStringLiteral("Cannot open file")));

        // Listed by name alone, and selected.
        window.Pictures().ListFolder(root());
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 1);
        window.Grid().SetSelected(0, true);
        window.UpdateMenusAndStatus();
        // Clears earlier prompts. Queued answers let every dialog and question go ahead, so any
        // refusal comes from the missing key.
        TestPrompts().Reset();
        TestPrompts().fileAnswers.push_back({QString::fromStdString(picture)});
        TestPrompts().folderAnswers.push_back(QString::fromStdString(source));
        TestPrompts().yesNoAnswers.push_back(true);
        if (operation.isEmpty()) {
            // The move is called directly with the Trips folder as its target.
            window.MovePicturesTo(root() + "/Trips");
        } else {
            Action(&window, qPrintable(operation))->trigger();
        }
        // The refusal is an error box with the locked-vault message.
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text, VaultLockedMessage());
        // Nothing was added to the root, removed from it or moved into Trips.
        QCOMPARE(PairsIn(root()).records, before.records);
        QCOMPARE(PairsIn(root()).thumbnails, before.thumbnails);
        QVERIFY(PairsIn(root() + "/Trips").records.isEmpty());
        // The source folder holds only its one picture, so nothing was exported into it.
        QCOMPARE(FilesBelow(QString::fromStdString(source)), QStringList{QString::fromStdString(picture)});
        // A folder import of "source" would have created this vault folder.
        QVERIFY(!Exists(root() + "/source"));
        // The busy cursor was restored after the refusal.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // A cancelled import keeps the pairs it completed, and the grid lists them as if the import
    // had ended there.
    void aCancelledImportKeepsWhatItHasDone() {
        const std::string source = Outside(dir(), "source");
        std::vector<std::string> files;
        // Twenty-four pictures at 900x900, each colour distinct, give the import enough steps to
        // cancel partway.
        for (int i = 0; i < 24; ++i) {
            files.push_back(
                MakePicture(source + "/" + std::to_string(i) + ".png", 900, 900, QColor(i * 10, 80, 90)));
        }
        MainWindow& window = StartShown();
        // A delay of zero shows the progress dialog at once. The setting is made on the class, so
        // it is put back after the import.
        LongOperation::SetDialogDelayMs(0);
        QString label;
        // The handler records the dialog's label, waits until at least two pairs exist, then
        // clicks the dialog's button.
        WhenShown(QStringLiteral("progressDialog"), [&](QDialog* dialog) {
            label = static_cast<QProgressDialog*>(dialog)->labelText();
            // Cancelled once two pictures are in.
            QTRY_VERIFY_WITH_TIMEOUT(PairsIn(root()).records.size() >= 2, kEventTimeoutMs);
            QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
        });
        ImportThroughMenu(window, files);
        // Puts the delay back to 500 ms for the tests that follow.
        LongOperation::SetDialogDelayMs(500);

        // The label is the failure message, so a failure shows what the dialog said.
        QVERIFY2(label.startsWith(QStringLiteral("Importing pictures")), qPrintable(label));
        const Pairs pairs = PairsIn(root());
        QVERIFY(pairs.records.size() >= 2);
        // Cancelled partway: at least two and fewer than 24 pairs.
        QVERIFY(pairs.records.size() < 24);
        // Each record has its thumbnail under the same stamp, so no pair was left half-written.
        QCOMPARE(pairs.thumbnails, pairs.records);  // no half-written picture
        // The grid lists what was imported, as if the import had ended there.
        QCOMPARE(window.Grid().Count(), int(pairs.records.size()));
        QCOMPARE(window.StatusText(), QStringLiteral("Images: %1").arg(pairs.records.size()));
        // The notice names how many of the 24 were imported.
        QCOMPARE(window.NoticeText(),
                 QStringLiteral("Cancelled: %1 of 24 pictures imported").arg(pairs.records.size()));
        // The busy cursor was restored after the cancel.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void longOperationsKeepTheWindowPainting() {
        // A plain widget as the parent window, so this needs no vault.
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Atomic because the timer's slot increments it on this thread while the work reads it
        // inside Run.
        std::atomic<int> ticks = 0;
        QTimer ticker;
        // With the window as the context object, the lambda runs on the window's thread, so ticks
        // advance only while that thread runs its events.
        connect(&ticker, &QTimer::timeout, &window, [&] { ++ticks; });
        // A 10 ms interval: each step below waits for at least one tick.
        ticker.start(10);
        // Each step of the work waits for the window's thread to run a timer
        // of its own meanwhile; a window that did not run its events would
        // stall the work, which gives up after kEventTimeoutMs.
        std::size_t reported = 0;
        bool stalled = false;
        const bool completed =
            LongOperation(&window, QStringLiteral("Working")).Run([&](const qm::ProgressFn& progress) {
                QElapsedTimer waited;
                // Ten steps, stopping early once a wait has stalled.
                for (std::size_t i = 0; i < 10 && !stalled; ++i) {
                    // Reports step i of 10.
                    progress(i, 10);
                    // Ticks at the start of this step's wait.
                    const int before = ticks;
                    waited.start();
                    // Busy-waits in 1 ms sleeps until the window's thread has fired the timer
                    // again, or until the time limit is passed.
                    while (ticks == before && !stalled) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                        // Marks the work as stalled once one wait takes longer than
                        // kEventTimeoutMs.
                        stalled = waited.elapsed() > kEventTimeoutMs;
                    }
                }
                // Set only once all steps are done, so the check below shows that the body ran to
                // its end.
                reported = 10;
                // The last report, 10 of 10.
                progress(10, 10);
            });
        // Run reports completion, no step stalled, and the cursor set during the work was
        // restored.
        QVERIFY(completed);
        QVERIFY(!stalled);
        QCOMPARE(reported, std::size_t{10});
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // An error of the work reaches the caller on this thread; the cursor comes back.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 LongOperation(&window, QStringLiteral("Failing")).Run([](auto&) {
                                     throw std::runtime_error("Cannot open file \"x\".");
                                 }));
        // The cursor is restored even though the work failed.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

private:
    // Holds the temporary folder from initTestCase to cleanupTestCase, for the whole run.
    std::unique_ptr<qm::test::TempDir> tempDir_;
};

// Expands to the test's main function for this fixture class.
QM_APP_TEST_MAIN(PicturesTest)
#include "pictures_test.moc"
