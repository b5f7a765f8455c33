// The password dialogs and the folder-name dialogs, driven by keys while shown.
#include "dialog_line_edit.h"
#include "initial_configuration_dialog.h"
#include "new_folder_dialog.h"
#include "quillmoor_application.h"
#include "rename_folder_dialog.h"
#include "test_support.h"
#include "unlock_dialog.h"
#include "window_geometry.h"

#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <optional>

using namespace qm::app;
using qm::app::test::Button;
using qm::app::test::Edit;
using qm::app::test::TestPrompts;

namespace {

// Where the main window is (or will be): the dialogs are centred over it.
const QRect kMainWindowFrame(100, 50, 800, 600);

// The check an unlock dialog is given: the password's verifier text
// against the stored one, as the vault session does it.
UnlockDialog::PasswordCheck Verifier(const std::string& stored) {
    // The stored password's verifier text is computed once, here, and copied into the lambda; each
    // check then encrypts only the typed password. A typed password passes exactly when its text
    // equals the stored one, so Verifier("secret") refuses "Secret".
    const std::string text = qm::GetEncryptedText(stored, qm::kDefaultVerifierPhrase);
    return [text](const std::string& password) {
        return qm::GetEncryptedText(password, qm::kDefaultVerifierPhrase) == text;
    };
}

// A choice that takes every password and remembers the last one.
struct RecordedChoice {
    // Stays empty until the dialog calls the choice, so the tests use !chosen to show that no
    // password was chosen after a refusal or a cancel.
    std::optional<std::string> chosen;
    InitialConfigurationDialog::PasswordChoice choice() {
        // The lambda captures this, so the RecordedChoice must outlive every dialog given its
        // choice. Each test declares record before its dialogs, so the dialogs are destroyed
        // first.
        return [this](const std::string& password) { chosen = password; };
    }
};

// The label showing text, or null.
QLabel* LabelWithText(const QWidget* dialog, const QString& text) {
    // findChildren searches the dialog's descendants at every depth, and the first label whose
    // text matches exactly is returned. Callers that go on to call ->font() or ->geometry() rely
    // on the label being there.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == text) return label;
    }
    return nullptr;
}

QPoint LabelPos(const QWidget* dialog, const QString& text) {
    const QLabel* label = LabelWithText(dialog, text);
    // (-1, -1) is returned for a missing label so that a QCOMPARE fails and shows a value, rather
    // than the code dereferencing null.
    return label != nullptr ? label->pos() : QPoint(-1, -1);
}

// Where a dialog of size goes before it is shown: its outer rectangle (the
// frame the window manager is expected to give it included) centred over
// frame, halving in whole pixels.
QPoint DialogPlace(const QRect& frame, const QSize& size) {
    // The margins are added to both dimensions before halving. With no margins, a 383x136 dialog
    // over the 800x600 frame at (100, 50) gives x = 100 + 417 / 2 = 308 and y = 50 + 464 / 2 =
    // 282. Odd leftovers are truncated.
    const QMargins m = FrameEstimate();
    const QSize outer = size + QSize(m.left() + m.right(), m.top() + m.bottom());
    return {frame.x() + (frame.width() - outer.width()) / 2,
            frame.y() + (frame.height() - outer.height()) / 2};
}

bool Accepted(const QDialog& dialog) {
    // QDialog::result() is Rejected (0) until the dialog is accepted, so a dialog that was never
    // shown also reads as not accepted.
    return dialog.result() == QDialog::Accepted;
}

