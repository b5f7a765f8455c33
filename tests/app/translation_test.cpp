// The window speaks the system's language: run once under German
// (LANG=de_DE.UTF-8), where the menus, dialogs and messages are German and
// Qt's own buttons too, and once under English, where every text is the
// program's own as it always was.
#include "main_window.h"
#include "picture_grid_controller.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "unlock_dialog.h"

#include <QDialogButtonBox>
#include <QLocale>
#include <QMenuBar>
#include <QPushButton>

using namespace qm::app;
using qm::app::test::Button;
using qm::app::test::TestPrompts;

namespace {

// Picks the expected strings: only a German system language selects the German texts, and any
// other language expects the English ones.
bool German() {
    return QLocale::system().language() == QLocale::German;
}

// Returns the top-level menu titles in menu-bar order, with their & mnemonic markers, so the
// comparison checks both the wording and the access keys.
QStringList MenuTitles(const MainWindow& window) {
    QStringList titles;
    for (const QAction* action : window.menuBar()->actions()) titles << action->text();
    return titles;
}

}  // namespace

class TranslationTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    void theMenusSpeakTheSystemsLanguage() {
        MainWindow& window = StartShown();
        // The status text and the empty-grid hint are read only after the listing has finished, so
        // they match the empty start with "Images: 0".
        qm::app::test::WaitForListing(window);
        const QStringList expected =
            German() ? QStringList{"&Datei", "&Bilder", "&Vorschaugröße", "&Sortieren", "&Ordner", "&Hilfe"}
                     : QStringList{"&File", "&Images", "&Thumbsize", "&Sort", "F&older", "&Help"};
        QCOMPARE(MenuTitles(window), expected);
        QCOMPARE(window.StatusText(), German() ? QStringLiteral("Bilder: 0") : QStringLiteral("Images: 0"));
        QCOMPARE(window.Grid().EmptyHint(),
                 German()
                     ? QStringLiteral("Noch keine Bilder hier. Drücken Sie Strg+I oder ziehen Sie Bilder "
                                      "hierher, um sie zu importieren.")
                     : QStringLiteral("No pictures here yet. Press Ctrl+I or drop pictures here to import."));
    }

    void theDialogsAndMessagesToo() {
        // The password check rejects every input, but it is never called because the dialog is
        // only shown and its texts read.
        UnlockDialog dialog(QRect(100, 50, 800, 600), TestPrompts(),
                            [](const std::string&) { return false; });
        dialog.show();
        QCOMPARE(dialog.windowTitle(),
                 German() ? QStringLiteral("Passwort eingeben") : QStringLiteral("Enter your password"));
        QCOMPARE(Button(&dialog, "cancelButton")->text(),
                 German() ? QStringLiteral("&Abbrechen") : QStringLiteral("&Cancel"));
        QCOMPARE(ErrorTitle(), German() ? QStringLiteral("Fehler") : QStringLiteral("Error"));
        QCOMPARE(VaultLockedMessage(),
                 German() ? QStringLiteral("Der Tresor ist gesperrt: ohne sein Passwort kann kein Bild "
                                           "importiert, exportiert, gelöscht oder verschoben werden.")
                          : QStringLiteral("The vault is locked: without its password no picture can be "
                                           "imported, exported, deleted or moved."));
    }

    // Plural forms come from the translation, English's included.
    void countsTakeTheirPluralForms() {
        // %n is filled with total and selects the plural form, the first arg(0) fills %1, and the
        // second arg fills %2 with the separately translated "imported". For example, total 40
        // gives "Cancelled: 0 of 40 pictures imported", and total 1 gives "picture".
        const auto cancelled = [](int total) {
            return PictureGridController::tr("Cancelled: %1 of %n picture(s) %2", nullptr, total)
                .arg(0)
                .arg(PictureGridController::tr("imported"));
        };
        QCOMPARE(cancelled(1), German() ? QStringLiteral("Abgebrochen: 0 von 1 Bild importiert")
                                        : QStringLiteral("Cancelled: 0 of 1 picture imported"));
        // The 40 case differs from the 1 case only in the noun's form, so it fails if the
        // translation lacks its plural entries.
        QCOMPARE(cancelled(40), German() ? QStringLiteral("Abgebrochen: 0 von 40 Bildern importiert")
                                         : QStringLiteral("Cancelled: 0 of 40 pictures imported"));
    }

    // Qt's own dialogs and buttons follow (Qt's translations).
    void qtsOwnButtonsFollow() {
        // The Yes button's text comes from Qt's own translations, not the program's, so the German
        // case passes only if those are installed for the system language.
        QDialogButtonBox box(QDialogButtonBox::Yes | QDialogButtonBox::No);
        QCOMPARE(box.button(QDialogButtonBox::Yes)->text(),
                 German() ? QStringLiteral("&Ja") : QStringLiteral("&Yes"));
    }
};

QM_APP_TEST_MAIN(TranslationTest)
#include "translation_test.moc"
