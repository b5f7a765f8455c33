// The keyboard in the grid and the tree, the keys shown in the menus,
// files and folders dropped from a file manager, the drag's feedback, and
// where the file dialogs start.
#include "dropped_files.h"
#include "folder_tree_panel.h"
#include "image_viewer.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_grid.h"

#include "vault/layout.h"

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

#include <filesystem>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::Exists;
using qm::app::test::ImportThroughMenu;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::MakePicture;
using qm::app::test::MakeVaultFolder;
using qm::app::test::Node;
using qm::app::test::Refocus;
using qm::app::test::TestPrompts;
using qm::app::test::WaitForListing;
using qm::app::test::WhenShown;

namespace fs = std::filesystem;

namespace {

// Counts the record files (".dat") directly inside folder, hidden ones included, without looking
// into subfolders. The tests use it to see what an import or a delete left on disk, apart from
// what the grid shows. A folder that does not exist counts zero, because QDir then lists nothing.
int RecordsIn(const std::string& folder) {
    return int(QDir(QString::fromStdString(folder)).entryList({"*.dat"}, QDir::Files | QDir::Hidden).size());
}

// Builds a new QMimeData holding a file URL for each path, then one remote URL after them. The
// caller owns the result, and the tests wrap it in a unique_ptr. Because every list ends with the
// remote entry, each drop also checks that URLs which are not local files are ignored.
QMimeData* UriList(const std::vector<std::string>& paths) {
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
    urls << QUrl(QStringLiteral("https://example.invalid/remote.jpg"));  // not local: left out
    data->setUrls(urls);
    return data;
}

// A drag from outside the program (no source widget) over target, then a drop.
bool DropOn(QWidget* target, const QPoint& pos, const QMimeData* data) {
    // The events go straight to target through sendEvent, so no real drag session or drag source
    // is needed. The drop is sent only when the move event was accepted. A widget that refuses
    // during the move therefore returns false without ever receiving a drop, which is how the
    // refused cases below are told apart.
    QDragEnterEvent enter(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(pos, Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted()) return false;
    // This drop event's constructor takes a QPointF position, while the enter and move events
    // above take a QPoint.
    QDropEvent drop(QPointF(pos), Qt::CopyAction, data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

}  // namespace

// Each private slot runs as its own Qt Test case on the AppTest fixture. The fixture provides
// dir(), root(), StartShown() and the recorded prompts the slots read through TestPrompts().
class KeysAndDropsTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    // Reads the shortcut of each action found by object name. Delete appears on three actions, for
    // the main menu, the grid menu and the folder tree. Which of them a press reaches is checked
    // in keysInTheGrid and keysInTheTree by the question that gets asked.
    void menusShowTheirKeys() {
        MainWindow& window = StartShown();
        QCOMPARE(Action(&window, "importPicturesAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+I")));
        QCOMPARE(Action(&window, "exportSelectionAction")->shortcut(),
                 QKeySequence(QStringLiteral("Ctrl+E")));
        QCOMPARE(Action(&window, "deleteSelectionAction")->shortcut(), QKeySequence(QKeySequence::Delete));
        QCOMPARE(Action(&window, "gridDeleteSelectionAction")->shortcut(),
                 QKeySequence(QKeySequence::Delete));
        QCOMPARE(Action(&window, "renameFolderAction")->shortcut(), QKeySequence(QStringLiteral("F2")));
        QCOMPARE(Action(&window, "deleteFolderAction")->shortcut(), QKeySequence(QKeySequence::Delete));
        // Ctrl+I asks for the files to import, wherever the focus is.
        window.Folders().setFocus();
        QTest::keyClick(&window.Folders(), Qt::Key_I, Qt::ControlModifier);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Select the images to import..."));
    }

    // Three small pictures are imported through the menu. The keys then move the current index and
    // the selection, and the same keyboard-made selection feeds the export, the viewer and the
    // delete question.
    void keysInTheGrid() {
        const std::string source = fs::path(dir().path()).parent_path().string() + "/source";
        MainWindow& window = StartShown();
        ImportThroughMenu(window,
                          {MakePicture(source + "/a.png", 20, 10), MakePicture(source + "/b.png", 20, 10),
                           MakePicture(source + "/c.png", 20, 10)});
        ThumbnailGrid& grid = window.Grid();
        Refocus(&grid);
        // Ctrl+A selects all three. The navigation keys that follow move the current index, and
        // Home ends with a single selection, which is the "1 images" the delete question names
        // later.
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(grid.SelectedCount(), 3);
        QTest::keyClick(&grid, Qt::Key_End);
        QCOMPARE(grid.CurrentIndex(), 2);
        // With only three items, PageUp and PageDown are expected to go all the way from the last
        // item to the first and back.
        QTest::keyClick(&grid, Qt::Key_PageUp);
        QCOMPARE(grid.CurrentIndex(), 0);
        QTest::keyClick(&grid, Qt::Key_PageDown);
        QCOMPARE(grid.CurrentIndex(), 2);
        QTest::keyClick(&grid, Qt::Key_Home);
        QCOMPARE(grid.CurrentIndex(), 0);
        QCOMPARE(grid.SelectedCount(), 1);

        // Ctrl+E exports the selection, although the keyboard made it.
        const std::string target = fs::path(dir().path()).parent_path().string() + "/exported";
        fs::create_directories(target);
        // The folder answer is queued before the key is pressed, because the prompt takes its
        // reply from folderAnswers when export asks for a target.
        TestPrompts().folderAnswers.push_back(QString::fromStdString(target));
        QTest::keyClick(&grid, Qt::Key_E, Qt::ControlModifier);
        QCOMPARE(TestPrompts().Last().title,
                 QStringLiteral("Select target folder to extract the images to..."));
        QVERIFY(Exists(target + "/a.png"));
        Refocus(&grid);  // the export's progress may have shown

        // Return views the current picture.
        bool viewed = false;
        // The viewer is modal, so the handler is registered before Return is pressed. It records
        // whether the viewer opened on index 0 and closes it, so that keyClick can return.
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            viewed = static_cast<ImageViewer*>(dialog)->CurrentIndex() == 0;
            dialog->close();
        });
        QTest::keyClick(&grid, Qt::Key_Return);
        QVERIFY(viewed);
        Refocus(&grid);

