// Everyone can use the window: what a screen reader is told (through Qt's
// accessibility interfaces, in process), the keyboard alone doing the work
// of the mouse, and the dialogs following a larger desktop font.
#include "change_password_dialog.h"
#include "folder_tree_panel.h"
#include "image_view.h"
#include "image_viewer.h"
#include "initial_configuration_dialog.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "recover_password_dialog.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "unlock_dialog.h"
#include "vault_lock_controller.h"
#include "window_look.h"

#include "vault/vault_session.h"

#include <QAccessible>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include <filesystem>
#include <functional>
#include <memory>

using namespace qm::app;
using qm::app::test::AccessibleEvents;
using qm::app::test::Button;
using qm::app::test::Edit;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::kPassword;
using qm::app::test::MakePicture;
using qm::app::test::Node;
using qm::app::test::Refocus;
using qm::app::test::TestPrompts;
using qm::app::test::WaitForListing;
using qm::app::test::WhenShown;

namespace fs = std::filesystem;

namespace {

// The frame each dialog below is built with in place of a main window's, 800 by 600 at (100, 50);
// the font test checks the unlock dialog's size against its design size, whatever this frame is.
const QRect kMainWindowFrame(100, 50, 800, 600);

// The name a screen reader would read, taken from Qt's accessibility interface; an object with no
// interface gives an empty string, so a comparison fails instead of crashing.
QString AccessibleName(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    return accessible != nullptr ? accessible->text(QAccessible::Name) : QString();
}

using DialogMaker = std::function<std::unique_ptr<QDialog>()>;

// A folder next to the data folder rather than inside it, made with any missing parents; a data
// folder "/tmp/x/data" with name "in" gives "/tmp/x/in". Pictures to import and exported files
// stay outside the vault, and an existing folder is reused.
std::string Beside(const std::string& dataDir, const std::string& name) {
    const std::string path = (fs::path(dataDir).parent_path() / name).string();
    fs::create_directories(path);
    return path;
}

// Counts plain files only, not subfolders; a folder that does not exist counts 0, so a polling
// comparison keeps waiting instead of failing at once.
int FilesIn(const std::string& folder) {
    return int(QDir(QString::fromStdString(folder)).entryList(QDir::Files).size());
}

// Keys to a widget of the active window, once it is the active one.
void KeysTo(QWidget* widget, const std::function<void()>& keys) {
    // Keys sent before the window is active may be lost, so this polls until it is and fails the
    // test at kEventTimeoutMs if it never becomes active.
    QTRY_VERIFY_WITH_TIMEOUT(widget->window()->isActiveWindow(), kEventTimeoutMs);
    keys();
}

}  // namespace

