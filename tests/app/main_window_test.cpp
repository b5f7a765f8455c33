// The main window: start-up and the password gate, layout, menus and status,
// the column count, settings, the folder tree and the folder operations, and
// the default error box.
#include "main_window.h"
#include "error_box.h"
#include "folder_tree_panel.h"
#include "icons.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "start_up.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "version.h"
#include "window_geometry.h"

#include "vault/folder_ops.h"
#include "vault/import.h"
#include "vault/layout.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QAction>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QWindow>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::BindSocketAt;
using qm::app::test::Edit;
using qm::app::test::Exists;
using qm::app::test::KeyText;
using qm::app::test::kPassword;
using qm::app::test::MakeVaultFolder;
using qm::app::test::Node;
using qm::app::test::PromptCall;
using qm::app::test::ReadFileBytes;
using qm::app::test::ShowAndWait;
using qm::app::test::TestPrompts;
using qm::app::test::WhenShown;
using qm::app::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

// Gives the window an outer size, frame included.
void ResizeOuter(QWidget& window, int width, int height) {
    // frameGeometry minus size is what the frame adds in width and height. Taking it from the
    // wanted outer size gives the client size that resize expects. For example, a 10x30 frame and
    // a wanted 750x560 resize the client to 740x530.
    const QSize frame = window.frameGeometry().size() - window.size();
    window.resize(width - frame.width(), height - frame.height());
}

// The settings file as "Section/Key" -> value, and its keys in file order.
struct IniFile {
    // Keys read as "Section/Key". A key that appears twice keeps its last value but is listed
    // twice in order.
    std::map<QString, QString> values;
    // The keys in the order they were read, so tests can check the order in which they were
    // written.
    QStringList order;
};
// Parses the file line by line after trimming. A line that starts with "[" sets the section to the
// text between its first and last characters, so "[Screen]" gives "Screen". Any other line holding
// "=" becomes a key, and all remaining lines are skipped.
IniFile ReadIniFile(const std::string& path) {
    IniFile ini;
    QString section;
    for (const QByteArray& raw : ReadFileBytes(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.size() - 2);
        } else if (line.contains(QLatin1Char('='))) {
            // The key is the text before the first "=" and the value is everything after it, so
            // "a=b=c" gives key a with value "b=c".
            const QString key = section + QLatin1Char('/') + line.section(QLatin1Char('='), 0, 0);
            ini.values[key] = line.section(QLatin1Char('='), 1);
            ini.order << key;
        }
    }
    return ini;
}

// The tree as text: "Images(Holiday(Beach),Work)".
QString TreeText(const QTreeWidgetItem* item) {
    // Recursive: a leaf gives its text alone, and a folder with children gives its text followed
    // by the children's texts in tree order, joined by commas in brackets.
    QString text = item->text(0);
    if (item->childCount() == 0) return text;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i) children << TreeText(item->child(i));
    return text + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

QString TreeText(MainWindow& window) {
    // The tree has a single top-level item, the root, so it is the starting point.
    return TreeText(window.Folders().topLevelItem(0));
}

// Presses the right button at the centre of the item found by its tree path, which selects the
// folder and opens its menu. If the path is not found, QVERIFY2 records the failure and returns
// from this helper only.
void RightClick(MainWindow& window, const QString& treePath) {
    QTreeWidgetItem* item = Node(window, treePath);
    QVERIFY2(item != nullptr, qPrintable(treePath));
    FolderTreePanel& tree = window.Folders();
    QTest::mousePress(tree.viewport(), Qt::RightButton, {}, tree.visualItemRect(item).center());
}

QString Selected(MainWindow& window) {
    // The selected folder's tree path, such as "Images/Holiday/Beach", as a QString for
    // comparisons.
    return QString::fromStdString(window.Folders().SelectedTreePath());
}

bool SameImage(const QIcon& a, const QIcon& b) {
    // Compares two icons by rendering both at 16x16 and comparing the images.
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

// A menu's items as their captions, "-" for a separator.
QStringList Captions(const QMenu* menu) {
    // Captions keep their "&" access markers, so the expected lists check the access letters too.
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    }
    return captions;
}

QMenu* GridMenu(MainWindow& window) {
    return window.findChild<QMenu*>(QStringLiteral("gridMenu"));
}

QSplitter* Splitter(MainWindow& window) {
    return window.findChild<QSplitter*>(QStringLiteral("splitter"));
}

QAction* ThumbSizeAction(MainWindow& window, int pixels) {
    // Action names follow the pattern "thumbSize<pixels>Action", so 150 looks for
    // thumbSize150Action.
    return Action(&window, qPrintable(QStringLiteral("thumbSize%1Action").arg(pixels)));
}

// Throws from event handling when it receives a QEvent::User event, so a test can see what happens
// to an exception that reaches the event loop. Every other event goes on to QObject.
class Thrower : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Boom");
        return QObject::event(event);
    }
};

}  // namespace

class MainWindowTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    // The stored password is forgotten first, so Start shows the initial configuration dialog. The
    // handler tries two different passwords first, then two equal ones.
    void firstStartChoosesThePassword() {
        ForgetPassword();
        bool shownBeforeWindow = false;
        // Start blocks while the modal dialog runs, so the handler is registered beforehand. It
        // checks that no MainWindow exists yet when the dialog shows.
        WhenShown(QStringLiteral("initialConfigurationDialog"), [&](QDialog* dialog) {
            // The gate runs before the window exists.
            const QWidgetList windows = QApplication::topLevelWidgets();
            shownBeforeWindow = std::none_of(windows.begin(), windows.end(), [](QWidget* widget) {
                return qobject_cast<MainWindow*>(widget) != nullptr;
            });
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Initial Configuration"));
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("one"));
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
            QTest::keyClicks(Edit(dialog, "repetitionEdit"), QStringLiteral("two"));
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
            QCOMPARE(TestPrompts().Last().text, QStringLiteral("The password you have entered donot match!"));
            // After the mismatch message, focus is back in the first field. The test clears both
            // fields before typing the matching pair.
            QCOMPARE(dialog->focusWidget(), Edit(dialog, "passwordEdit"));
            Edit(dialog, "passwordEdit")->clear();
            Edit(dialog, "repetitionEdit")->clear();
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("abc"));
            QTest::keyClicks(Edit(dialog, "repetitionEdit"), QStringLiteral("abc"));
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
        });
        MainWindow* window = Start();

        QVERIFY(shownBeforeWindow);
        QVERIFY(window != nullptr);
        // Once chosen, the new vault's recovery key is shown, once.
        QCOMPARE(TestPrompts().Count(), 2);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("recoveryKey"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Recovery key"));
        const std::string recoveryKey = TestPrompts().Last().text.toStdString();
        QVERIFY2(QRegularExpression(QStringLiteral("^[2-9A-HJ-NP-Z]{4}(-[2-9A-HJ-NP-Z]{4}){5}$"))
                     .match(TestPrompts().Last().text)
                     .hasMatch(),
                 recoveryKey.c_str());
        // The pictures are keyed with the recovery key's verifier text; the
        // file holds the key sealed under the password, then CR LF.
        const QByteArray stored = ReadFileBytes(dir().file("userdata.dat"));
        // chopped(2) removes the CR LF before unsealing. Unsealing with the chosen password gives
        // back the recovery key that was shown.
        QVERIFY(stored.startsWith("$sealed$v=1$") && stored.endsWith("\r\n"));
        std::string unsealed;
        QVERIFY(qm::UnsealVerifier(stored.chopped(2).toStdString(), "abc", unsealed));
        QCOMPARE(unsealed, recoveryKey);
        // The session's key text is derived from the recovery key and the default phrase, not from
        // the password typed.
        QCOMPARE(KeyText(session()), qm::GetEncryptedText(recoveryKey, qm::kDefaultVerifierPhrase));
        // Then the tree, the root listed, the status line.
        QCOMPARE(TreeText(*window), QStringLiteral("Images"));
        QCOMPARE(window->Folders().ListedFolder(), root());
        QCOMPARE(window->StatusText(), QStringLiteral("Images: 0"));
        QVERIFY(std::filesystem::is_directory(root()));
    }

    void laterStartsAskForThePassword() {
        // The stored file comes from the fixture and is read before starting, so the file left
        // afterwards can be compared with it.
        const QByteArray stored = ReadFileBytes(dir().file("userdata.dat"));
        WhenShown(QStringLiteral("unlockDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("Correct horse"));
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
            // After a wrong password the dialog stays open with its field emptied, so the right
            // password is typed into a blank field.
            QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
            QVERIFY(Edit(dialog, "passwordEdit")->text().isEmpty());
            QTest::keyClicks(Edit(dialog, "passwordEdit"), kPassword);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
        });
        MainWindow* window = Start(QString());
        QVERIFY(window != nullptr);
        QCOMPARE(TestPrompts().Count(), 1);
        // The stored verifier matches the session's key, and the file is left unchanged by
        // unlocking.
        QVERIFY(qm::VerifierMatches(stored.chopped(2).toStdString(), KeyText(session())));
        QCOMPARE(ReadFileBytes(dir().file("userdata.dat")), stored);
        QCOMPARE(window->Folders().topLevelItemCount(), 1);
    }

    void cancellingThePasswordEndsTheProgramWritingNothing_data() {
        // false: no stored file, so the initial configuration dialog shows; true: a stored file,
        // so the unlock dialog shows.
        QTest::addColumn<bool>("stored");
        QTest::newRow("initial configuration") << false;
        QTest::newRow("ask for the password") << true;
    }

    void cancellingThePasswordEndsTheProgramWritingNothing() {
        QFETCH(bool, stored);
        if (!stored) ForgetPassword();
        const QByteArray before = ReadFileBytes(dir().file("userdata.dat"));
        WhenShown(stored ? QStringLiteral("unlockDialog") : QStringLiteral("initialConfigurationDialog"),
                  [stored](QDialog* dialog) {
                      QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("typed"));
                      // Escape goes to the last field of each dialog: the only field when
                      // unlocking, and the repetition field at the initial configuration.
                      QLineEdit* field = Edit(dialog, stored ? "passwordEdit" : "repetitionEdit");
                      QTest::keyClick(field, Qt::Key_Escape);
                  });
        // A cancelled gate gives no window. Stop follows, so that anything written on shutdown
        // would already be on disk before the files are checked.
        QCOMPARE(Start(QString()), nullptr);
        QVERIFY(KeyText(session()).empty());
        Stop();
        QVERIFY(!Exists(dir().file("quillmoor.ini")));
        QCOMPARE(ReadFileBytes(dir().file("userdata.dat")), before);
        QCOMPARE(Exists(dir().file("userdata.dat")), stored);
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void verifierPhraseComesFromTheSettings() {
        ForgetPassword();
        // The phrase is read from the [Security] section at start, before the dialog, and is used
        // to derive the key text in place of the default.
        WriteFileBytes(dir().file("quillmoor.ini"), "[Security]\nVerifierPhrase=quiet amber river lattice\n");
        WhenShown(QStringLiteral("initialConfigurationDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("a"));
            QTest::keyClicks(Edit(dialog, "repetitionEdit"), QStringLiteral("a"));
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
        });
        QVERIFY(Start() != nullptr);
        // The recovery key's verifier text is computed with the phrase.
        const std::string recoveryKey = TestPrompts().Last().text.toStdString();
        const std::string key = qm::GetEncryptedText(recoveryKey, "quiet amber river lattice");
        QVERIFY(key != qm::GetEncryptedText(recoveryKey, qm::kDefaultVerifierPhrase));
        QCOMPARE(KeyText(session()), key);
    }

    // Where the settings put the window, or centred in the work area at its
    // design size when they hold nothing.
    void theGateIsCentredWhereTheWindowWillAppear_data() {
        // The settings text written before start. stored says whether it holds a window place; an
        // empty text writes no file.
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored place and size")
            << QByteArray("[Screen]\nLeft=40\nTop=30\nWidth=750\nHeight=560\n") << true;
        QTest::newRow("no settings") << QByteArray() << false;
    }

    void theGateIsCentredWhereTheWindowWillAppear() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, stored);
        if (!settings.isEmpty()) WriteFileBytes(dir().file("quillmoor.ini"), settings);
        QRect dialogPlace;
        WhenShown(QStringLiteral("unlockDialog"), [&](QDialog* dialog) {
            // The dialog's place and size are recorded while it shows, before the window appears.
            dialogPlace = QRect(dialog->pos(), dialog->size());
            QTest::keyClicks(Edit(dialog, "passwordEdit"), kPassword);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
        });
        MainWindow* window = Start(QString());
        QVERIFY(window != nullptr);
        ShowAndWait(*window);
        // The window takes the place the dialog was centred over, both by
        // their outer rectangles, frames included.
        QTRY_VERIFY(!window->windowHandle()->frameMargins().isNull() || FrameEstimate().isNull());
        const QRect windowFrame = OuterRect(window);
        // Only the stored row has an exact rectangle to compare. Without settings the place
        // depends on the screen.
        if (stored) QTRY_COMPARE(OuterRect(window), QRect(40, 30, 750, 560));
        QCOMPARE(dialogPlace.size(), QSize(383, 136));
        const QMargins m = FrameEstimate();
        // The dialog's outer size is its fixed 383x136 plus the estimated frame, and that
        // rectangle is centred in the window's outer rectangle. With margins of zero and a window
        // at 40,30 sized 750x560, the dialog's corner is 40 + (750 - 383) / 2 = 223 and 30 + (560
        // - 136) / 2 = 242.
        const QSize outer(383 + m.left() + m.right(), 136 + m.top() + m.bottom());
        QCOMPARE(dialogPlace.topLeft(),
                 QPoint(windowFrame.x() + (windowFrame.width() - outer.width()) / 2,
                        windowFrame.y() + (windowFrame.height() - outer.height()) / 2));
    }

    void windowLooksAsDesigned() {
        MainWindow& window = StartShown();
        QCOMPARE(window.windowTitle(), QStringLiteral("Quillmoor V1.0.0.1, ") + qm::version::LegalCopyright +
                                           QStringLiteral(" - ") + qm::version::Website);
        // The desktop's font.
        QCOMPARE(window.font(), QApplication::font());
        // Centred in the work area (no settings yet), no smaller than 750 x 550 outside.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect outer = window.frameGeometry();
        QCOMPARE(outer.width(), 750);
        QVERIFY(outer.height() >= 550);
        // Centred by the outer frame. With a work area of width 1920 at x = 0, the left edge is
        // (1920 - 750) / 2 = 585.
        QCOMPARE(outer.topLeft(), QPoint(work.x() + (work.width() - 750) / 2,
                                         work.y() + (work.height() - outer.height()) / 2));
        // Asking for 300x200 outside is held at the minimum of 750x550.
        ResizeOuter(window, 300, 200);
        QCOMPARE(window.frameGeometry().size(), QSize(750, 550));

        // The tree on the left, then a panel with the grid above the status line.
        QSplitter* splitter = Splitter(window);
        QCOMPARE(window.centralWidget(), splitter);
        QCOMPARE(splitter->widget(0), &window.Folders());
        // The handle width, the status bar height, the tree's indentation, its hidden header and
        // its disabled editing are fixed values of the layout.
        QCOMPARE(splitter->handleWidth(), 3);
        QWidget* panel = splitter->widget(1);
        QCOMPARE(window.Grid().parentWidget(), panel);
        auto* statusBar = panel->findChild<QStatusBar*>();
        QVERIFY(statusBar != nullptr);
        QCOMPARE(statusBar->height(), 19);
        QVERIFY(statusBar->geometry().top() >= window.Grid().geometry().bottom());
        QCOMPARE(window.Folders().indentation(), 19);
        QVERIFY(window.Folders().isHeaderHidden());
        QCOMPARE(window.Folders().editTriggers(), QAbstractItemView::NoEditTriggers);

        QStringList bar;
        for (const QAction* action : window.menuBar()->actions()) bar << action->text();
        // The captions as they always were, with their access letters (Alt+F opens File).
        QCOMPARE(bar, (QStringList{"&File", "&Images", "&Thumbsize", "&Sort", "F&older", "&Help"}));
        const QList<QAction*> menus = window.menuBar()->actions();
        // Each menu is reached through its position in the menu bar; the order is File, Images,
        // Thumbsize, Sort, Folder, Help.
        QCOMPARE(Captions(menus[0]->menu()),
                 (QStringList{"&Change password...", "Show &recovery key...", "&Lock", "-", "E&xit"}));
        QCOMPARE(Captions(menus[1]->menu()),
                 (QStringList{"&Import multiple images", "Import &folder with images", "-",
                              "&Delete selected images", "&Export selected images", "&Move to folder..."}));
        QCOMPARE(Captions(menus[2]->menu()),
                 (QStringList{"&50x50", "&100x100 (default)", "15&0x150", "&200x200"}));
        QCOMPARE(Captions(window.Folders().FolderMenu()),
                 (QStringList{"&Import multiple images", "Import &folder with images", "-", "I&nsert Folder",
                              "&Rename Folder", "&Delete Folder", "-", "&Close this menu"}));
        QCOMPARE(Captions(menus[3]->menu()), (QStringList{"&Import order", "&Name", "&Size", "&Date taken"}));
        // Import order, the first entry of the Sort menu, is checked at start.
        QVERIFY(menus[3]->menu()->actions().at(0)->isChecked());
        QCOMPARE(Captions(menus[4]->menu()),
                 (QStringList{"&Import multiple images", "Import &folder with images", "-", "I&nsert Folder",
                              "&Rename Folder", "&Delete Folder"}));
        QCOMPARE(Captions(menus[5]->menu()), (QStringList{"&Keyboard shortcuts", "&About"}));
        QCOMPARE(Captions(GridMenu(window)),
                 (QStringList{"&Delete Selected Images", "&Export selected images", "&Move to folder...", "-",
                              "&Close this menu"}));
        // "100x100 (default)" alone carries the check mark.
        for (QAction* item : menus[2]->menu()->actions()) {
            // Exactly one entry of the Thumbsize menu is checked, and it matches the grid's width
            // of 100.
            QCOMPARE(item->isChecked(), item->text() == QStringLiteral("&100x100 (default)"));
        }
        QCOMPARE(window.Grid().ThumbWidth(), 100);
        QCOMPARE(window.Folders().width(), 160);
        // Empty root: no count, nothing to export or delete.
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 0"));
        // An empty root has nothing to select, so the export and delete actions are all disabled.
        QVERIFY(!Action(&window, "exportSelectionAction")->isEnabled());
        QVERIFY(!Action(&window, "deleteSelectionAction")->isEnabled());
        QVERIFY(!Action(&window, "gridDeleteSelectionAction")->isEnabled());
    }

    void columnsFollowTheGridWidthAndTheThumbnailSize() {
        MainWindow& window = StartShown();
        ThumbnailGrid& grid = window.Grid();
        // Make the grid's client width exactly the wanted number of pixels.
        auto setClientWidth = [&](int wanted) {
            const int delta = wanted - grid.ClientWidth();
            const QList<int> sizes = Splitter(window)->sizes();
            Splitter(window)->setSizes({sizes[0] - delta, sizes[1] + delta});
            QCOMPARE(grid.ClientWidth(), wanted);
        };
        setClientWidth(571);

        // (571 - 8) / (size + 8) columns.
        const std::pair<int, int> expected[] = {{50, 9}, {100, 5}, {150, 3}, {200, 2}};
        for (const auto& [size, columns] : expected) {
            ThumbSizeAction(window, size)->trigger();
            QCOMPARE(grid.GridWidth(), columns);
            QCOMPARE(grid.ThumbWidth(), size);
            QCOMPARE(grid.ThumbHeight(), size);
            for (int other : {50, 100, 150, 200}) {
                QCOMPARE(ThumbSizeAction(window, other)->isChecked(), other == size);
            }
        }

        // Narrower than one thumbnail and its two gaps: no columns, one row.
        setClientWidth(215);
        QCOMPARE(grid.GridWidth(), 0);
        setClientWidth(216);
        QCOMPARE(grid.GridWidth(), 1);
    }

    void statusAndGridMenuFollowTheSelection() {
        MainWindow& window = StartShown();
        ThumbnailGrid& grid = window.Grid();
        QMenu* menu = GridMenu(window);
        QAction* gridDelete = Action(&window, "gridDeleteSelectionAction");
        QAction* gridExport = Action(&window, "gridExportSelectionAction");
        for (int i = 0; i < 3; ++i)
            grid.AppendItem(QStringLiteral("p%1.jpg").arg(i), QStringLiteral("1x1"), {});
        window.UpdateMenusAndStatus();
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 3"));

        // A right press with nothing selected opens the menu with its actions disabled.
        QTest::mousePress(grid.viewport(), Qt::RightButton, {}, QPoint(grid.viewport()->width() - 4, 4));
        QVERIFY(menu->isVisible());
        QVERIFY(!gridDelete->isEnabled());
        QVERIFY(!gridExport->isEnabled());
        menu->hide();

        // A click selects and refreshes the menus; keys do not refresh them.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.ItemRect(1).center());
        QVERIFY(Action(&window, "exportSelectionAction")->isEnabled());
        QVERIFY(Action(&window, "deleteSelectionAction")->isEnabled());
        QVERIFY(gridDelete->isEnabled());
        QVERIFY(!menu->isVisible());
        grid.setFocus();
        // Escape and DeselectAll change the selection without refreshing the menus, so export
        // stays enabled from the click before.
        QTest::keyClick(&grid, Qt::Key_Escape);
        grid.DeselectAll();
        QVERIFY(Action(&window, "exportSelectionAction")->isEnabled());

        // A middle press counts the selection at that moment.
        grid.SetSelected(2, true);
        // gridDelete is disabled by hand after selecting item 2, so seeing it enabled again shows
        // the middle press recomputes the actions from the selection at that moment.
        gridDelete->setEnabled(false);
        QTest::mousePress(grid.viewport(), Qt::MiddleButton, {}, grid.ItemRect(0).center());
        QVERIFY(menu->isVisible());
        QVERIFY(gridDelete->isEnabled());
        QVERIFY(gridExport->isEnabled());
        // "Close this menu" only closes it.
        Action(&window, "closeGridMenuAction")->trigger();
        menu->hide();
        // Triggering "Close this menu" leaves the selection as it was and records no prompt.
        QCOMPARE(grid.SelectedCount(), 1);
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void treeShowsTheHiddenVaultFolders() {
        // MakeVaultFolder makes the hidden folders the vault uses. Plain is a visible directory,
        // so neither it nor Inner inside it appears in the tree.
        MakeVaultFolder(dir().path(), root(), "Work");
        MakeVaultFolder(dir().path(), root(), "Holiday");
        MakeVaultFolder(dir().path(), root() + "/Holiday", "Beach");
        std::filesystem::create_directory(root() + "/Plain");  // not hidden: not part of the vault
        MakeVaultFolder(dir().path(), root() + "/Plain", "Inner");
        MainWindow& window = StartShown();
        FolderTreePanel& tree = window.Folders();
        QMenu* menu = tree.FolderMenu();

        QTreeWidgetItem* top = tree.topLevelItem(0);
        QCOMPARE(tree.topLevelItemCount(), 1);
        // Holiday comes before Work although it was made after it, so the tree lists folders by
        // name and not in the order they were made.
        QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday(Beach),Work)"));
        QVERIFY(top->isExpanded() && Node(window, "Images/Holiday")->isExpanded());
        QVERIFY(SameImage(top->icon(0), PadlockIcon()));
        QVERIFY(SameImage(Node(window, "Images/Holiday/Beach")->icon(0), FolderIcon()));
        // The padlock and the folder icon must differ, or the two checks above could not tell the
        // root from a folder.
        QVERIFY(!SameImage(PadlockIcon(), FolderIcon()));
        QCOMPARE(tree.currentItem(), top);
        QCOMPARE(tree.ListedFolder(), root());

        // The root's menu cannot rename or delete it.
        RightClick(window, "Images");
        QVERIFY(menu->isVisible());
        QVERIFY(!Action(&window, "renameFolderAction")->isEnabled());
        QVERIFY(!Action(&window, "deleteFolderAction")->isEnabled());
        QVERIFY(Action(&window, "createFolderAction")->isEnabled());
        menu->hide();

        // A right-click selects and lists the folder before its menu opens.
        RightClick(window, "Images/Holiday/Beach");
        QVERIFY(menu->isVisible());
        QVERIFY(Action(&window, "renameFolderAction")->isEnabled());
        QVERIFY(Action(&window, "deleteFolderAction")->isEnabled());
        QCOMPARE(Selected(window), QStringLiteral("Images/Holiday/Beach"));
        QCOMPARE(tree.SelectedDiskPath(), root() + "/Holiday/Beach");
        QCOMPARE(tree.ListedFolder(), root() + "/Holiday/Beach");
        menu->hide();

        // Below the last row: no menu, nothing changes.
        QTest::mousePress(tree.viewport(), Qt::RightButton, {}, QPoint(10, tree.viewport()->height() - 3));
        QVERIFY(!menu->isVisible());
        QCOMPARE(Selected(window), QStringLiteral("Images/Holiday/Beach"));

        // A click lists, and so does the keyboard: the grid follows the tree.
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          tree.visualItemRect(Node(window, "Images/Work")).center());
        QCOMPARE(tree.ListedFolder(), root() + "/Work");
        tree.setFocus();
        QTest::keyClick(&tree, Qt::Key_Up);
        QCOMPARE(Selected(window), QStringLiteral("Images/Holiday/Beach"));
        QCOMPARE(tree.ListedFolder(), root() + "/Holiday/Beach");

        // Tree paths match ignoring ASCII case; no match leaves the selection.
        tree.SelectByTreePath("images/WORK");
        QCOMPARE(Selected(window), QStringLiteral("Images/Work"));
        tree.SelectByTreePath("Images/Nowhere");
        QCOMPARE(Selected(window), QStringLiteral("Images/Work"));
        tree.SelectByTreePath("IMAGES");
        QCOMPARE(tree.currentItem(), top);
        QCOMPARE(tree.ListedFolder(), root());
    }

    void foldersAreCreatedThroughTheDialog() {
        MakeVaultFolder(dir().path(), root(), "Holiday");
        MakeVaultFolder(dir().path(), root() + "/Holiday", "Beach");
        MainWindow& window = StartShown();

        // Right-clicking selects the parent folder, the menu that opens is hidden again, and the
        // handler is registered before the action opens the modal dialog.
        auto insert = [&](const QString& under, std::function<void(QDialog*)> answer) {
            RightClick(window, under);
            window.Folders().FolderMenu()->hide();
            WhenShown(QStringLiteral("newFolderDialog"), answer);
            Action(&window, "createFolderAction")->trigger();
        };
        QString shownPath;
        insert(QStringLiteral("Images/Holiday"), [&](QDialog* dialog) {
            shownPath = dialog->findChild<QLabel*>(QStringLiteral("parentPathLabel"))->text();
            // The colon typed does not reach the name: the folder is made as Shells.
            QTest::keyClicks(Edit(dialog, "folderNameEdit"), QStringLiteral("Sh:ells"));
            QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
        });
        QCOMPARE(shownPath, QStringLiteral("Images/Holiday"));
        QVERIFY(std::filesystem::is_directory(root() + "/Holiday/Shells"));
        QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday(Beach,Shells))"));
        // The folder it was made in stays selected and listed.
        QCOMPARE(Selected(window), QStringLiteral("Images/Holiday"));
        QCOMPARE(window.Folders().ListedFolder(), root() + "/Holiday");
        QCOMPARE(TestPrompts().Count(), 0);

        // A name that is there already, and an empty name (the folder itself).
        for (const QString& name : {QStringLiteral("Beach"), QString()}) {
            TestPrompts().Reset();
            insert(QStringLiteral("Images/Holiday"), [name](QDialog* dialog) {
                QTest::keyClicks(Edit(dialog, "folderNameEdit"), name);
                QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
            });
            QCOMPARE(TestPrompts().Count(), 1);
            QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
            QCOMPARE(TestPrompts().Last().text,
                     QStringLiteral("Sorry, but the folder you want to create exist already!"));
            QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday(Beach,Shells))"));
        }

        // A name beginning with "." is refused at OK, and another one taken.
        TestPrompts().Reset();
        bool stayedOpen = false;
        // The dialog stays open after ".secret" with a message, so the handler can replace the
        // text and press Return again; "secret" is then accepted.
        insert(QStringLiteral("Images"), [&](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "folderNameEdit"), QStringLiteral(".secret"));
            QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
            stayedOpen = dialog->isVisible();
            Edit(dialog, "folderNameEdit")->setText(QStringLiteral("secret"));
            QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
        });
        QVERIFY(stayedOpen);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("A folder name cannot begin with \".\""));
        QVERIFY(!Exists(root() + "/.secret"));
        QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday(Beach,Shells),secret)"));

        // Escape: nothing at all.
        TestPrompts().Reset();
        insert(QStringLiteral("Images"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "folderNameEdit"), QStringLiteral("Never"));
            QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Escape);
        });
        QVERIFY(!Exists(root() + "/Never"));
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void foldersAreRenamedThroughTheDialog() {
        MakeVaultFolder(dir().path(), root(), "Holiday");
        MakeVaultFolder(dir().path(), root(), "Work");
        MakeVaultFolder(dir().path(), root() + "/Work", "Notes");
        // A file inside the folder shows that its content moves with the folder when it is
        // renamed.
        WriteFileBytes(root() + "/Work/1.tmb", "thumb");
        MainWindow& window = StartShown();

        // Returns the name the dialog offered when it opened, which is the folder's current name.
        auto rename = [&](const QString& folder, const QString& newName) {
            RightClick(window, folder);
            window.Folders().FolderMenu()->hide();
            QString offered;
            WhenShown(QStringLiteral("renameFolderDialog"), [&offered, newName](QDialog* dialog) {
                offered = Edit(dialog, "folderNameEdit")->text();
                Edit(dialog, "folderNameEdit")->selectAll();
                QTest::keyClicks(Edit(dialog, "folderNameEdit"), newName);
                QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
                // A refused name leaves the dialog open: given up on.
                if (dialog->isVisible()) dialog->reject();
            });
            Action(&window, "renameFolderAction")->trigger();
            return offered;
        };
        QCOMPARE(rename(QStringLiteral("Images/Work"), QStringLiteral("Jobs")), QStringLiteral("Work"));
        QVERIFY(!Exists(root() + "/Work"));
        QCOMPARE(ReadFileBytes(root() + "/Jobs/1.tmb"), QByteArray("thumb"));
        QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday,Jobs(Notes))"));
        QCOMPARE(Selected(window), QStringLiteral("Images/Jobs"));
        QCOMPARE(window.Folders().ListedFolder(), root() + "/Jobs");

        // Onto a sibling's name: nothing moves, the old name shows, the root is selected.
        rename(QStringLiteral("Images/Jobs"), QStringLiteral("Holiday"));
        QCOMPARE(ReadFileBytes(root() + "/Jobs/1.tmb"), QByteArray("thumb"));
        QVERIFY(std::filesystem::is_empty(root() + "/Holiday"));
        QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday,Jobs(Notes))"));
        QCOMPARE(Selected(window), QStringLiteral("Images"));
        QCOMPARE(TestPrompts().Count(), 0);

        // A name beginning with "." would hide the folder: refused at OK.
        rename(QStringLiteral("Images/Jobs"), QStringLiteral(".Jobs"));
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("A folder name cannot begin with \".\""));
        QVERIFY(!Exists(root() + "/.Jobs"));
        QCOMPARE(TreeText(window), QStringLiteral("Images(Holiday,Jobs(Notes))"));
    }

    void foldersAreDeletedAfterAQuestion() {
        MakeVaultFolder(dir().path(), root(), "Holiday");
        MakeVaultFolder(dir().path(), root() + "/Holiday", "Beach");
        MakeVaultFolder(dir().path(), root(), "Work");
        // The record sits two levels down, so its absence afterwards shows that everything below
        // the deleted folder goes with it.
        WriteFileBytes(root() + "/Holiday/Beach/1.dat", "record");
        MainWindow& window = StartShown();
        FolderTreePanel& tree = window.Folders();

        RightClick(window, "Images/Holiday");
        tree.FolderMenu()->hide();
        // No is answered first and the record is still on disk; Yes then removes Holiday and
        // leaves its sibling Work.
        TestPrompts().yesNoAnswers = {false};
        Action(&window, "deleteFolderAction")->trigger();
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("question"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Confirm"));
        QCOMPARE(TestPrompts().Last().text,
                 QStringLiteral("Are you sure you want to remove the selected folder "
                                "Holiday?\nAll subfolder and files will be deleted too!"));
        QVERIFY(Exists(root() + "/Holiday/Beach/1.dat"));

        TestPrompts().yesNoAnswers = {true};
        Action(&window, "deleteFolderAction")->trigger();
        QVERIFY(!Exists(root() + "/Holiday"));
        QVERIFY(Exists(root() + "/Work"));
        QCOMPARE(TreeText(window), QStringLiteral("Images(Work)"));
        QCOMPARE(tree.currentItem(), tree.topLevelItem(0));
        QCOMPARE(tree.ListedFolder(), root());
        // No override cursor is left set once the delete has finished.
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // The root cannot go, even when asked directly.
        TestPrompts().Reset();
        RightClick(window, "Images");
        tree.FolderMenu()->hide();
        // DeleteFolder is called directly, bypassing the disabled menu action, and still refuses
        // the root with an error prompt.
        tree.DeleteFolder();
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("You cannot delete the root folder."));
        QVERIFY(Exists(root() + "/Work"));
    }

    void settingsAreWrittenAtCloseAndAppliedAtTheNextStart() {
        {
            MainWindow& window = StartShown();
            window.move(40, 30);
            ResizeOuter(window, 750, 560);
            const QList<int> sizes = Splitter(window)->sizes();
            // The tree gets 200 pixels and the grid the rest, keeping the splitter's total width.
            Splitter(window)->setSizes({200, sizes[0] + sizes[1] - 200});
            ThumbSizeAction(window, 150)->trigger();
            Action(&window, "exitAction")->trigger();  // "Exit" closes through the close query
            QVERIFY(!window.isVisible());
        }
        const IniFile ini = ReadIniFile(dir().file("quillmoor.ini"));
        // The keys are written in this order, one section at a time.
        QCOMPARE(ini.order, (QStringList{"Screen/Left", "Screen/Top", "Screen/Width", "Screen/Height",
                                         "Screen/Splitter", "Thumbs/Size", "Thumbs/Sort", "Browse/Folder"}));
        // Sort 0 is Import order, the first entry of the Sort menu.
        QCOMPARE(ini.values.at("Thumbs/Sort"), QStringLiteral("0"));
        // With the root listed, Browse/Folder is written empty; a subfolder is written as its tree
        // path.
        QCOMPARE(ini.values.at("Browse/Folder"), QString());
        QCOMPARE(ini.values.at("Screen/Left"), QStringLiteral("40"));
        QCOMPARE(ini.values.at("Screen/Top"), QStringLiteral("30"));
        QCOMPARE(ini.values.at("Screen/Width"), QStringLiteral("750"));
        QCOMPARE(ini.values.at("Screen/Height"), QStringLiteral("560"));
        QCOMPARE(ini.values.at("Screen/Splitter"), QStringLiteral("200"));
        // The size is written as its position in the Thumbsize menu, counted from 0: 150 is the
        // third entry, so 2.
        QCOMPARE(ini.values.at("Thumbs/Size"), QStringLiteral("2"));

        MainWindow* next = Start();
        QVERIFY(ThumbSizeAction(*next, 150)->isChecked());
        QVERIFY(!ThumbSizeAction(*next, 100)->isChecked());
        QCOMPARE(next->Grid().ThumbWidth(), 150);
        ShowAndWait(*next);
        QCOMPARE(next->Folders().width(), 200);
        QCOMPARE(next->frameGeometry(), QRect(40, 30, 750, 560));
    }

    // The folder shown at the close is shown again at the next start; one
    // that has gone leaves the root.
    void theLastFolderShownReopens() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        MakeVaultFolder(dir().path(), root() + "/Trips", "2019");
        {
            MainWindow& window = StartShown();
            QTest::mouseClick(window.Folders().viewport(), Qt::LeftButton, {},
                              window.Folders().visualItemRect(Node(window, "Images/Trips/2019")).center());
            QCOMPARE(window.Folders().ListedFolder(), root() + "/Trips/2019");
            Action(&window, "exitAction")->trigger();
        }
        QCOMPARE(ReadIniFile(dir().file("quillmoor.ini")).values.at("Browse/Folder"),
                 QStringLiteral("Images/Trips/2019"));
        MainWindow* next = Start();
        QVERIFY(next != nullptr);
        QCOMPARE(Selected(*next), QStringLiteral("Images/Trips/2019"));
        QCOMPARE(next->Folders().ListedFolder(), root() + "/Trips/2019");
        QCOMPARE(next->Pictures().ListedFolder(), root() + "/Trips/2019");
        next->close();
        Stop();

        // With the saved folder gone, the next start selects and lists the root instead.
        fs::remove_all(root() + "/Trips/2019");
        MainWindow* third = Start();
        QVERIFY(third != nullptr);
        QCOMPARE(Selected(*third), QStringLiteral("Images"));
        QCOMPARE(third->Folders().ListedFolder(), root());
    }

    void statusLine_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("line");
        // Zero bytes with no selection shows only the count; with a selection, zero bytes means
        // the sizes are not known yet and no bracket is shown.
        QTest::newRow("nothing selected") << 120 << 0 << qint64(0) << "Images: 120";
        // 19,500,000 bytes shows as "19.5 MB", so megabytes here are millions of bytes. 999 bytes
        // is small enough to show as bytes.
        QTest::newRow("a selection") << 120 << 8 << qint64(19'500'000)
                                     << "Images: 120 \u2014 8 selected (19.5 MB)";
        QTest::newRow("sizes not known yet") << 5 << 2 << qint64(0) << "Images: 5 \u2014 2 selected";
        QTest::newRow("small") << 3 << 1 << qint64(999) << "Images: 3 \u2014 1 selected (999 bytes)";
    }

    void statusLine() {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(qint64, bytes);
        QFETCH(QString, line);
        QCOMPARE(StatusLine(count, selected, bytes), line);
    }

    // An empty folder says how to fill it; the Folder menu acts on the
    // folder selected in the tree; Help opens its two windows.
    void emptyHintFolderMenuAndHelp() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        MainWindow& window = StartShown();
        // QTRY_ retries because the hint is read after the empty listing arrives.
        QTRY_COMPARE(window.Grid().EmptyHint(),
                     QStringLiteral("No pictures here yet. Press Ctrl+I or drop pictures here to import."));

        QMenu* folderMenu = window.menuBar()->actions().at(4)->menu();
        // aboutToShow is emitted by hand, so the menu updates its enabled states without being
        // opened. The root is selected at first, so rename and delete are disabled.
        emit folderMenu->aboutToShow();
        QVERIFY(!Action(&window, "folderBarRenameAction")->isEnabled());
        QVERIFY(!Action(&window, "folderBarDeleteAction")->isEnabled());
        window.Folders().setCurrentItem(Node(window, "Images/Trips"));
        emit folderMenu->aboutToShow();
        QVERIFY(Action(&window, "folderBarRenameAction")->isEnabled());
        // Insert Folder below the selected folder, which is listed first.
        WhenShown(QStringLiteral("newFolderDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "folderNameEdit"), QStringLiteral("Beach"));
            QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
        });
        // The Folder menu's Insert Folder makes the new folder under the selected Trips.
        Action(&window, "folderBarCreateAction")->trigger();
        QVERIFY(Node(window, "Images/Trips/Beach") != nullptr);

        Action(&window, "keyboardShortcutsAction")->trigger();
        auto* keys = window.findChild<QDialog*>(QStringLiteral("keyboardShortcutsDialog"));
        QVERIFY(keys != nullptr && keys->isVisible());
        const QString text = keys->findChild<QLabel*>(QStringLiteral("helpText"))->text();
        // The shortcuts window is expected to mention Ctrl+L and F5, and the About window the
        // version number.
        QVERIFY(text.contains(QStringLiteral("Ctrl+L")) && text.contains(QStringLiteral("F5")));
        keys->close();
        Action(&window, "aboutAction")->trigger();
        auto* about = window.findChild<QDialog*>(QStringLiteral("aboutDialog"));
        QVERIFY(about != nullptr && about->isVisible());
        QVERIFY(about->findChild<QLabel*>(QStringLiteral("helpText"))
                    ->text()
                    .contains(QStringLiteral("1.0.0.1")));
        about->close();
    }

    void oddSettingsValues() {
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        // Where a 750-pixel-wide window is centred in the work area, the left edge expected when
        // Left is not used.
        const int centredLeft = work.x() + (work.width() - 750) / 2;

        // A size code out of range is ignored, and the next close writes 1.
        WriteFileBytes(dir().file("quillmoor.ini"), "[Thumbs]\nSize=7\n");
        {
            MainWindow* window = Start();
            // Size code 7 is outside the menu's four entries, so the default of 100 is checked,
            // and the close then writes code 1.
            for (int size : {50, 100, 150, 200})
                QCOMPARE(ThumbSizeAction(*window, size)->isChecked(), size == 100);
            QCOMPARE(window->Grid().ThumbWidth(), 100);
            ShowAndWait(*window);
            QVERIFY(window->close());
        }
        QCOMPARE(ReadIniFile(dir().file("quillmoor.ini")).values.at("Thumbs/Size"), QStringLiteral("1"));

        // Hexadecimal values, and each window value applies on its own.
        WriteFileBytes(dir().file("quillmoor.ini"),
                       "[Screen]\nLeft=0x20\nTop=$10\nWidth=300\nSplitter=0X40\n");
        {
            MainWindow& window = StartShown();
            QCOMPARE(window.frameGeometry().topLeft(), QPoint(32, 16));
            QCOMPARE(window.frameGeometry().width(), 750);  // never below the minimum
            QCOMPARE(window.Folders().width(), 64);
        }
        // Left=-1 is not used, so the window is centred across, while Top=30 is kept; the height
        // "zero" is not a number and is left out.
        WriteFileBytes(dir().file("quillmoor.ini"), "[Screen]\nLeft=-1\nTop=30\nHeight=zero\n");
        {
            MainWindow& window = StartShown();
            QCOMPARE(window.frameGeometry().topLeft(), QPoint(centredLeft, 30));
            QCOMPARE(window.frameGeometry().width(), 750);
        }
        // Far off the screen, or larger than it: moved and cut to fit it.
        WriteFileBytes(dir().file("quillmoor.ini"),
                       "[Screen]\nLeft=5000\nTop=-900\nWidth=3836\nHeight=2134\n");
        {
            MainWindow& window = StartShown();
            QTRY_COMPARE(window.frameGeometry(), work);
        }
    }

    // A settings file that cannot be written never keeps the user in: the
    // window closes, after one warning that names the file and the reason.
    void aSettingsFileThatCannotBeWrittenIsToldOnceAndTheWindowClosesAnyway_data() {
        // Either the whole data folder is removed, or a folder is put where the settings file
        // goes.
        QTest::addColumn<bool>("folderInItsPlace");  // else the data folder is gone
        QTest::addColumn<bool>("byExit");            // else the close box
        // The reason is the system's error text: a missing folder gives "No such file or
        // directory", and a folder at the file's path gives "Is a directory".
        QTest::addColumn<QString>("reason");
        QTest::newRow("no data folder, close box")
            << false << false << QStringLiteral("No such file or directory");
        QTest::newRow("a folder in its place, Exit") << true << true << QStringLiteral("Is a directory");
    }

    void aSettingsFileThatCannotBeWrittenIsToldOnceAndTheWindowClosesAnyway() {
        QFETCH(bool, folderInItsPlace);
        QFETCH(bool, byExit);
        QFETCH(QString, reason);
        MainWindow& window = StartShown();
        const std::string settings = dir().file("quillmoor.ini");
        if (folderInItsPlace)
            std::filesystem::create_directories(settings);
        else
            std::filesystem::remove_all(dir().path());
        if (byExit)
            Action(&window, "exitAction")->trigger();
        else
            QVERIFY(window.close());
        // The window closes whichever way the close was asked for, after exactly one warning
        // prompt.
        QVERIFY(!window.isVisible());
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("warning"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Warning"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Unable to write to ") +
                                                QString::fromStdString(settings) + QStringLiteral(": ") +
                                                reason + QStringLiteral("."));
        // Nothing was written in the file's place.
        QCOMPARE(std::filesystem::is_directory(settings), folderInItsPlace);
    }

    void aVerifierThatCannotBeReadIsReportedAndLeavesAnEmptyWindow() {
        ForgetPassword();
        // A socket is bound at the path, so the entry exists but cannot be opened as a file. The
        // descriptor is closed only after Start, so the socket is there for the whole start.
        const int fd = BindSocketAt(dir().file("userdata.dat"));  // there, but it cannot be opened
        MainWindow* window = Start();
        ::close(fd);
        QVERIFY(window != nullptr);
        QCOMPARE(TestPrompts().Count(), 1);
        const PromptCall& box = TestPrompts().Last();
        QCOMPARE(box.title, QStringLiteral("Quillmoor"));
        // The reason ends in ")": no full stop is added.
        QCOMPARE(box.text, QStringLiteral("Cannot open file \"") +
                               QString::fromStdString(dir().file("userdata.dat")) +
                               QStringLiteral("\". A socket, not a regular file."));
        QVERIFY(KeyText(session()).empty());
        // With no key, the tree stays without a root and nothing is listed.
        QCOMPARE(window->Folders().topLevelItemCount(), 0);
        QVERIFY(window->Folders().ListedFolder().empty());
    }

    void aVerifierThatCannotBeWrittenIsReportedAndLeavesAnEmptyWindow() {
        ForgetPassword();
        // A folder is put where the verifier file goes, so creating it fails after the passwords
        // have been entered.
        std::filesystem::create_directories(dir().file("userdata.dat"));  // a folder in its place
        WhenShown(QStringLiteral("initialConfigurationDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("pw"));
            QTest::keyClicks(Edit(dialog, "repetitionEdit"), QStringLiteral("pw"));
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
        });
        MainWindow* window = Start();
        QVERIFY(window != nullptr);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        QVERIFY2(TestPrompts().Last().text.startsWith(QStringLiteral("Cannot create file \"") +
                                                      QString::fromStdString(dir().file("userdata.dat"))),
                 qPrintable(TestPrompts().Last().text));
        QVERIFY(KeyText(session()).empty());
        QCOMPARE(window->Folders().topLevelItemCount(), 0);
    }

    void aPasswordThatDoesNotOpenThePicturesIsRefusedInTheDialog() {
        // A picture stored under the password, then the verifier lost.
        const std::string picture = std::filesystem::path(dir().path()).parent_path().string() + "/a.png";
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        QVERIFY(image.save(QString::fromStdString(picture)));
        // The first start sets the password, and one picture is imported under it before the
        // verifier file is removed.
        QVERIFY(Start() != nullptr);
        QCOMPARE(qm::ImportImages(session().vault(), session().Key(), {picture}, root()).done,
                 std::size_t{1});
        Stop();
        ForgetPassword();
        int shown = 0;
        WhenShown(QStringLiteral("initialConfigurationDialog"), [&](QDialog* dialog) {
            // The loop runs inside one showing of the dialog: "another" is refused because it does
            // not open the stored picture, the dialog stays open, and kPassword is then accepted.
            for (const QString& password : {QStringLiteral("another"), kPassword}) {
                ++shown;
                QTest::keyClicks(Edit(dialog, "passwordEdit"), password);
                QTest::keyClicks(Edit(dialog, "repetitionEdit"), password);
                QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
            }
        });
        QVERIFY(Start(QString()) != nullptr);
        QCOMPARE(shown, 2);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().text,
                 QStringLiteral("This password does not open the pictures already in the vault."));
        // Here the key text is derived from the password with the default phrase, not from a new
        // recovery key.
        QCOMPARE(KeyText(session()),
                 qm::GetEncryptedText(kPassword.toStdString(), qm::kDefaultVerifierPhrase));
    }

    void theWindowTakesTheVaultsLockOnlyWhileItWrites() {
        QVERIFY(Start() != nullptr);
        // Open and unlocked, the window holds no lock: another program (the
        // tool) gets it at once.
        {
            // Opening for writing with a zero timeout succeeds only when the vault's lock is free
            // at that moment, so this shows the open window holds no lock.
            const qm::Vault other =
                qm::Vault::Open(dir().path(), qm::Vault::Access::Write, std::chrono::milliseconds(0));
            QVERIFY(other.Writable());
        }
        // A change of the window's own takes it for its time only.
        window().Folders().setCurrentItem(window().Folders().topLevelItem(0));
        WhenShown(QStringLiteral("newFolderDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "folderNameEdit"), QStringLiteral("Made"));
            QTest::keyClick(Edit(dialog, "folderNameEdit"), Qt::Key_Return);
        });
        window().Folders().CreateFolder();
        QVERIFY(Exists(root() + "/Made"));
        QCOMPARE(TestPrompts().Count(), 0);
        QVERIFY(session().IsOpen());
        // After its own change, the session is still open but its vault is no longer writable, so
        // the lock was released again.
        QVERIFY(!session().vault().Writable());
    }

    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows fit a rule by character code: a message ending in a character below the full
        // stop (space, "!", ")", "-") or in the full stop itself is kept as it is. One ending
        // above it, such as "/", ":", a digit, a letter or a non-ASCII letter, gets a full stop,
        // and an empty message stays empty.
        QTest::newRow("letter") << "Boom"
                                << "Boom.";
        QTest::newRow("digit") << "Code 1"
                               << "Code 1.";
        QTest::newRow("full stop") << "Done."
                                   << "Done.";
        QTest::newRow("exclamation") << "Stop!"
                                     << "Stop!";
        QTest::newRow("parenthesis") << "(none)"
                                     << "(none)";
        QTest::newRow("space") << "trailing "
                               << "trailing ";
        QTest::newRow("hyphen, below the full stop") << "a-"
                                                     << "a-";
        QTest::newRow("slash, above it") << "a/"
                                         << "a/.";
        QTest::newRow("colon") << "path:"
                               << "path:.";
        QTest::newRow("non-ASCII") << "café"
                                   << "café.";
        QTest::newRow("empty") << ""
                               << "";
    }

    void errorBoxText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorBoxText(message.toStdString()), shown);
    }

    void problemsOfAnOperationAreListedInOneBox() {
        qm::OperationResult result;
        result.total = 30;
        // 25 failures out of 30 items, plus one warning.
        for (int i = 0; i < 25; ++i) result.failures.push_back({"/p/" + std::to_string(i), "No space left"});
        result.warnings.push_back({"/w.jpg", "not a picture"});
        ShowProblems(TestPrompts(), nullptr, QStringLiteral("Importing pictures"), result);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        // The first twenty named, then how many more.
        QStringList expected{QStringLiteral("Importing pictures: 25 of 30 could not be done:"), QString()};
        for (int i = 0; i < 20; ++i) expected << QStringLiteral("/p/%1: No space left").arg(i);
        // The first twenty failures are listed, then the five remaining failures and the one
        // warning are counted together: 5 + 1 = 6 more.
        expected << QStringLiteral("... and 6 more");
        QCOMPARE(TestPrompts().Last().text.split(QLatin1Char('\n')), expected);

        // Warnings alone: listed without the count of failures.
        qm::OperationResult warned;
        // Warnings alone give a box with just the warning lines and no heading.
        warned.done = warned.total = 1;
        warned.warnings.push_back({"/w.jpg", "not a picture"});
        ShowProblems(TestPrompts(), nullptr, QStringLiteral("Importing pictures"), warned);
        QCOMPARE(TestPrompts().Count(), 2);
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("/w.jpg: not a picture"));

        // Nothing to say: no box.
        ShowProblems(TestPrompts(), nullptr, QStringLiteral("Importing pictures"), qm::OperationResult{});
        QCOMPARE(TestPrompts().Count(), 2);
    }

    void errorsThatReachTheEventLoopAreShownAndTheLoopGoesOn() {
        Thrower thrower;
        QEvent event(QEvent::User);
        // The exception thrown during event delivery ends as an error box titled Quillmoor, with a
        // full stop added as in errorBoxText. Sending the event again gives a second box, so event
        // handling goes on after the first.
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Boom."));
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(TestPrompts().Count(), 2);
    }
};

// The macro supplies main for this test class, and the moc include compiles the meta-object code
// for the Q_OBJECT class defined in this .cpp file.
QM_APP_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