        // Delete asks first; No keeps everything, Yes deletes the selection.
        TestPrompts().yesNoAnswers = {false};
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Are you sure you want to delete the 1 images?"));
        QCOMPARE(RecordsIn(root()), 3);
        TestPrompts().yesNoAnswers = {true};
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(RecordsIn(root()), 2);
        Refocus(&grid);
        // The delete reloads the listing, so the grid count is read only after WaitForListing.
        WaitForListing(window);
        QCOMPARE(grid.Count(), 2);
        // The next picture is selected, so that Delete can go on.
        QTRY_COMPARE(grid.SelectedCount(), 1);
        QTRY_VERIFY(window.StatusText().startsWith(QStringLiteral("Images: 2 \u2014 1 selected (")));
        // With nothing selected, Delete asks nothing.
        grid.DeselectAll();
        // The prompt count is taken here, so that the next check shows Delete with an empty
        // selection adds no prompt at all.
        const int asked = TestPrompts().Count();
        QTest::keyClick(&grid, Qt::Key_Delete);
        QCOMPARE(TestPrompts().Count(), asked);
    }

    // The tree's keys act on the current item: F2 renames it through the dialog, and Delete asks
    // before removing it. On the root, F2 does nothing and Delete gives an error.
    void keysInTheTree() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        MainWindow& window = StartShown();
        FolderTreePanel& tree = window.Folders();
        tree.setFocus();
        // The keyboard selects the folder; F2 renames it through the dialog.
        tree.setCurrentItem(Node(window, "Images/Trips"));
        // The handler selects the offered name first, so the typed text replaces it instead of
        // being added to it.
        WhenShown(QStringLiteral("renameFolderDialog"), [](QDialog* dialog) {
            QLineEdit* name = qm::app::test::Edit(dialog, "folderNameEdit");
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("Journeys"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::keyClick(&tree, Qt::Key_F2);
        QVERIFY(Exists(root() + "/Journeys"));
        QVERIFY(!Exists(root() + "/Trips"));

        // Delete asks the folder question, naming the folder.
        tree.setCurrentItem(Node(window, "Images/Journeys"));
        // Focus goes back to the tree before each key, since a dialog shown in between can keep
        // it.
        Refocus(&tree);
        TestPrompts().yesNoAnswers = {true};
        QTest::keyClick(&tree, Qt::Key_Delete);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().text,
                 QStringLiteral("Are you sure you want to remove the selected folder Journeys?\n"
                                "All subfolder and files will be deleted too!"));
        QVERIFY(!Exists(root() + "/Journeys"));
        // Once the folder is deleted, the current item falls back to the root, the tree's first
        // top-level item.
        QCOMPARE(tree.currentItem(), tree.topLevelItem(0));
        Refocus(&tree);

        // The root: F2 does nothing, Delete says it cannot be deleted.
        const int asked = TestPrompts().Count();
        // On the root, F2 shows no dialog and records no prompt, so the count stays the same.
        // Delete records one error prompt rather than a question.
        QTest::keyClick(&tree, Qt::Key_F2);
        QCOMPARE(TestPrompts().Count(), asked);
        Refocus(&tree);
        QTest::keyClick(&tree, Qt::Key_Delete);
        QCOMPARE(TestPrompts().Count(), asked + 1);
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("You cannot delete the root folder."));
    }

    // The pictures are made outside the vault's data folder: a single photo, a text file, and a
    // folder with a nested subfolder, each holding one picture.
    void filesAndFoldersDroppedAreImported() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        const std::string outside = fs::path(dir().path()).parent_path().string();
        const std::string photo = MakePicture(outside + "/drop/photo.png", 30, 20);
        const std::string note = outside + "/drop/note.txt";
        qm::app::test::WriteFileBytes(note, "not a picture");
        MakePicture(outside + "/drop/Holiday/beach.png", 10, 10);
        MakePicture(outside + "/drop/Holiday/Day2/sea.png", 10, 10);
        MainWindow& window = StartShown();
        ThumbnailGrid& grid = window.Grid();

        // Onto the grid (listing the root): the picture file here, the folder
        // as a folder import below it; the text file and the web address are
        // left out.
        std::unique_ptr<QMimeData> data(UriList({photo, note, outside + "/drop/Holiday"}));
        // DroppedFrom is checked on its own first. Its files hold only the picture. The text file
        // and the remote URL are left out, and the dropped folder is not among the files.
        QCOMPARE(DroppedFrom(data.get()).files, std::vector<std::string>{photo});
        QVERIFY(DropOn(grid.viewport(), grid.viewport()->rect().center(), data.get()));
        // The import does not finish within the drop, so the counts are polled up to
        // kEventTimeoutMs. The photo lands in the root, and the dropped folder is rebuilt below
        // the root with its subfolder.
        QTRY_COMPARE_WITH_TIMEOUT(RecordsIn(root()), 1, kEventTimeoutMs);
        QTRY_COMPARE_WITH_TIMEOUT(RecordsIn(root() + "/Holiday/Day2"), 1, kEventTimeoutMs);
        // RecordsIn does not look into subfolders, so Holiday counts only its own beach picture,
        // even though Day2 below it holds one too.
        QCOMPARE(RecordsIn(root() + "/Holiday"), 1);
        WaitForListing(window);
        QCOMPARE(grid.Count(), 1);
        QVERIFY(Node(window, "Images/Holiday/Day2") != nullptr);
        // A drop on the grid leaves the root listed. The imported folder appears in the tree but
        // is not listed.
        QCOMPARE(window.Pictures().ListedFolder(), root());

        // Onto a folder of the tree: imported there, which is then listed.
        FolderTreePanel& tree = window.Folders();
        const QPoint trips = tree.visualItemRect(Node(window, "Images/Trips")).center();
        std::unique_ptr<QMimeData> one(UriList({photo}));
        // An enter event alone is sent first, so the highlight can be read while the drag lasts. A
        // leave event then clears it before the full drop is sent.
        QDragEnterEvent over(trips, Qt::CopyAction, one.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(tree.viewport(), &over);
        QVERIFY(over.isAccepted());
        // The folder under the pointer is highlighted while the drag lasts.
        QCOMPARE(tree.DropTarget(), Node(window, "Images/Trips"));
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(tree.viewport(), &leave);
        QVERIFY(tree.DropTarget() == nullptr);
        QVERIFY(DropOn(tree.viewport(), trips, one.get()));
        QTRY_COMPARE_WITH_TIMEOUT(RecordsIn(root() + "/Trips"), 1, kEventTimeoutMs);
        // A drop on a tree folder imports into that folder and then lists it, which happens after
        // the import. The tree's current item moves there too.
        QTRY_COMPARE_WITH_TIMEOUT(window.Pictures().ListedFolder(), root() + "/Trips", kEventTimeoutMs);
        QCOMPARE(tree.currentItem(), Node(window, "Images/Trips"));
        WaitForListing(window);
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 1"));

        // Nothing importable, or below the last row: refused.
        std::unique_ptr<QMimeData> text(UriList({note}));
        QVERIFY(!DropOn(grid.viewport(), grid.viewport()->rect().center(), text.get()));
        // The first drop holds only a text file, so nothing is importable. The second lands two
        // pixels above the bottom of the tree's viewport, below its few rows, where no folder
        // lies. Both are refused with no prompt.
        QVERIFY(!DropOn(tree.viewport(), QPoint(5, tree.viewport()->height() - 2), one.get()));
        QCOMPARE(TestPrompts().Count(), 0);
    }

    // DragPicture draws a thumbnail with a count badge. The same thumbnail with counts 1 and 3
    // gives pictures of one size that differ, so the count changes the drawing only, not the size.
    void theDragPictureCountsThePictures() {
        QImage thumbnail(100, 75, QImage::Format_RGB32);
        thumbnail.fill(QColor(0, 90, 200));
        const QImage one = DragPicture(thumbnail, 1).toImage();
        const QImage three = DragPicture(thumbnail, 3).toImage();
        QCOMPARE(one.size(), three.size());
        QVERIFY(one != three);
        // The badge at the top right is red; the thumbnail shows below it.
        const QColor badge = three.pixelColor(three.width() - 4, 11);
        QVERIFY2(badge.red() > 150 && badge.green() < 80, qPrintable(badge.name()));
        const QColor picture = three.pixelColor(20, 50);
        QVERIFY2(picture.blue() > 150 && picture.red() < 60, qPrintable(picture.name()));
    }

    // HOME and XDG_CONFIG_HOME point into the test's scratch folder, so the Pictures lookup and
    // any settings kept under the configuration location stay inside it. Both are restored at the
    // end.
    void fileDialogsStartInPicturesThenWhereTheUserWas() {
        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        const std::string home = fs::path(dir().path()).parent_path().string() + "/home";
        fs::create_directories(home + "/config");
        qputenv("HOME", QByteArray::fromStdString(home));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home + "/config"));
        const QString homePath = QString::fromStdString(home);

        // Get falls back to the home folder while no Pictures folder exists, and returns Pictures
        // once it is made. After RememberFiles it returns the folder of the remembered file, and
        // RememberFolder replaces that with the folder given.
        DialogStartFolder start;
        QCOMPARE(start.Get(), homePath);  // no Pictures folder
        fs::create_directories(home + "/Pictures/Trips");
        QCOMPARE(start.Get(), homePath + QStringLiteral("/Pictures"));
        start.RememberFiles({homePath + QStringLiteral("/Pictures/Trips/a.jpg")});
        QCOMPARE(start.Get(), homePath + QStringLiteral("/Pictures/Trips"));
        start.RememberFolder(homePath);
        QCOMPARE(start.Get(), homePath);

        // The program's own dialogs: the first opens in Pictures, the next
        // where the files were chosen.
        MessageBoxPrompts prompts;
        // opened receives, through the captured reference, the folder the dialog showed when it
        // opened.
        QString opened;
        auto choose = [&](const QString& file) {
            WhenShown(QStringLiteral("filesDialog"), [&opened, file](QDialog* dialog) {
                auto* files = static_cast<QFileDialog*>(dialog);
                opened = files->directory().absolutePath();
                // An empty file stands for cancelling. The dialog is rejected, but the folder it
                // opened in has already been recorded.
                if (file.isEmpty()) {
                    files->reject();
                } else {
                    // Typed, as a user may: the dialog's own view of the
                    // folder is read on a thread and may not be there yet.
                    auto* name = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                    QVERIFY(name != nullptr);
                    name->setText(file);
                    // accept is called through the meta-object system, by its name as a slot, on
                    // the dialog found by the handler.
                    QMetaObject::invokeMethod(files, "accept");
                }
            });
        };
        const QString chosen = homePath + QStringLiteral("/Pictures/Trips/a.jpg");
        qm::app::test::WriteFileBytes(chosen.toStdString(), "x");
        choose(chosen);
        const QStringList files = prompts.ChooseFiles(
            nullptr, QStringLiteral("Select the images to import..."), QStringLiteral("All (*.jpg)"));
        QCOMPARE(opened, homePath + QStringLiteral("/Pictures"));
        QCOMPARE(files, QStringList{chosen});
        choose(QString());
        prompts.ChooseFiles(nullptr, QStringLiteral("Select the images to import..."),
                            QStringLiteral("All (*.jpg)"));
        QCOMPARE(opened, homePath + QStringLiteral("/Pictures/Trips"));

        // An unset XDG_CONFIG_HOME is removed again rather than set back, since its saved value is
        // null.
        qputenv("HOME", oldHome);
        if (oldConfig.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", oldConfig);
    }
};

// The macro supplies the test program's main for this class. The moc include compiles the
// meta-object code that the Q_OBJECT class in this .cpp file needs.
QM_APP_TEST_MAIN(KeysAndDropsTest)
#include "keys_and_drops_test.moc"