// Each slot builds its windows or dialogs afresh; those that start the main window use the
// fixture's data folder dir() and stop the window again.
class AccessTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    // One row per password dialog: a factory for the dialog, with callbacks that refuse or ignore
    // every password so nothing touches a vault, and the names its line edits must have, in the
    // order findChildren gives them.
    void everyFieldOfEveryPasswordDialogIsNamed_data() {
        QTest::addColumn<DialogMaker>("make");
        QTest::addColumn<QStringList>("names");
        // An unlock check that refuses every password.
        const auto never = [](const std::string&) { return false; };
        QTest::newRow("unlock") << DialogMaker([never] {
            return std::make_unique<UnlockDialog>(kMainWindowFrame, TestPrompts(), never);
        }) << QStringList{"Enter your password below:"};
        QTest::newRow("initial configuration") << DialogMaker([] {
            return std::make_unique<InitialConfigurationDialog>(kMainWindowFrame, TestPrompts(),
                                                                [](const std::string&) {});
        }) << QStringList{"Please enter a password.", "Please repeat your password:"};
        QTest::newRow("change password")
            << DialogMaker([] {
                   return std::make_unique<ChangePasswordDialog>(
                       kMainWindowFrame, TestPrompts(),
                       [](const std::string&, const std::string&) { return false; });
               })
            << QStringList{"Enter your present password:", "Please enter the new password:",
                           "Please repeat your password:"};
        QTest::newRow("recovery") << DialogMaker([] {
            return std::make_unique<RecoverPasswordDialog>(
                kMainWindowFrame, TestPrompts(),
                [](const std::string&, const std::string&) { return false; });
        })
                                  << QStringList{
                                         "Enter the vault's recovery key:", "Please enter the new password:",
                                         "Please repeat your password:"};
    }

    // A screen reader tells the password from its repetition: each field is
    // named by the label above it; the buttons by their captions.
    void everyFieldOfEveryPasswordDialogIsNamed() {
        QFETCH(DialogMaker, make);
        QFETCH(QStringList, names);
        const std::unique_ptr<QDialog> dialog = make();
        dialog->show();
        QStringList fieldNames;
        for (QLineEdit* field : dialog->findChildren<QLineEdit*>()) fieldNames << AccessibleName(field);
        // Whole lists are compared, so a field added, dropped, reordered or left unnamed fails its
        // row.
        QCOMPARE(fieldNames, names);
        QCOMPARE(AccessibleName(Button(dialog.get(), "okButton")), QStringLiteral("OK"));
        QCOMPARE(AccessibleName(Button(dialog.get(), "cancelButton")), QStringLiteral("Cancel"));
    }

    void forgotYourPasswordTakesTheFocus() {
        bool asked = false;
        // The last argument runs when "Forgot your password?" is pressed; asked records that it
        // ran.
        UnlockDialog dialog(
            kMainWindowFrame, TestPrompts(), [](const std::string&) { return false; }, nullptr,
            [&](QWidget*) {
                asked = true;
                return false;
            });
        dialog.show();
        QPushButton* forgot = Button(&dialog, "forgotPasswordButton");
        QVERIFY(QAccessible::queryAccessibleInterface(forgot)->state().focusable);
        QCOMPARE(AccessibleName(forgot), QStringLiteral("Forgot your password?"));
        // Tab goes from the field through Cancel and OK to it; Space presses it.
        QWidget* field = Edit(&dialog, "passwordEdit");
        QCOMPARE(dialog.focusWidget(), field);
        // The Tab order must be exactly field, Cancel, OK, then the forgot button; three Tabs
        // reach it, as the recovery step of theKeyboardAloneDoesEverything counts on.
        for (const char* next : {"cancelButton", "okButton", "forgotPasswordButton"}) {
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Tab);
            QCOMPARE(dialog.focusWidget(), Button(&dialog, next));
        }
        QTest::keyClick(forgot, Qt::Key_Space);
        QVERIFY(asked);
        // Escape cancels.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
    }

    // Each picture of the folder on screen is a list item named by its
    // file; the viewer names its picture and its place, and says when it
    // changes.
    void aScreenReaderHearsEachPictureByItsName() {
        // Made before the window starts so it records accessibility events from the start; it is
        // cleared just before the change it checks.
        AccessibleEvents events;
        MainWindow& window = StartShown();
        const std::string in = Beside(dir().path(), "in");
        qm::app::test::ImportThroughMenu(
            window, {MakePicture(in + "/beach.png", 40, 30), MakePicture(in + "/cat.jpg", 30, 40),
                     MakePicture(in + "/dune.png", 20, 20)});
        ThumbnailGrid& grid = window.Grid();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
        QCOMPARE(list->text(QAccessible::Name), QStringLiteral("Pictures"));
        // One list item per imported picture, with the three names below in this order.
        QCOMPARE(list->childCount(), 3);
        QStringList names;
        for (int i = 0; i < list->childCount(); ++i) names << list->child(i)->text(QAccessible::Name);
        QCOMPARE(names, (QStringList{"beach.png", "cat.jpg", "dune.png"}));
        // The description ends with the item's place counted from 1: child index 1 gives "2 of 3".
        QVERIFY(list->child(1)->text(QAccessible::Description).endsWith(QStringLiteral("2 of 3")));
        QCOMPARE(AccessibleName(&window.Folders()), QStringLiteral("Folders"));

        // Registered before the keys below open the viewer; the handler runs once the dialog named
        // "imageViewer" appears.
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            // Home then Right made index 1 current, so the viewer opens on cat.jpg.
            QCOMPARE(AccessibleName(viewer->View()), QStringLiteral("cat.jpg, 2 of 3"));
            events.Clear();
            QTest::keyClick(viewer, Qt::Key_PageDown);
            // Page Down moves from 2 of 3 to 3 of 3; the events were cleared first, so the
            // NameChanged checked next can only come from this move, reported on the view itself
            // (child -1).
            QTRY_COMPARE_WITH_TIMEOUT(AccessibleName(viewer->View()), QStringLiteral("dune.png, 3 of 3"),
                                      kEventTimeoutMs);
            QVERIFY(events.Has(QAccessible::NameChanged, viewer->View(), -1));
            QTest::keyClick(viewer, Qt::Key_Escape);
        });
        Refocus(&grid);
        QTest::keyClick(&grid, Qt::Key_Home);
        QTest::keyClick(&grid, Qt::Key_Right);
        QTest::keyClick(&grid, Qt::Key_Return);
        // After the viewer closes, the grid's current picture is the one last shown (index 2,
        // dune.png), not the one it was opened on.
        QCOMPARE(grid.CurrentIndex(), 2);
    }

    // Import, view, move, export, delete, rename, lock and recover with
    // keys alone (the file dialogs, the system's own, answered by the test).
    void theKeyboardAloneDoesEverything() {
        // With no password stored, the start shows the initial configuration; after the first
        // Return the focus is on the repeat field, which is why focusWidget() takes the second
        // typing.
        ForgetPassword();
        WhenShown(QStringLiteral("initialConfigurationDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "passwordEdit"), kPassword);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
            QTest::keyClicks(dialog->focusWidget(), kPassword);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        MainWindow* started = Start(QString());
        QVERIFY(started != nullptr);
        MainWindow& window = *started;
        qm::app::test::ShowAndWait(window);
        // A new vault is strong, so its recovery key is shown through the prompts; it is kept for
        // the recovery step at the end.
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("recoveryKey"));
        const QString recoveryKey = TestPrompts().Last().text;
        ThumbnailGrid& grid = window.Grid();
        FolderTreePanel& tree = window.Folders();

        // Import: Ctrl+I.
        const std::string in = Beside(dir().path(), "in");
        // The import's file dialog is answered from this queue with three pictures in different
        // colours and sizes.
        TestPrompts().fileAnswers.push_back(
            {QString::fromStdString(MakePicture(in + "/a.png", 40, 30)),
             QString::fromStdString(MakePicture(in + "/b.png", 30, 40, QColor(200, 40, 40))),
             QString::fromStdString(MakePicture(in + "/c.png", 20, 20, QColor(40, 200, 40)))});
        Refocus(&grid);
        QTest::keyClick(&grid, Qt::Key_I, Qt::ControlModifier);
        WaitForListing(window);
        QCOMPARE(grid.Count(), 3);

        // View: Return on the current picture, Page Down to the next, Escape.
        QString viewed;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* viewer) {
            QTest::keyClick(viewer, Qt::Key_PageDown);
            viewed = viewer->windowTitle();
            QTest::keyClick(viewer, Qt::Key_Escape);
        });
        Refocus(&grid);
        QTest::keyClick(&grid, Qt::Key_Home);
        QTest::keyClick(&grid, Qt::Key_Return);
        // Home makes a.png current and Return views it; Page Down inside the viewer moves to
        // b.png, the second of three.
        QVERIFY2(viewed.contains(QStringLiteral("b.png (2 of 3)")), qPrintable(viewed));
        QCOMPARE(grid.CurrentIndex(), 1);  // the picture last shown

        // A folder: the tree's menu from the Menu key, "Insert Folder" by its letter.
        WhenShown(QStringLiteral("newFolderDialog"), [](QDialog* dialog) {
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("Trips"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        Refocus(&tree);
        QTest::keyClick(&tree, Qt::Key_Menu);
        // The Menu key opens the tree's folder menu; N must reach that menu while it is visible,
        // so the test polls for it first.
        QTRY_VERIFY_WITH_TIMEOUT(tree.FolderMenu()->isVisible(), kEventTimeoutMs);
        QTest::keyClick(tree.FolderMenu(), Qt::Key_N);
        QTRY_VERIFY_WITH_TIMEOUT(Node(window, QStringLiteral("Images/Trips")) != nullptr, kEventTimeoutMs);

        // Move: M in the grid, the folder chosen with the arrows and Return.
        tree.SelectByTreePath("Images");
        WaitForListing(window);
        WhenShown(QStringLiteral("moveToFolderDialog"), [](QDialog* dialog) {
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Down);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        Refocus(&grid);
        QTest::keyClick(&grid, Qt::Key_Home);
        // Home makes a.png current before M, so a.png is the picture moved; Down in the move
        // dialog picks the entry below the first, and Images keeps 2 while Images/Trips gets
        // a.png.
        QTest::keyClick(&grid, Qt::Key_M);
        WaitForListing(window);
        QCOMPARE(grid.Count(), 2);
        tree.SelectByTreePath("Images/Trips");
        WaitForListing(window);
        QCOMPARE(grid.Count(), 1);
        QCOMPARE(grid.TopText(0), QStringLiteral("a.png"));

        // Export: Ctrl+A, Ctrl+E.
        tree.SelectByTreePath("Images");
        WaitForListing(window);
        const std::string out = Beside(dir().path(), "out");
        // The export's folder dialog is answered with "out"; Ctrl+A selects both pictures left in
        // Images, so two files must appear there.
        TestPrompts().folderAnswers.push_back(QString::fromStdString(out));
        Refocus(&grid);
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(&grid, Qt::Key_E, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(FilesIn(out), 2, kEventTimeoutMs);

        // Delete: the first picture, Delete, Yes.
        TestPrompts().yesNoAnswers.push_back(true);
        Refocus(&grid);
        QTest::keyClick(&grid, Qt::Key_Home);
        QTest::keyClick(&grid, Qt::Key_Delete);
        WaitForListing(window);
        QCOMPARE(grid.Count(), 1);

        // Rename: F2 on the folder in the tree.
        WhenShown(QStringLiteral("renameFolderDialog"), [](QDialog* dialog) {
            // Ctrl+A selects the name already in the field so the typing replaces "Trips" instead
            // of adding to it.
            QTest::keyClick(dialog->focusWidget(), Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("Journeys"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        tree.SelectByTreePath("Images/Trips");
        WaitForListing(window);
        Refocus(&tree);
        QTest::keyClick(&tree, Qt::Key_F2);
        QTRY_VERIFY_WITH_TIMEOUT(Node(window, QStringLiteral("Images/Journeys")) != nullptr, kEventTimeoutMs);

        // Lock: Ctrl+L; the password and Return unlock.
        Refocus(&grid);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        // Locking is checked at once, with no wait: Ctrl+L is expected to lock before keyClick
        // returns.
        QVERIFY(window.Locking().Locked());
        UnlockDialog* unlock = window.Locking().UnlockPrompt();
        QVERIFY(unlock != nullptr);
        KeysTo(unlock, [&] {
            QTest::keyClicks(Edit(unlock, "passwordEdit"), kPassword);
            QTest::keyClick(Edit(unlock, "passwordEdit"), Qt::Key_Return);
        });
        // Also checked with no wait, as the unlock is expected to finish while the Return key is
        // handled.
        QVERIFY(!window.Locking().Locked());

        // Recover: locked again, Tab to "Forgot your password?", Space, the
        // recovery key and a new password.
        Refocus(&grid);
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        unlock = window.Locking().UnlockPrompt();
        QVERIFY(unlock != nullptr);
        // The recovery dialog opens with the focus on the recovery key field; Tab leads to the new
        // password, then to its repetition.
        WhenShown(QStringLiteral("recoverPasswordDialog"), [recoveryKey](QDialog* dialog) {
            QTest::keyClicks(dialog->focusWidget(), recoveryKey);
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("fresh"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Tab);
            QTest::keyClicks(dialog->focusWidget(), QStringLiteral("fresh"));
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        });
        KeysTo(unlock, [&] {
            // Three Tabs lead from the password field through Cancel and OK to "Forgot your
            // password?", the order forgotYourPasswordTakesTheFocus checks, and Space presses it.
            for (int i = 0; i < 3; ++i) QTest::keyClick(unlock->focusWidget(), Qt::Key_Tab);
            QCOMPARE(unlock->focusWidget(), Button(unlock, "forgotPasswordButton"));
            QTest::keyClick(unlock->focusWidget(), Qt::Key_Space);
        });
        QTRY_VERIFY_WITH_TIMEOUT(!window.Locking().Locked(), kEventTimeoutMs);
        Stop();
        // The window is stopped first; a separate session on the same folder, without opening it,
        // then unlocks with the new password, which shows the recovery wrote it to the verifier
        // file.
        QVERIFY(qm::VaultSession(dir().path(), qm::kCheapestVerifierHashCost).Unlock("fresh"));
    }

    // A larger desktop font makes the fixed dialogs larger, nothing clipped.
    void dialogsGrowWithALargerFont() {
        const QFont desktop = QApplication::font();
        QFont large = desktop;
        large.setPixelSize(24);
        QApplication::setFont(large);
        // Restores the desktop font however the test ends, as a failing QVERIFY returns from the
        // slot early.
        const auto restore = qScopeGuard([&] { QApplication::setFont(desktop); });
        const double scale = DesignScale(large);
        // A 24-pixel font must scale the design by at least 1.5, or the checks below would not
        // show the dialog growing.
        QVERIFY(scale >= 1.5);
        UnlockDialog dialog(
            kMainWindowFrame, TestPrompts(), [](const std::string&) { return false; }, nullptr,
            [](QWidget*) { return false; });
        // The unlock dialog's design size is 383 by 136 pixels, scaled by the same factor.
        QCOMPARE(dialog.size(), Scaled(QSize(383, 136), scale));
        for (QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // Every direct child must lie wholly inside the dialog; a failure names the child by
            // its object name.
            QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
            if (auto* label = qobject_cast<QLabel*>(child))
                QVERIFY(label->width() >= label->sizeHint().width());
            if (auto* button = qobject_cast<QPushButton*>(child))
                QVERIFY2(
                    button->width() >= button->fontMetrics().horizontalAdvance(button->text().remove('&')),
                    qPrintable(button->text()));
        }
        // The desktop's usual font draws the dialogs at their design size.
        QCOMPARE(DesignScale(desktop), 1.0);
    }
};

QM_APP_TEST_MAIN(AccessTest)
#include "access_test.moc"
