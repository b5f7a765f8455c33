// The grid follows the tree, every command acts on the folder on screen, and
// the window works beside the command-line tool and other programs: it holds
// the vault's lock only while it writes, shows what they change, and a
// second start brings the first forward.
#include "folder_tree_panel.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "single_instance.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "vault_lock_controller.h"

#include "platform/paths.h"
#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/journal.h"
#include "vault/vault.h"
#include "vault/vault_session.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::MakePicture;
using qm::app::test::MakeVaultFolder;
using qm::app::test::Node;
using qm::app::test::TestPrompts;
using qm::app::test::WaitForListing;
using qm::app::test::WhenShown;

namespace fs = std::filesystem;

namespace {

int RecordsIn(const std::string& folder) {
    return int(qm::PairedThumbnailNames(folder).size());
}

void Refocus(QWidget* widget) {
    widget->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(widget->window()));
    widget->setFocus();
}

// The tool, run to its end on the data folder with the test's password.
struct ToolRun {
    int status = -1;
    QString out;
    QString err;
};

ToolRun RunTool(const std::string& dataDir, const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(QM_CLI_PATH),
               QStringList{QStringLiteral("--data-dir"), QString::fromStdString(dataDir),
                           QStringLiteral("--password-stdin")} +
                   arguments);
    tool.write((qm::app::test::kPassword + QLatin1Char('\n')).toUtf8());
    tool.closeWriteChannel();
    ToolRun run;
    if (!tool.waitForFinished(120000)) return run;
    run.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

}  // namespace

class SideBySideTest : public qm::app::test::AppTest {
    Q_OBJECT

    std::string Outside(const std::string& name) const {
        return fs::path(dir().path()).parent_path().string() + "/" + name;
    }
    // Pictures in a vault folder, imported as the tool would, before the window starts.
    void Fill(const std::string& folder, int count) {
        qm::VaultSession filler(dir().path(), qm::kCheapestVerifierHashCost);
        filler.Open(qm::Vault::Access::Write);
        QVERIFY(filler.Unlock(qm::app::test::kPassword.toStdString()));
        std::vector<std::string> files;
        for (int i = 0; i < count; ++i) {
            files.push_back(MakePicture(
                Outside("fill/" + std::to_string(i) + "-" + fs::path(folder).filename().string() + ".png"),
                20 + i, 10));
        }
        qm::ImportImages(filler.vault(), filler.Key(), files, folder);
    }

private slots:
    void theTreeKeysListTheFolderTheyMoveTo() {
        MakeVaultFolder(dir().path(), root(), "Alpha");
        MakeVaultFolder(dir().path(), root(), "Beta");
        Fill(root() + "/Alpha", 1);
        Fill(root() + "/Beta", 2);
        MainWindow& window = StartShown();
        FolderTreePanel& tree = window.Folders();
        WaitForListing(window);
        Refocus(&tree);

        struct Step {
            Qt::Key key;
            const char* listed;  // below the root; "" for the root itself
            int count;
        };
        const Step steps[] = {
            {Qt::Key_Down, "/Alpha", 1}, {Qt::Key_Down, "/Beta", 2}, {Qt::Key_Home, "", 0},
            {Qt::Key_End, "/Beta", 2},   {Qt::Key_Up, "/Alpha", 1},  {Qt::Key_Return, "/Alpha", 1},
        };
        for (const Step& step : steps) {
            QTest::keyClick(&tree, step.key);
            const std::string listed = root() + step.listed;
            QCOMPARE(window.Pictures().ListedFolder(), listed);
            QCOMPARE(tree.ListedFolder(), listed);
            QCOMPARE(tree.SelectedDiskPath(), listed);
            WaitForListing(window);
            QCOMPARE(window.Grid().Count(), step.count);
            QCOMPARE(window.StatusText(), QStringLiteral("Images: %1").arg(step.count));
        }

        // Return also lists what changed meanwhile.
        fs::remove(root() + "/Alpha/" + qm::PairedThumbnailNames(root() + "/Alpha").at(0));
        QTest::keyClick(&tree, Qt::Key_Return);
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 0);

