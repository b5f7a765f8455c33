// The password dialogs and the folder-name dialogs, driven by keys while shown.
#include "askpw.h"
#include "dialog_line_edit.h"
#include "getuserpw.h"
#include "newfolder.h"
#include "quillmoor_application.h"
#include "renamefolder.h"
#include "test_support.h"

#include "vault/verifier.h"

#include <QLabel>
#include <QPushButton>
#include <QWidget>

using namespace qm::app;
using qm::app::test::TestPrompts;

namespace {

// The window the dialogs are centred over, at a known place and size.
class MainStandIn : public QWidget {
public:
    MainStandIn() { setGeometry(100, 50, 800, 600); }
};

// The check an unlock dialog is given: the password's verifier text
// against the stored one, as the vault session does it.
Taskpwfrm::PasswordCheck Verifier(const std::string& stored) {
    const std::string text = qm::GetEncryptedText(stored, qm::kDefaultVerifierPhrase);
    return [text](const std::string& password) {
        return qm::GetEncryptedText(password, qm::kDefaultVerifierPhrase) == text;
    };
}

}  // namespace

class DialogsTest : public QObject {
    Q_OBJECT

private slots:
    void init() { TestPrompts().Reset(); }

    void askpwLooksAsDesigned() {
        MainStandIn main;
        Taskpwfrm dialog(&main, TestPrompts(), Verifier("secret"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Enter your password"));
        QCOMPARE(dialog.size(), QSize(383, 136));
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        // Centred over the main window by outer sizes: 100 + (800 - 383) / 2, 50 + (600 - 136) / 2.
        QCOMPARE(dialog.pos(), QPoint(308, 282));
        QCOMPARE(dialog.Label1->text(), QStringLiteral("Enter your password below:"));
        QCOMPARE(dialog.edpw1->geometry(), QRect(16, 37, 349, 23));
        QCOMPARE(dialog.edpw1->echoMode(), QLineEdit::Password);
        QVERIFY(dialog.edpw1->text().isEmpty());
        QCOMPARE(dialog.SpeedButton1->text(), QStringLiteral("OK"));
        QCOMPARE(dialog.SpeedButton2->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog.SpeedButton1->geometry(), QRect(285, 89, 80, 28));
        QCOMPARE(dialog.SpeedButton2->geometry(), QRect(199, 89, 80, 28));
        for (QPushButton* button : {dialog.SpeedButton1, dialog.SpeedButton2}) {
            QCOMPARE(button->focusPolicy(), Qt::NoFocus);
            QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!button->icon().isNull());
        }
        QVERIFY(!dialog.Accepted());
    }

    void askpwRefusesEmptyAndWrongThenAcceptsRight() {
        MainStandIn main;
        Taskpwfrm dialog(&main, TestPrompts(), Verifier("secret"));
        dialog.show();

        QTest::keyClick(dialog.edpw1, Qt::Key_Return);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Please enter a password!"));
        QCOMPARE(dialog.focusWidget(), dialog.edpw1);
        QVERIFY(dialog.isVisible());

        // Letter case counts.
        QTest::keyClicks(dialog.edpw1, QStringLiteral("Secret"));
        QTest::mouseClick(dialog.SpeedButton1, Qt::LeftButton);
        QCOMPARE(TestPrompts().Count(), 2);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("warning"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Warning"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
        QVERIFY(dialog.edpw1->text().isEmpty());
        QCOMPARE(dialog.focusWidget(), dialog.edpw1);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.Accepted());

        QTest::keyClicks(dialog.edpw1, QStringLiteral("secret"));
        QTest::keyClick(dialog.edpw1, Qt::Key_Enter);
        QCOMPARE(TestPrompts().Count(), 2);
        QVERIFY(dialog.Accepted());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void askpwEscapeCancels() {
        MainStandIn main;
        Taskpwfrm dialog(&main, TestPrompts(), Verifier("secret"));
        dialog.show();
        QTest::keyClicks(dialog.edpw1, QStringLiteral("secret"));
        QTest::keyClick(dialog.edpw1, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.Accepted());
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void askpwErrorInTheCheckIsShownAndTheDialogStaysOpen() {
        MainStandIn main;
        Taskpwfrm dialog(&main, TestPrompts(),
                         [](const std::string&) -> bool { throw std::runtime_error("Key trouble"); });
        dialog.show();
        QTest::keyClicks(dialog.edpw1, QStringLiteral("a"));
        QTest::keyClick(dialog.edpw1, Qt::Key_Return);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Key trouble."));
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.Accepted());
    }

    void getuserpwLooksAsDesigned() {
        MainStandIn main;
        Tgetuserpwfrm dialog(&main, TestPrompts());
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Initial Configuration"));
        QCOMPARE(dialog.size(), QSize(399, 243));
        QCOMPARE(dialog.pos(), QPoint(100 + (800 - 399) / 2, 50 + (600 - 243) / 2));
        QCOMPARE(dialog.Label1->text(), QStringLiteral("Please enter a password."));
        QVERIFY(dialog.Label1->font().bold());
        QCOMPARE(dialog.Label3->text(),
                 QStringLiteral("This password will be part of the encryption of your images.\n"
                                "Please make sure you wont forget it, we are NOT able to retrieve it.\n"
                                "Your images will be inaccessible if you lost your password!"));
        QCOMPARE(dialog.Label2->text(), QStringLiteral("Please repeat your password:"));
        QVERIFY(dialog.Label2->font().bold());
        QCOMPARE(dialog.edpw1->geometry(), QRect(16, 82, 366, 23));
        QCOMPARE(dialog.edpw2->geometry(), QRect(16, 141, 366, 23));
        QCOMPARE(dialog.SpeedButton2->geometry(), QRect(216, 198, 80, 28));
        QCOMPARE(dialog.SpeedButton1->geometry(), QRect(302, 198, 80, 28));
        QCOMPARE(dialog.edpw1->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.edpw2->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog.font().family(), QStringLiteral("Arial"));
        QCOMPARE(dialog.font().pixelSize(), 12);
    }

    void getuserpwChecks_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("message");  // empty: accepted
        QTest::addColumn<QString>("focus");

        const QString enter = QStringLiteral("Please enter a password!");
        const QString mismatch = QStringLiteral("The password you have entered donot match!");
        QTest::newRow("both empty") << ""
                                    << "" << enter << "edpw1";
        QTest::newRow("repetition empty") << "secret"
                                          << "" << enter << "edpw2";
        QTest::newRow("first empty") << ""
                                     << "secret" << enter << "edpw1";
        QTest::newRow("different") << "secret"
                                   << "secreT" << mismatch << "edpw1";
        QTest::newRow("case only") << "Secret"
                                   << "secret" << mismatch << "edpw1";
        QTest::newRow("same") << "secret"
                              << "secret"
                              << ""
                              << "";
        QTest::newRow("one blank") << " "
                                   << " "
                                   << ""
                                   << "";
    }

    void getuserpwChecks() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        MainStandIn main;
        Tgetuserpwfrm dialog(&main, TestPrompts());
        dialog.show();
        QTest::keyClicks(dialog.edpw1, first);
        QTest::keyClicks(dialog.edpw2, second);
        QTest::keyClick(dialog.edpw2, Qt::Key_Return);
        if (message.isEmpty()) {
            QCOMPARE(TestPrompts().Count(), 0);
            QVERIFY(dialog.Accepted());
            QVERIFY(!dialog.isVisible());
            QCOMPARE(QString::fromStdString(dialog.Password()), first);
            return;
        }
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Error"));
        QCOMPARE(TestPrompts().Last().text, message);
        QCOMPARE(dialog.focusWidget()->objectName(), focus);
        // Nothing is emptied.
        QCOMPARE(dialog.edpw1->text(), first);
        QCOMPARE(dialog.edpw2->text(), second);
        QVERIFY(dialog.isVisible());
        QVERIFY(!dialog.Accepted());
    }