// ok and cancel are rectangles in the dialog's coordinates. withPictures is true for the two
// password dialogs and false for the folder dialogs. The "&" in each caption makes the next letter
// an Alt shortcut.
void CheckButtons(const QDialog& dialog, const QRect& ok, const QRect& cancel, bool withPictures) {
    QCOMPARE(Button(&dialog, "okButton")->text(), QStringLiteral("&OK"));
    QCOMPARE(Button(&dialog, "cancelButton")->text(), QStringLiteral("&Cancel"));
    QCOMPARE(Button(&dialog, "okButton")->geometry(), ok);
    QCOMPARE(Button(&dialog, "cancelButton")->geometry(), cancel);
    for (const QPushButton* button : {Button(&dialog, "okButton"), Button(&dialog, "cancelButton")}) {
        // Reached with Tab, as every button.
        QCOMPARE(button->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
        // The icon test is an equality, so a folder dialog fails if it gains an icon, just as a
        // password dialog fails if it loses one.
        QCOMPARE(!button->icon().isNull(), withPictures);
    }
}

}  // namespace

// Each test expects TestPrompts() to start with no recorded prompts, so a count of 1 means exactly
// one box was raised during that test.
class DialogsTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    void unlockDialogLooksAsDesigned() {
        UnlockDialog dialog(kMainWindowFrame, TestPrompts(), Verifier("secret"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter your password"));
        QCOMPARE(dialog.size(), QSize(383, 136));
        // A minimum size equal to the maximum means the user cannot resize the dialog.
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        // The desktop's font.
        QCOMPARE(dialog.font(), QApplication::font());
        // Centred over the main window by outer sizes: 100 + (800 - 383) / 2, 50 + (600 - 136) / 2
        // while there is no frame.
        QCOMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(383, 136)));
        // The exact numbers are checked only when no frame is estimated, because otherwise the
        // position depends on the platform's frame.
        if (FrameEstimate().isNull()) QCOMPARE(dialog.pos(), QPoint(308, 282));
        QCOMPARE(LabelPos(&dialog, QStringLiteral("Enter your password below:")), QPoint(16, 16));
        QLineEdit* password = Edit(&dialog, "passwordEdit");
        // The edit's right edge, 16 + 349 = 365, lines up with the OK button's right edge, 285 +
        // 80 = 365.
        QCOMPARE(password->geometry(), QRect(16, 37, 349, 23));
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QVERIFY(password->text().isEmpty());
        // Cancel sits to the left of OK with a 6-pixel gap: 199 + 80 = 279, and OK starts at 285.
        CheckButtons(dialog, QRect(285, 89, 80, 28), QRect(199, 89, 80, 28), true);
        // The dialog is never shown, so its result is still the initial Rejected.
        QVERIFY(!Accepted(dialog));
    }

    // A dialog that lays itself out again once shown (a message box
    // wrapping its text) is centred again at its new size; a move is the
    // user's and stays.
    void aDialogThatChangesSizeOnceShownIsCentredAgain() {
        // A plain widget with the Dialog flag stands in for any dialog, so only the placer's
        // behaviour is tested.
        QWidget dialog(nullptr, Qt::Dialog);
        dialog.resize(300, 146);
        (new FramePlacer(dialog, FramePlacer::Centred(dialog, kMainWindowFrame)))->Place();
        dialog.show();
        // The test waits until the window is exposed so that the window manager has placed it
        // before the position is read.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(300, 146)));
        // Shrinking the height from 146 to 105 moves the centred y, with no frame, from 50 + 454 /
        // 2 = 277 to 50 + 495 / 2 = 297. x stays at 100 + 500 / 2 = 350.
        dialog.resize(300, 105);
        // QTRY_COMPARE polls because the new centring follows the resize through the event loop
        // rather than at once.
        QTRY_COMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(300, 105)));
        dialog.move(dialog.pos() + QPoint(40, 30));
        // The wait gives any pending re-centring time to run, so a kept offset of (40, 30) shows
        // that the move was not undone.
        QTest::qWait(50);
        QCOMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(300, 105)) + QPoint(40, 30));
    }

    void unlockDialogRefusesEmptyAndWrongThenAcceptsRight() {
        UnlockDialog dialog(kMainWindowFrame, TestPrompts(), Verifier("secret"));
        dialog.show();
        QLineEdit* password = Edit(&dialog, "passwordEdit");

        // Return with an empty field raises an error box and does not close the dialog.
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Please enter a password!"));
        QCOMPARE(dialog.focusWidget(), password);
        QVERIFY(dialog.isVisible());

        // Letter case counts.
        QTest::keyClicks(password, QStringLiteral("Secret"));
        // Clicking OK takes the same path as Return in the field.
        QTest::mouseClick(Button(&dialog, "okButton"), Qt::LeftButton);
        QCOMPARE(TestPrompts().Count(), 2);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("warning"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Warning"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
        // Unlike the initial-configuration dialog, a wrong password empties the field before focus
        // returns to it.
        QVERIFY(password->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), password);
        QVERIFY(dialog.isVisible());
        QVERIFY(!Accepted(dialog));

        QTest::keyClicks(password, QStringLiteral("secret"));
        // Key_Enter (the keypad key) accepts just as Return does, and no box is raised on success.
        QTest::keyClick(password, Qt::Key_Enter);
        QCOMPARE(TestPrompts().Count(), 2);
        QVERIFY(Accepted(dialog));
        QVERIFY(!dialog.isVisible());
    }

    void unlockDialogEscapeCancels() {
        UnlockDialog dialog(kMainWindowFrame, TestPrompts(), Verifier("secret"));
        dialog.show();
        QTest::keyClicks(Edit(&dialog, "passwordEdit"), QStringLiteral("secret"));
        // Escape rejects even though the right password has been typed, and raises no box.
        QTest::keyClick(Edit(&dialog, "passwordEdit"), Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!Accepted(dialog));
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void unlockDialogShowsAnErrorOfTheCheckAndStaysOpen() {
        UnlockDialog dialog(kMainWindowFrame, TestPrompts(),
                            [](const std::string&) -> bool { throw std::runtime_error("Key trouble"); });
        dialog.show();
        QTest::keyClicks(Edit(&dialog, "passwordEdit"), QStringLiteral("a"));
        QTest::keyClick(Edit(&dialog, "passwordEdit"), Qt::Key_Return);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        // The thrown text "Key trouble" is shown with a full stop added, under the application's
        // name as title.
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Key trouble."));
        QVERIFY(dialog.isVisible());
        QVERIFY(!Accepted(dialog));
    }

    void initialConfigurationLooksAsDesigned() {
        RecordedChoice record;
        InitialConfigurationDialog dialog(kMainWindowFrame, TestPrompts(), record.choice());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Initial Configuration"));
        // Unlike the unlock dialog, the fixed size is not checked here; only the size and the
        // centred position are.
        QCOMPARE(dialog.size(), QSize(399, 243));
        QCOMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(399, 243)));
        // The desktop's font.
        QCOMPARE(dialog.font(), QApplication::font());
        const QString first = QStringLiteral("Please enter a password.");
        const QString warning = QStringLiteral(
            "This password will be part of the encryption of your images.\n"
            "Please make sure you wont forget it, we are NOT able to retrieve it.\n"
            "Your images will be inaccessible if you lost your password!");
        const QString repeat = QStringLiteral("Please repeat your password:");
        QCOMPARE(LabelPos(&dialog, first), QPoint(16, 16));
        QVERIFY(LabelWithText(&dialog, first)->font().bold());
        // The warning label ends at y 31 + 45 = 76, just above the first edit at y 82.
        QCOMPARE(LabelWithText(&dialog, warning)->geometry(), QRect(16, 31, 361, 45));
        QVERIFY(!LabelWithText(&dialog, warning)->font().bold());
        QCOMPARE(LabelPos(&dialog, repeat), QPoint(16, 120));
        QVERIFY(LabelWithText(&dialog, repeat)->font().bold());
        // Both edits end at x 16 + 366 = 382, the same right edge as OK (302 + 80).
        QCOMPARE(Edit(&dialog, "passwordEdit")->geometry(), QRect(16, 82, 366, 23));
        QCOMPARE(Edit(&dialog, "repetitionEdit")->geometry(), QRect(16, 141, 366, 23));
        QCOMPARE(Edit(&dialog, "passwordEdit")->echoMode(), QLineEdit::Password);
        QCOMPARE(Edit(&dialog, "repetitionEdit")->echoMode(), QLineEdit::Password);
        CheckButtons(dialog, QRect(302, 198, 80, 28), QRect(216, 198, 80, 28), true);
    }

    void initialConfigurationChecks_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        // focus names the field that should hold focus after the error box, and is empty for
        // accepted rows.
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::addColumn<QString>("focus");

        const QString enter = QStringLiteral("Please enter a password!");
        const QString mismatch = QStringLiteral("The password you have entered donot match!");
        QTest::newRow("both empty") << ""
                                    << "" << enter << "passwordEdit";
        // With only the repetition empty, focus goes there. With both empty, focus goes to the
        // first field, so the empty check comes before the comparison.
        QTest::newRow("repetition empty") << "secret"
                                          << "" << enter << "repetitionEdit";
        QTest::newRow("first empty") << ""
                                     << "secret" << enter << "passwordEdit";
        QTest::newRow("different") << "secret"
                                   << "secreT" << mismatch << "passwordEdit";
        // Passwords differing only in case count as different.
        QTest::newRow("case only") << "Secret"
                                   << "secret" << mismatch << "passwordEdit";
        QTest::newRow("same") << "secret"
                              << "secret"
                              << ""
                              << "";
        // A single space is not treated as empty: no trimming happens before the empty check.
        QTest::newRow("one blank") << " "
                                   << " "
                                   << ""
                                   << "";
    }

    void initialConfigurationChecks() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        RecordedChoice record;
        InitialConfigurationDialog dialog(kMainWindowFrame, TestPrompts(), record.choice());
        dialog.show();
        QTest::keyClicks(Edit(&dialog, "passwordEdit"), first);
        QTest::keyClicks(Edit(&dialog, "repetitionEdit"), second);
        // Return in the repetition field runs OK, which is what makes this key press submit both
        // fields.
        QTest::keyClick(Edit(&dialog, "repetitionEdit"), Qt::Key_Return);
        if (message.isEmpty()) {
            QCOMPARE(TestPrompts().Count(), 0);
            QVERIFY(Accepted(dialog));
            QVERIFY(!dialog.isVisible());
            // The chosen password is the first field's text, here equal to the second.
            QCOMPARE(record.chosen, std::optional(first.toStdString()));
            return;
        }
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text, message);
        // Focus is compared by object name, so the data rows can name the field.
        QCOMPARE(dialog.focusWidget()->objectName(), focus);
        // Nothing is emptied, nothing chosen.
        QCOMPARE(Edit(&dialog, "passwordEdit")->text(), first);
        QCOMPARE(Edit(&dialog, "repetitionEdit")->text(), second);
        QVERIFY(dialog.isVisible());
        QVERIFY(!Accepted(dialog));
        QVERIFY(!record.chosen);
    }

    void initialConfigurationKeysPerField() {
        RecordedChoice record;
        InitialConfigurationDialog dialog(kMainWindowFrame, TestPrompts(), record.choice());
        dialog.show();
        QLineEdit* password = Edit(&dialog, "passwordEdit");
        QLineEdit* repetition = Edit(&dialog, "repetitionEdit");
        QCOMPARE(dialog.focusWidget(), password);
        // Tab goes from the first field to the second, then to the buttons.
        QTest::keyClick(password, Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), repetition);
        QTest::keyClick(repetition, Qt::Key_Tab);
        // From the second field, Tab reaches Cancel before OK, matching Cancel's place to the
        // left.
        QCOMPARE(dialog.focusWidget(), Button(&dialog, "cancelButton"));
        password->setFocus();
        // TypeText is used for the non-ASCII letters instead of keyClicks.
        qm::app::test::TypeText(password, QStringLiteral("pässwörd"));
        // Enter in the first field moves on, inserting nothing.
        QTest::keyClick(password, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), repetition);
        QCOMPARE(password->text(), QStringLiteral("pässwörd"));
        QCOMPARE(TestPrompts().Count(), 0);
        // Enter in the second field runs OK; the password is its UTF-8 bytes.
        qm::app::test::TypeText(repetition, QStringLiteral("pässwörd"));
        QTest::keyClick(repetition, Qt::Key_Return);
        QVERIFY(Accepted(dialog));
        QCOMPARE(record.chosen, std::optional(std::string("p"
                                                          "\xc3\xa4"
                                                          "ssw"
                                                          "\xc3\xb6"
                                                          "rd")));

        // Escape in either field cancels.
        for (const char* field : {"passwordEdit", "repetitionEdit"}) {
            // A fresh dialog is made for each field, sharing the same record, so a cancel in
            // either one must leave record.chosen as the earlier accepted value and set no
            // failure.
            InitialConfigurationDialog cancelled(kMainWindowFrame, TestPrompts(), record.choice());
            cancelled.show();
            // Text is typed only in the first field, so Escape in the second field happens with
            // that field empty.
            QTest::keyClicks(Edit(&cancelled, "passwordEdit"), QStringLiteral("a"));
            QTest::keyClick(Edit(&cancelled, field), Qt::Key_Escape);
            QVERIFY(!cancelled.isVisible());
            QVERIFY(!Accepted(cancelled));
            // A plain cancel leaves Failure() empty, unlike the storing failure below.
            QVERIFY(!cancelled.Failure());
        }
    }

    void initialConfigurationRefusesAPasswordTheVaultCannotTake() {
        int tries = 0;
        // The choice counts its calls and throws PasswordError for every password except "right".
        InitialConfigurationDialog dialog(kMainWindowFrame, TestPrompts(), [&](const std::string& password) {
            ++tries;
            // A PasswordError is treated as a password to refuse and try again, not as the end of
            // the dialog.
            if (password != "right") throw qm::PasswordError(qm::VaultSession::kPasswordDoesNotOpenPictures);
        });
        dialog.show();
        for (QLineEdit* field : {Edit(&dialog, "passwordEdit"), Edit(&dialog, "repetitionEdit")}) {
            QTest::keyClicks(field, QStringLiteral("wrong"));
        }
        QTest::keyClick(Edit(&dialog, "repetitionEdit"), Qt::Key_Return);
        // An error box, and the dialog stays open for another password.
        QCOMPARE(tries, 1);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text,
                 QStringLiteral("This password does not open the pictures already in the vault."));
        QVERIFY(dialog.isVisible());
        QVERIFY(!Accepted(dialog));
        // After this refusal both fields are emptied and focus goes back to the first field, ready
        // for a new pair.
        QVERIFY(Edit(&dialog, "passwordEdit")->text().isEmpty());
        QVERIFY(Edit(&dialog, "repetitionEdit")->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), Edit(&dialog, "passwordEdit"));

        for (QLineEdit* field : {Edit(&dialog, "passwordEdit"), Edit(&dialog, "repetitionEdit")}) {
            QTest::keyClicks(field, QStringLiteral("right"));
        }
        QTest::keyClick(Edit(&dialog, "repetitionEdit"), Qt::Key_Return);
        // The second, accepted try is the choice's second call, and it raises no further box.
        QCOMPARE(tries, 2);
        QVERIFY(Accepted(dialog));
        QCOMPARE(TestPrompts().Count(), 1);
    }

    void initialConfigurationEndsWhenThePasswordCannotBeStored() {
        InitialConfigurationDialog dialog(kMainWindowFrame, TestPrompts(), [](const std::string&) {
            // Any other qm::Error from the choice ends the dialog instead of asking again.
            throw qm::Error("Cannot create file \"/x/userdata.dat\". Permission denied");
        });
        dialog.show();
        QTest::keyClicks(Edit(&dialog, "passwordEdit"), QStringLiteral("pw"));
        QTest::keyClicks(Edit(&dialog, "repetitionEdit"), QStringLiteral("pw"));
        QTest::keyClick(Edit(&dialog, "repetitionEdit"), Qt::Key_Return);
        // Left to the caller to report: no box here.
        QCOMPARE(TestPrompts().Count(), 0);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!Accepted(dialog));
        // The error is kept as an exception held by Failure(), which tests true when set and can
        // be rethrown as the original qm::Error.
        QVERIFY(dialog.Failure());
        QVERIFY_THROWS_EXCEPTION(qm::Error, std::rethrow_exception(dialog.Failure()));
    }

    void closeBoxCancelsEveryDialog() {
        // The folder dialogs take a parent widget where the password dialogs take a frame
        // rectangle, so a main widget with the same geometry is made for them.
        QWidget main;
        main.setGeometry(kMainWindowFrame);
        RecordedChoice record;
        UnlockDialog unlock(kMainWindowFrame, TestPrompts(), Verifier("a"));
        InitialConfigurationDialog initial(kMainWindowFrame, TestPrompts(), record.choice());
        NewFolderDialog newFolder(&main, TestPrompts(), QStringLiteral("Images"));
        RenameFolderDialog rename(&main, TestPrompts(), QStringLiteral("Trips"));
        for (QDialog* dialog : std::initializer_list<QDialog*>{&unlock, &initial, &newFolder, &rename}) {
            dialog->show();
            // close() returns true when the close is accepted, and each of the four dialogs must
            // then report Rejected.
            QVERIFY(dialog->close());
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
        }
        QVERIFY(!record.chosen);
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void newFolderDialog() {
        QWidget main;
        main.setGeometry(kMainWindowFrame);
        NewFolderDialog dialog(&main, TestPrompts(), QStringLiteral("Images/Holiday"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create New Folder"));
        // The new-folder dialog is centred over the parent widget's frame, the same rectangle the
        // password dialogs receive directly.
        QCOMPARE(dialog.size(), QSize(441, 148));
        QCOMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(441, 148)));
        QCOMPARE(LabelPos(&dialog, QStringLiteral("The new folder will be created in:")), QPoint(8, 8));
        QCOMPARE(LabelPos(&dialog, QStringLiteral("Name your new folder:")), QPoint(8, 59));
        // Where the folder will be made, in a label of fixed size.
        QCOMPARE(LabelWithText(&dialog, QStringLiteral("Images/Holiday"))->geometry(), QRect(8, 29, 425, 15));
        QCOMPARE(Edit(&dialog, "folderNameEdit")->geometry(), QRect(8, 80, 425, 23));
        CheckButtons(dialog, QRect(363, 109, 70, 25), QRect(287, 109, 70, 25), false);
        // The name starts empty for a new folder.
        QVERIFY(dialog.FolderName().isEmpty());

        dialog.show();
        QCOMPARE(dialog.focusWidget(), Edit(&dialog, "folderNameEdit"));
        // An empty name is accepted on Return here, with no box.
        QTest::keyClick(Edit(&dialog, "folderNameEdit"), Qt::Key_Return);
        QVERIFY(Accepted(dialog));
        QVERIFY(!dialog.isVisible());
    }

    void renameFolderDialog() {
        QWidget main;
        main.setGeometry(kMainWindowFrame);
        RenameFolderDialog dialog(&main, TestPrompts(), QStringLiteral("Holiday"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename Folder"));
        QCOMPARE(dialog.size(), QSize(441, 100));
        QCOMPARE(dialog.pos(), DialogPlace(kMainWindowFrame, QSize(441, 100)));
        QCOMPARE(LabelPos(&dialog, QStringLiteral("Enter the new name:")), QPoint(8, 8));
        QCOMPARE(Edit(&dialog, "folderNameEdit")->geometry(), QRect(8, 29, 425, 23));
        CheckButtons(dialog, QRect(363, 58, 70, 25), QRect(287, 58, 70, 25), false);
        // The rename dialog starts with the current name filled in.
        QCOMPARE(dialog.FolderName(), QStringLiteral("Holiday"));

        dialog.show();
        QTest::keyClicks(Edit(&dialog, "folderNameEdit"), QStringLiteral("s"));
        // Escape after typing rejects, and raises no box.
        QTest::keyClick(Edit(&dialog, "folderNameEdit"), Qt::Key_Escape);
        QVERIFY(!Accepted(dialog));
        QVERIFY(!dialog.isVisible());
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void folderNamesRefuseNineCharactersWhenTyped() {
        QWidget main;
        // The dialogs are never shown; keys go straight to the edit.
        NewFolderDialog newFolder(&main, TestPrompts(), QStringLiteral("Images"));
        RenameFolderDialog rename(&main, TestPrompts(), QString());
        for (QDialog* dialog : std::initializer_list<QDialog*>{&newFolder, &rename}) {
            QLineEdit* edit = Edit(dialog, "folderNameEdit");
            // The edit is cleared so that both dialogs start from the same empty text.
            edit->clear();
            QTest::keyClicks(edit, QStringLiteral("a\"*/:<>?\\|b"));
            QCOMPARE(edit->text(), QStringLiteral("ab"));
            // Backspace and letters outside ASCII still work.
            QTest::keyClick(edit, Qt::Key_Backspace);
            qm::app::test::TypeText(edit, QStringLiteral("é-ø.1"));
            QCOMPARE(edit->text(), QStringLiteral("aé-ø.1"));
            // Pasted text is not filtered.
            edit->insert(QStringLiteral("x/y"));
            QCOMPARE(edit->text(), QStringLiteral("aé-ø.1x/y"));
        }
    }

    void folderNamesBeginningWithADotAreRefusedAtOk_data() {
        QTest::addColumn<bool>("renaming");
        QTest::newRow("new folder") << false;
        QTest::newRow("rename") << true;
    }

    void folderNamesBeginningWithADotAreRefusedAtOk() {
        // One test body runs for both dialogs; renaming picks which one is built.
        QFETCH(bool, renaming);
        QWidget main;
        // Declared after main, so it is destroyed before main. If main owns the dialog as a child,
        // destroying main first would delete the dialog before the unique_ptr does.
        std::unique_ptr<QDialog> dialog;
        if (renaming) {
            dialog = std::make_unique<RenameFolderDialog>(&main, TestPrompts(), QStringLiteral("Trips"));
        } else {
            dialog = std::make_unique<NewFolderDialog>(&main, TestPrompts(), QStringLiteral("Images"));
        }
        dialog->show();
        QLineEdit* edit = Edit(dialog.get(), "folderNameEdit");
        // setText is used because "." is not among the refused keys; only OK checks the leading
        // dot.
        edit->setText(QStringLiteral(".hidden"));
        QTest::keyClick(edit, Qt::Key_Return);
        // The command-line tool's words, in an error box; the dialog stays open.
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("A folder name cannot begin with \".\""));
        QVERIFY(dialog->isVisible());
        QVERIFY(!Accepted(*dialog));
        // The refused name is left in the field for editing.
        QCOMPARE(edit->text(), QStringLiteral(".hidden"));

        // A dot further on is a name like any other.
        edit->setText(QStringLiteral("not.hidden."));
        QTest::mouseClick(Button(dialog.get(), "okButton"), Qt::LeftButton);
        QVERIFY(Accepted(*dialog));
        // Acceptance adds no box, so the count stays at the one from the refusal.
        QCOMPARE(TestPrompts().Count(), 1);
    }
};

// QM_APP_TEST_MAIN supplies the test's main. The .moc include after it provides the meta-object
// code for this Q_OBJECT class, which Qt Test needs in order to find the private slots as tests.
QM_APP_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