        // A press on one folder dragged off onto another ends on the one listed.
        const QPoint beta = tree.visualItemRect(Node(window, "Images/Beta")).center();
        const QPoint alpha = tree.visualItemRect(Node(window, "Images/Alpha")).center();
        QTest::mousePress(tree.viewport(), Qt::LeftButton, {}, beta);
        QTest::mouseMove(tree.viewport(), alpha);
        QTest::mouseRelease(tree.viewport(), Qt::LeftButton, {}, alpha);
        QCOMPARE(tree.SelectedDiskPath(), window.Pictures().ListedFolder());
    }

    void commandsActOnTheFolderOnScreen() {
        MakeVaultFolder(dir().path(), root(), "Big");
        MakeVaultFolder(dir().path(), root(), "Summer");
        MainWindow& window = StartShown();
        FolderTreePanel& tree = window.Folders();
        WaitForListing(window);
        Refocus(&tree);
        QTest::keyClick(&tree, Qt::Key_Down);  // Big, by the keyboard alone
        QCOMPARE(window.Pictures().ListedFolder(), root() + "/Big");

        // Ctrl+I imports into it and it stays listed.
        const std::string photo = MakePicture(Outside("cmd/photo.png"), 30, 20);
        TestPrompts().fileAnswers.push_back({QString::fromStdString(photo)});
        QTest::keyClick(&tree, Qt::Key_I, Qt::ControlModifier);
        WaitForListing(window);
        QCOMPARE(RecordsIn(root() + "/Big"), 1);
        QCOMPARE(RecordsIn(root() + "/Summer"), 0);
        QCOMPARE(window.Pictures().ListedFolder(), root() + "/Big");
        QCOMPARE(window.Grid().Count(), 1);
        QCOMPARE(window.NoticeText(), QStringLiteral("Imported 1 picture"));

        // A new folder goes into it; it stays selected and listed.
        WhenShown(QStringLiteral("newFolderDialog"), [](QDialog* dialog) {
            QTest::keyClicks(qm::app::test::Edit(dialog, "folderNameEdit"), QStringLiteral("Inner"));
            QTest::keyClick(qm::app::test::Edit(dialog, "folderNameEdit"), Qt::Key_Return);
        });
        Action(&tree, "createFolderAction")->trigger();
        QVERIFY(Node(window, "Images/Big/Inner") != nullptr);
        QCOMPARE(tree.SelectedTreePath(), std::string("Images/Big"));
        QCOMPARE(window.Pictures().ListedFolder(), root() + "/Big");

        // F2's new name is listed under that name.
        Refocus(&tree);
        WhenShown(QStringLiteral("renameFolderDialog"), [](QDialog* dialog) {
            QLineEdit* name = qm::app::test::Edit(dialog, "folderNameEdit");
            name->selectAll();
            QTest::keyClicks(name, QStringLiteral("Huge"));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QTest::keyClick(&tree, Qt::Key_F2);
        QCOMPARE(tree.SelectedTreePath(), std::string("Images/Huge"));
        QCOMPARE(window.Pictures().ListedFolder(), root() + "/Huge");
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 1);
    }

    void aFolderImportStaysOnItsFolderAndSaysWhatItLeftOut() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        const std::string source = Outside("Holiday");
        // Spellings the classic list left out.
        MakePicture(source + "/a.jpeg", 30, 20);
        fs::rename(MakePicture(source + "/b.png", 30, 20, Qt::blue), source + "/b.TIFF");
        fs::rename(MakePicture(source + "/Day2/c.jpg", 30, 20, Qt::red), source + "/Day2/c.jpe");
        qm::app::test::WriteFileBytes(source + "/notes.txt", "no picture");
        qm::app::test::WriteFileBytes(source + "/Day2/clip.mp4", "no picture either");
        MainWindow& window = StartShown();
        FolderTreePanel& tree = window.Folders();
        tree.setCurrentItem(Node(window, "Images/Trips"));
        WaitForListing(window);

        TestPrompts().folderAnswers.push_back(QString::fromStdString(source));
        Action(&window, "importFolderAction")->trigger();
        WaitForListing(window);
        QCOMPARE(window.NoticeText(), QStringLiteral("Imported 3 pictures; 2 files skipped (not pictures)"));
        QCOMPARE(RecordsIn(root() + "/Trips/Holiday"), 2);
        QCOMPARE(RecordsIn(root() + "/Trips/Holiday/Day2"), 1);
        // The new folders are in the tree; the view stayed where it was.
        QVERIFY(Node(window, "Images/Trips/Holiday/Day2") != nullptr);
        QCOMPARE(tree.SelectedTreePath(), std::string("Images/Trips"));
        QCOMPARE(window.Pictures().ListedFolder(), root() + "/Trips");

        // Again: nothing is added, and it says why.
        TestPrompts().folderAnswers.push_back(QString::fromStdString(source));
        Action(&window, "importFolderAction")->trigger();
        WaitForListing(window);
        QCOMPARE(
            window.NoticeText(),
            QStringLiteral("Imported 0 pictures; 2 files skipped (not pictures); 3 already in this folder"));
        QCOMPARE(RecordsIn(root() + "/Trips/Holiday"), 2);
        QCOMPARE(RecordsIn(root() + "/Trips/Holiday/Day2"), 1);
        QCOMPARE(window.Pictures().ListedFolder(), root() + "/Trips");
        QCOMPARE(TestPrompts().Count(), 2);  // the two folder choices, no error
    }

    void theToolImportsIntoTheFolderOnScreenWhileTheWindowIsOpen() {
        Fill(root(), 2);
        MainWindow& window = StartShown();
        ThumbnailGrid& grid = window.Grid();
        WaitForListing(window);
        QCOMPARE(grid.Count(), 2);
        grid.SetSelected(1, true);
        const std::string selected = grid.Tag(1).thumbnailPath;

        // Between its own changes the window holds no lock: a writer gets it at once.
        {
            const qm::Vault writer =
                qm::Vault::Open(dir().path(), qm::Vault::Access::Write, std::chrono::milliseconds(0));
            QVERIFY(writer.Writable());
        }
        const std::string photo = MakePicture(Outside("tool/new.png"), 44, 33, Qt::green);
        const ToolRun imported =
            RunTool(dir().path(), {QStringLiteral("import"), QString::fromStdString(photo)});
        QCOMPARE(imported.status, 0);
        QCOMPARE(imported.out, QStringLiteral("Imported 1 picture.\n"));
        // The grid shows it, and the selection stays on its picture.
        QTRY_COMPARE(grid.Count(), 3);
        WaitForListing(window);
        QCOMPARE(grid.SelectedCount(), 1);
        QCOMPARE(grid.Tag(grid.SelectedIndices().front()).thumbnailPath, selected);
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Images: 3 \u2014 1 selected")));

        // A folder another program makes appears in the tree; the view stays.
        MakeVaultFolder(dir().path(), root(), "Made elsewhere");
        QTRY_VERIFY(Node(window, "Images/Made elsewhere") != nullptr);
        QCOMPARE(window.Pictures().ListedFolder(), root());

        // Locked, the window lets the tool work all the same; unlocked, it shows what came.
        window.Locking().Lock();
        QVERIFY(window.Locking().Locked());
        const std::string another = MakePicture(Outside("tool/another.png"), 45, 33, Qt::yellow);
        QCOMPARE(RunTool(dir().path(), {QStringLiteral("import"), QString::fromStdString(another)}).status,
                 0);
        QCOMPARE(RecordsIn(root()), 4);
    }

    void aMoveAnotherProgramIsMakingListsNoPictureTwice() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        Fill(root(), 2);
        const std::vector<std::string> names = qm::PairedThumbnailNames(root());
        QCOMPARE(names.size(), std::size_t(2));
        const std::string moving = names[0].substr(0, names[0].find('.'));

        // Another program holds the lock and has begun to move the first
        // picture to Trips: the window, a reader meanwhile, lists what the
        // move will leave in the root.
        std::optional<qm::Vault> writer;
        writer.emplace(qm::Vault::Open(dir().path(), qm::Vault::Access::Write, std::chrono::milliseconds(0)));
        writer->journal().Begin({qm::MoveRecord{writer->Relative(root() + "/Trips")},
                                 qm::PairRecord{writer->Relative(root()), moving, moving}});
        MainWindow& window = StartShown();
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 1);
        QCOMPARE(qm::platform::NameOf(window.Grid().Tag(0).thumbnailPath), names[1]);
        window.Pictures().ListFolder(root() + "/Trips");
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 0);

        // The move goes through and ends: the picture is in Trips, once.
        for (const char* ext : {qm::kThumbnailExt, qm::kRecordExt}) {
            fs::rename(root() + "/" + moving + ext, root() + "/Trips/" + moving + ext);
        }
        writer->journal().End();
        writer.reset();
        QTRY_COMPARE(window.Grid().Count(), 1);
        window.Pictures().ListFolder(root());
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 1);
        QCOMPARE(qm::platform::NameOf(window.Grid().Tag(0).thumbnailPath), names[1]);
    }

    void aSecondStartBringsTheFirstForward() {
        QTemporaryDir runtime;
        QVERIFY(runtime.isValid());
        const QString name = runtime.filePath(QStringLiteral("quillmoor.socket"));
        // Nobody there yet: the first start listens.
        SingleInstance first(name);
        QVERIFY(!first.AskRunningToComeForward());
        QVERIFY(first.Listen());
        QSignalSpy asked(&first, &SingleInstance::ComeForwardRequested);

        SingleInstance second(name);
        QVERIFY(second.AskRunningToComeForward());
        QTRY_COMPARE(asked.count(), 1);

        // A socket left behind by a start that was killed is taken over.
        const QString stale = runtime.filePath(QStringLiteral("stale.socket"));
        ::close(qm::app::test::BindSocketAt(stale.toStdString()));
        QVERIFY(QFile::exists(stale));
        SingleInstance later(stale);
        QVERIFY(!later.AskRunningToComeForward());
        QVERIFY(later.Listen());
        QVERIFY(SingleInstance(stale).AskRunningToComeForward());
    }
};

QM_APP_TEST_MAIN(SideBySideTest)
#include "side_by_side_test.moc"