    void getuserpwKeysPerField() {
        MainStandIn main;
        Tgetuserpwfrm dialog(&main, TestPrompts());
        dialog.show();
        QCOMPARE(dialog.focusWidget(), dialog.edpw1);
        // Tab goes between the two fields only.
        QTest::keyClick(dialog.edpw1, Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.edpw2);
        QTest::keyClick(dialog.edpw2, Qt::Key_Tab);
        QCOMPARE(dialog.focusWidget(), dialog.edpw1);
        qm::app::test::TypeText(dialog.edpw1, QStringLiteral("pässwörd"));
        // Enter in the first field moves on, inserting nothing; Escape there does nothing.
        QTest::keyClick(dialog.edpw1, Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), dialog.edpw2);
        QTest::keyClick(dialog.edpw1, Qt::Key_Escape);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.edpw1->text(), QStringLiteral("pässwörd"));
        QCOMPARE(TestPrompts().Count(), 0);
        // The password is its UTF-8 bytes.
        QCOMPARE(dialog.Password(), std::string("p"
                                                "\xc3\xa4"
                                                "ssw"
                                                "\xc3\xb6"
                                                "rd"));
        // Escape in the second field cancels.
        QTest::keyClick(dialog.edpw2, Qt::Key_Escape);
        QVERIFY(!dialog.isVisible());
        QVERIFY(!dialog.Accepted());
    }

    void closeBoxCancelsEveryDialog() {
        MainStandIn main;
        Taskpwfrm ask(&main, TestPrompts(), Verifier("a"));
        Tgetuserpwfrm initial(&main, TestPrompts());
        Tnewfolderfrm newFolder(&main);
        Trenamefolderfrm rename(&main);
        for (QDialog* dialog : std::initializer_list<QDialog*>{&ask, &initial, &newFolder, &rename}) {
            dialog->show();
            QVERIFY(dialog->close());
            QCOMPARE(dialog->result(), int(QDialog::Rejected));
        }
        QVERIFY(!ask.Accepted());
        QVERIFY(!initial.Accepted());
        QVERIFY(!newFolder.Accepted());
        QVERIFY(!rename.Accepted());
    }

    void newFolderDialog() {
        MainStandIn main;
        Tnewfolderfrm dialog(&main);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Create New Folder"));
        QCOMPARE(dialog.size(), QSize(441, 148));
        QCOMPARE(dialog.pos(), QPoint(100 + (800 - 441) / 2, 50 + (600 - 148) / 2));
        QCOMPARE(dialog.Label1->text(), QStringLiteral("The new folder will be created in:"));
        QCOMPARE(dialog.Label2->text(), QStringLiteral("Name your new folder:"));
        QCOMPARE(dialog.lblroot->geometry(), QRect(8, 29, 425, 15));
        QCOMPARE(dialog.edfolder->geometry(), QRect(8, 80, 425, 23));
        QCOMPARE(dialog.SpeedButton1->geometry(), QRect(363, 109, 70, 25));
        QCOMPARE(dialog.SpeedButton2->geometry(), QRect(287, 109, 70, 25));
        QVERIFY(dialog.SpeedButton1->icon().isNull());
        dialog.Forminit(QStringLiteral("Images/Holiday"));
        QCOMPARE(dialog.lblroot->text(), QStringLiteral("Images/Holiday"));
        QVERIFY(dialog.FolderName().isEmpty());

        dialog.show();
        QCOMPARE(dialog.focusWidget(), dialog.edfolder);
        QTest::keyClick(dialog.edfolder, Qt::Key_Return);
        QVERIFY(dialog.Accepted());
        QVERIFY(!dialog.isVisible());
    }

    void renameFolderDialog() {
        MainStandIn main;
        Trenamefolderfrm dialog(&main);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Rename Folder"));
        QCOMPARE(dialog.size(), QSize(441, 100));
        QCOMPARE(dialog.Label2->text(), QStringLiteral("Enter the new name:"));
        QCOMPARE(dialog.edfolder->geometry(), QRect(8, 29, 425, 23));
        QCOMPARE(dialog.SpeedButton1->geometry(), QRect(363, 58, 70, 25));
        QCOMPARE(dialog.SpeedButton2->geometry(), QRect(287, 58, 70, 25));
        dialog.Forminit(QStringLiteral("Holiday"));
        QCOMPARE(dialog.FolderName(), QStringLiteral("Holiday"));

        dialog.show();
        QTest::keyClicks(dialog.edfolder, QStringLiteral("s"));
        QTest::keyClick(dialog.edfolder, Qt::Key_Escape);
        QVERIFY(!dialog.Accepted());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void folderNamesRefuseNineCharactersWhenTyped() {
        MainStandIn main;
        Tnewfolderfrm newFolder(&main);
        Trenamefolderfrm rename(&main);
        for (DialogLineEdit* edit : {newFolder.edfolder, rename.edfolder}) {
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
};

QM_APP_TEST_MAIN(DialogsTest)
#include "dialogs_test.moc"
