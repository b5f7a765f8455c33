// The main window: start-up and the password gate, layout, menus and status,
// the column count, settings, the folder tree and the folder operations, and
// the default error box.
#include "main_window.h"
#include "error_box.h"
#include "pictures.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "version.h"

#include "vault/folder_ops.h"
#include "vault/layout.h"
#include "vault/verifier.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QTreeWidget>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>

using namespace qm::app;
using qm::app::test::Edit;
using qm::app::test::Exists;
using qm::app::test::KeyText;
using qm::app::test::kPassword;
using qm::app::test::MakeVaultFolder;
using qm::app::test::Node;
using qm::app::test::PrepareVault;
using qm::app::test::PromptCall;
using qm::app::test::ReadFileBytes;
using qm::app::test::ShowAndWait;
using qm::app::test::Start;
using qm::app::test::TempDataDir;
using qm::app::test::TestPrompts;
using qm::app::test::WhenShown;
using qm::app::test::WriteFileBytes;

namespace {

// Gives the window an outer size, frame included.
void ResizeOuter(TForm1& form, int width, int height) {
    const QSize frame = form.frameGeometry().size() - form.size();
    form.resize(width - frame.width(), height - frame.height());
}

// The settings file as "Section/Key" -> value, and its keys in file order.
struct IniFile {
    std::map<QString, QString> values;
    QStringList order;
};
IniFile ReadIniFile(const std::string& path) {
    IniFile ini;
    QString section;
    for (const QByteArray& raw : ReadFileBytes(path).split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            section = line.mid(1, line.size() - 2);
        } else if (line.contains(QLatin1Char('='))) {
            const QString key = section + QLatin1Char('/') + line.section(QLatin1Char('='), 0, 0);
            ini.values[key] = line.section(QLatin1Char('='), 1);
            ini.order << key;
        }
    }
    return ini;
}

// The tree as text: "Images(Holiday(Beach),Work)".
QString TreeText(const QTreeWidgetItem* item) {
    QString text = item->text(0);
    if (item->childCount() == 0) return text;
    QStringList children;
    for (int i = 0; i < item->childCount(); ++i) children << TreeText(item->child(i));
    return text + QLatin1Char('(') + children.join(QLatin1Char(',')) + QLatin1Char(')');
}

void RightClick(TForm1& form, const QString& treePath) {
    QTreeWidgetItem* item = Node(form, treePath);
    QVERIFY2(item != nullptr, qPrintable(treePath));
    QTest::mousePress(form.tv->viewport(), Qt::RightButton, {}, form.tv->visualItemRect(item).center());
}

QString Selected(TForm1& form) {
    return QString::fromStdString(form.GetNodePath());
}

bool SameImage(const QIcon& a, const QIcon& b) {
    return a.pixmap(16, 16).toImage() == b.pixmap(16, 16).toImage();
}

QStringList Captions(const QMenu* menu) {
    QStringList captions;
    for (const QAction* action : menu->actions()) {
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text()) + QLatin1Char(':') +
                        action->objectName();
    }
    return captions;
}

// Binds a Unix socket at path: a file that exists but cannot be opened.
int BindSocketAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) qFatal("cannot bind a socket");
    return fd;
}

class Thrower : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw std::runtime_error("Boom");
        return QObject::event(event);
    }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        TestPrompts().Reset();
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void firstStartChoosesThePassword() {
        TempDataDir dir;
        TForm1 form(dir.path(), TestPrompts());
        bool shownBeforeWindow = false;
        WhenShown(QStringLiteral("getuserpwfrm"), [&](QDialog* dialog) {
            shownBeforeWindow = !form.isVisible();
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Initial Configuration"));
            QTest::keyClicks(Edit(dialog, "edpw1"), QStringLiteral("one"));
            QTest::keyClick(Edit(dialog, "edpw1"), Qt::Key_Return);
            QTest::keyClicks(Edit(dialog, "edpw2"), QStringLiteral("two"));
            QTest::keyClick(Edit(dialog, "edpw2"), Qt::Key_Return);
            QCOMPARE(TestPrompts().Last().text, QStringLiteral("The password you have entered donot match!"));
            QCOMPARE(dialog->focusWidget(), Edit(dialog, "edpw1"));
            Edit(dialog, "edpw1")->clear();
            Edit(dialog, "edpw2")->clear();
            QTest::keyClicks(Edit(dialog, "edpw1"), QStringLiteral("abc"));
            QTest::keyClicks(Edit(dialog, "edpw2"), QStringLiteral("abc"));
            QTest::keyClick(Edit(dialog, "edpw2"), Qt::Key_Return);
        });
        form.FormCreate();

        QVERIFY(shownBeforeWindow);
        QVERIFY(!form.TerminationRequested());
        QCOMPARE(TestPrompts().Count(), 1);
        // The key is the verifier text; the file holds only its hash, then CR LF.
        const std::string verifier = qm::GetEncryptedText("abc", qm::kDefaultVerifierPhrase);
        const QByteArray stored = ReadFileBytes(dir.file("userdata.dat"));
        QVERIFY(stored.startsWith("$argon2id$") && stored.endsWith("\r\n"));
        QVERIFY(qm::VerifierMatches(stored.chopped(2).toStdString(), verifier));
        QCOMPARE(KeyText(form), verifier);
        // Then the tree, the root listed, the status line.
        QCOMPARE(TreeText(form.tv->topLevelItem(0)), QStringLiteral("Images"));
        QCOMPARE(form.CurrentDir, dir.path() + "/Images");
        QCOMPARE(form.StatusText(), QStringLiteral("Images: 0"));
        QVERIFY(std::filesystem::is_directory(dir.path() + "/Images"));
    }

    void laterStartsAskForThePassword() {
        TempDataDir dir;
        PrepareVault(dir.path());
        const QByteArray stored = ReadFileBytes(dir.file("userdata.dat"));
        TForm1 form(dir.path(), TestPrompts());
        WhenShown(QStringLiteral("askpwfrm"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "edpw1"), QStringLiteral("Correct horse"));
            QTest::keyClick(Edit(dialog, "edpw1"), Qt::Key_Return);
            QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
            QVERIFY(Edit(dialog, "edpw1")->text().isEmpty());
            QTest::keyClicks(Edit(dialog, "edpw1"), kPassword);
            QTest::keyClick(Edit(dialog, "edpw1"), Qt::Key_Return);
        });
        form.FormCreate();
        QVERIFY(!form.TerminationRequested());
        QCOMPARE(TestPrompts().Count(), 1);
        QVERIFY(qm::VerifierMatches(stored.chopped(2).toStdString(), KeyText(form)));
        QCOMPARE(ReadFileBytes(dir.file("userdata.dat")), stored);
        QVERIFY(form.tv->topLevelItemCount() == 1);
    }

    void cancellingThePasswordEndsTheProgramWritingNothing_data() {
        QTest::addColumn<bool>("stored");
        QTest::newRow("initial configuration") << false;
        QTest::newRow("ask for the password") << true;
    }

    void cancellingThePasswordEndsTheProgramWritingNothing() {
        QFETCH(bool, stored);
        TempDataDir dir;
        if (stored) PrepareVault(dir.path());
        const QByteArray before = ReadFileBytes(dir.file("userdata.dat"));
        {
            TForm1 form(dir.path(), TestPrompts());
            WhenShown(stored ? QStringLiteral("askpwfrm") : QStringLiteral("getuserpwfrm"),
                      [stored](QDialog* dialog) {
                          QTest::keyClicks(Edit(dialog, "edpw1"), QStringLiteral("typed"));
                          QLineEdit* field = Edit(dialog, stored ? "edpw1" : "edpw2");
                          QTest::keyClick(field, Qt::Key_Escape);
                      });
            form.FormCreate();
            QVERIFY(form.TerminationRequested());
            QVERIFY(KeyText(form).empty() || stored);
        }
        QVERIFY(!Exists(dir.file("quillmoor.ini")));
        QCOMPARE(ReadFileBytes(dir.file("userdata.dat")), before);
        QCOMPARE(Exists(dir.file("userdata.dat")), stored);
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void verifierPhraseComesFromTheSettings() {
        TempDataDir dir;
        WriteFileBytes(dir.file("quillmoor.ini"), "[Security]\nVerifierPhrase=quiet amber river lattice\n");
        TForm1 form(dir.path(), TestPrompts());
        WhenShown(QStringLiteral("getuserpwfrm"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "edpw1"), QStringLiteral("a"));
            QTest::keyClicks(Edit(dialog, "edpw2"), QStringLiteral("a"));
            QTest::keyClick(Edit(dialog, "edpw2"), Qt::Key_Return);
        });
        form.FormCreate();
        const std::string verifier = qm::GetEncryptedText("a", "quiet amber river lattice");
        QVERIFY(verifier != qm::GetEncryptedText("a", qm::kDefaultVerifierPhrase));
        QCOMPARE(KeyText(form), verifier);
        QVERIFY(
            qm::VerifierMatches(ReadFileBytes(dir.file("userdata.dat")).chopped(2).toStdString(), verifier));
    }

    void windowLooksAsDesigned() {
        TempDataDir dir;
        PrepareVault(dir.path());
        auto form = Start(dir.path());
        QCOMPARE(form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(form->windowTitle(), QStringLiteral("Quillmoor V1.0.0.1, ") + qm::version::LegalCopyright +
                                          QStringLiteral(" - ") + qm::version::Website);
        QCOMPARE(form->font().family(), QStringLiteral("Arial"));
        QCOMPARE(form->font().pixelSize(), 12);
        // Centred in the work area (no settings yet), no smaller than 750 x 550 outside.
        ShowAndWait(*form);
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const QRect outer = form->frameGeometry();
        QCOMPARE(outer.width(), 750);
        QVERIFY(outer.height() >= 550);
        QCOMPARE(outer.topLeft(), QPoint(work.x() + (work.width() - 750) / 2,
                                         work.y() + (work.height() - outer.height()) / 2));
        ResizeOuter(*form, 300, 200);
        QCOMPARE(form->frameGeometry().size(), QSize(750, 550));

        QCOMPARE(form->centralWidget(), form->Splitter1);
        QCOMPARE(form->Splitter1->widget(0), form->tv);
        QCOMPARE(form->Splitter1->widget(1), form->Panel1);
        QCOMPARE(form->Splitter1->handleWidth(), 3);
        QCOMPARE(form->iegrid->parentWidget(), form->Panel1);
        QCOMPARE(form->StatusBar1->parentWidget(), form->Panel1);
        QCOMPARE(form->StatusBar1->height(), 19);
        QCOMPARE(form->tv->indentation(), 19);
        QVERIFY(form->tv->isHeaderHidden());
        QCOMPARE(form->tv->editTriggers(), QAbstractItemView::NoEditTriggers);

        QStringList bar;
        for (const QAction* action : form->menuBar()->actions())
            bar << action->text() + ':' + action->objectName();
        QCOMPARE(bar, (QStringList{"File:Exit1", "Images:Images1", "Thumbsize:thumbsize1"}));
        QCOMPARE(Captions(form->Exit1), (QStringList{"Exit:Exit2"}));
        QCOMPARE(Captions(form->Images1), (QStringList{"Import multiple images:ImportImages1",
                                                       "Import folder with images:ImportFolderwithImages1",
                                                       "-:N1", "Delete selected images:Deleteselectedimages2",
                                                       "Export selected images:Exportselectedimages1"}));
        QCOMPARE(Captions(form->thumbsize1),
                 (QStringList{"50x50:n50", "100x100 (default):n100", "150x150:n160", "200x200:n200"}));
        QCOMPARE(Captions(form->nodepopup),
                 (QStringList{"Import multiple images:Importmultipleimages1",
                              "Import folder with images:Importfolderwithimages2", "-:N2",
                              "Insert Folder:InsertFolder1", "Rename Folder:RenameFolder1",
                              "Delete Folder:DeleteFolder1", "-:N3", "Close this menu:Closethismenu1"}));
        QCOMPARE(Captions(form->gridpopup), (QStringList{"Delete Selected Images:DeleteSelectedImages1",
                                                         "Export selected images:Exportselectedimages2",
                                                         "-:N4", "Close this menu:Closethismenu2"}));
        QVERIFY(form->n100->isChecked());
        QVERIFY(!form->n50->isChecked() && !form->n160->isChecked() && !form->n200->isChecked());
        QCOMPARE(form->iegrid->ThumbWidth(), 100);
        QCOMPARE(form->tv->width(), 160);
        // Empty root: no count, nothing to export or delete.
        QCOMPARE(form->StatusText(), QStringLiteral("Images: 0"));
        QVERIFY(!form->Exportselectedimages1->isEnabled());
        QVERIFY(!form->Deleteselectedimages2->isEnabled());
        QVERIFY(!form->DeleteSelectedImages1->isEnabled());
    }

    void columnsFollowTheGridWidthAndTheThumbnailSize() {
        TempDataDir dir;
        PrepareVault(dir.path());
        auto form = Start(dir.path());
        ShowAndWait(*form);
        // Make the grid's client width exactly 571 pixels.
        auto setClientWidth = [&](int wanted) {
            const int delta = wanted - form->iegrid->ClientWidth();
            const QList<int> sizes = form->Splitter1->sizes();
            form->Splitter1->setSizes({sizes[0] - delta, sizes[1] + delta});
            QCOMPARE(form->iegrid->ClientWidth(), wanted);
        };
        setClientWidth(571);

        const std::pair<QAction*, int> expected[] = {
            {form->n50, 9}, {form->n100, 5}, {form->n160, 3}, {form->n200, 2}};
        for (const auto& [item, columns] : expected) {
            item->trigger();
            QCOMPARE(form->iegrid->GridWidth(), columns);
            for (QAction* other : {form->n50, form->n100, form->n160, form->n200}) {
                QCOMPARE(other->isChecked(), other == item);
            }
        }
        QCOMPARE(form->iegrid->ThumbWidth(), 200);
        form->n160->trigger();
        QCOMPARE(form->iegrid->ThumbWidth(), 150);
        QCOMPARE(form->iegrid->ThumbHeight(), 150);

        // Narrower than one thumbnail and its two gaps: no columns, one row.
        form->n200->trigger();
        setClientWidth(215);
        QCOMPARE(form->iegrid->GridWidth(), 0);
        setClientWidth(216);
        QCOMPARE(form->iegrid->GridWidth(), 1);
    }

    void statusAndGridMenuFollowTheSelection() {
        TempDataDir dir;
        PrepareVault(dir.path());
        auto form = Start(dir.path());
        ShowAndWait(*form);
        ThumbnailGrid* grid = form->iegrid;
        for (int i = 0; i < 3; ++i)
            grid->AppendItem(QStringLiteral("p%1.jpg").arg(i), QStringLiteral("1x1"), {});
        form->UpdateGui();
        QCOMPARE(form->StatusText(), QStringLiteral("Images: 3"));

        // A right press with nothing selected opens the menu with its actions disabled.
        QTest::mousePress(grid->viewport(), Qt::RightButton, {}, QPoint(grid->viewport()->width() - 4, 4));
        QVERIFY(form->gridpopup->isVisible());
        QVERIFY(!form->DeleteSelectedImages1->isEnabled());
        QVERIFY(!form->Exportselectedimages2->isEnabled());
        form->gridpopup->hide();

        // A click selects and refreshes the menus; keys do not refresh them.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->ItemRect(1).center());
        QVERIFY(form->Exportselectedimages1->isEnabled());
        QVERIFY(form->Deleteselectedimages2->isEnabled());
        QVERIFY(form->DeleteSelectedImages1->isEnabled());
        QVERIFY(!form->gridpopup->isVisible());
        grid->setFocus();
        QTest::keyClick(grid, Qt::Key_Escape);
        grid->DeselectAll();
        QVERIFY(form->Exportselectedimages1->isEnabled());

        // A middle press counts the selection at that moment.
        grid->SetSelected(2, true);
        form->DeleteSelectedImages1->setEnabled(false);
        QTest::mousePress(grid->viewport(), Qt::MiddleButton, {}, grid->ItemRect(0).center());
        QVERIFY(form->gridpopup->isVisible());
        QVERIFY(form->DeleteSelectedImages1->isEnabled());
        QVERIFY(form->Exportselectedimages2->isEnabled());
        // "Close this menu" only closes it.
        form->Closethismenu2->trigger();
        form->gridpopup->hide();
        QCOMPARE(grid->SelectedCount(), 1);
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void treeShowsTheHiddenVaultFolders() {
        TempDataDir dir;
        PrepareVault(dir.path());
        const std::string root = dir.path() + "/Images";
        MakeVaultFolder(dir.path(), root, "Work");
        MakeVaultFolder(dir.path(), root, "Holiday");
        MakeVaultFolder(dir.path(), root + "/Holiday", "Beach");
        std::filesystem::create_directory(root + "/Plain");  // not hidden: not part of the vault
        MakeVaultFolder(dir.path(), root + "/Plain", "Inner");
        auto form = Start(dir.path());
        ShowAndWait(*form);

        QTreeWidgetItem* top = form->tv->topLevelItem(0);
        QCOMPARE(form->tv->topLevelItemCount(), 1);
        QCOMPARE(TreeText(top), QStringLiteral("Images(Holiday(Beach),Work)"));
        QVERIFY(top->isExpanded() && Node(*form, "Images/Holiday")->isExpanded());
        QVERIFY(SameImage(top->icon(0), PadlockIcon()));
        QVERIFY(SameImage(Node(*form, "Images/Holiday/Beach")->icon(0), FolderIcon()));
        QVERIFY(!SameImage(PadlockIcon(), FolderIcon()));
        QCOMPARE(form->tv->currentItem(), top);
        QCOMPARE(form->CurrentDir, root);

        // The root's menu cannot rename or delete it.
        RightClick(*form, "Images");
        QVERIFY(form->nodepopup->isVisible());
        QVERIFY(!form->RenameFolder1->isEnabled());
        QVERIFY(!form->DeleteFolder1->isEnabled());
        QVERIFY(form->InsertFolder1->isEnabled());
        form->nodepopup->hide();

        // A right-click selects and lists the folder before its menu opens.
        RightClick(*form, "Images/Holiday/Beach");
        QVERIFY(form->nodepopup->isVisible());
        QVERIFY(form->RenameFolder1->isEnabled());
        QVERIFY(form->DeleteFolder1->isEnabled());
        QCOMPARE(Selected(*form), QStringLiteral("Images/Holiday/Beach"));
        QCOMPARE(form->GetSaveNodePath(), root + "/Holiday/Beach");
        QCOMPARE(form->CurrentDir, root + "/Holiday/Beach");
        form->nodepopup->hide();

        // Below the last row: no menu, nothing changes.
        QTest::mousePress(form->tv->viewport(), Qt::RightButton, {},
                          QPoint(10, form->tv->viewport()->height() - 3));
        QVERIFY(!form->nodepopup->isVisible());
        QCOMPARE(Selected(*form), QStringLiteral("Images/Holiday/Beach"));

        // A click lists; the keyboard only moves the selection.
        QTest::mouseClick(form->tv->viewport(), Qt::LeftButton, {},
                          form->tv->visualItemRect(Node(*form, "Images/Work")).center());
        QCOMPARE(form->CurrentDir, root + "/Work");
        form->tv->setFocus();
        QTest::keyClick(form->tv, Qt::Key_Up);
        QCOMPARE(Selected(*form), QStringLiteral("Images/Holiday/Beach"));
        QCOMPARE(form->CurrentDir, root + "/Work");

        // Tree paths match ignoring ASCII case; no match leaves the selection.
        form->SelectNodeByPath("images/WORK");
        QCOMPARE(Selected(*form), QStringLiteral("Images/Work"));
        form->SelectNodeByPath("Images/Nowhere");
        QCOMPARE(Selected(*form), QStringLiteral("Images/Work"));
        form->SelectNodeByPath("IMAGES");
        QCOMPARE(form->tv->currentItem(), top);
        QCOMPARE(form->CurrentDir, root + "/Work");
    }

    void foldersAreCreatedThroughTheDialog() {
        TempDataDir dir;
        PrepareVault(dir.path());
        const std::string root = dir.path() + "/Images";
        MakeVaultFolder(dir.path(), root, "Holiday");
        MakeVaultFolder(dir.path(), root + "/Holiday", "Beach");
        auto form = Start(dir.path());
        ShowAndWait(*form);

        auto insert = [&](const QString& under, std::function<void(QDialog*)> answer) {
            RightClick(*form, under);
            form->nodepopup->hide();
            WhenShown(QStringLiteral("newfolderfrm"), answer);
            form->InsertFolder1->trigger();
        };
        QString shownPath;
        insert(QStringLiteral("Images/Holiday"), [&](QDialog* dialog) {
            shownPath = dialog->findChild<QLabel*>(QStringLiteral("lblroot"))->text();
            QTest::keyClicks(Edit(dialog, "edfolder"), QStringLiteral("Sh:ells"));
            QTest::keyClick(Edit(dialog, "edfolder"), Qt::Key_Return);
        });
        QCOMPARE(shownPath, QStringLiteral("Images/Holiday"));
        QVERIFY(std::filesystem::is_directory(root + "/Holiday/Shells"));
        QCOMPARE(TreeText(form->tv->topLevelItem(0)), QStringLiteral("Images(Holiday(Beach,Shells))"));
        // The folder it was made in is selected; the root is listed.
        QCOMPARE(Selected(*form), QStringLiteral("Images/Holiday"));
        QCOMPARE(form->CurrentDir, root);
        QCOMPARE(TestPrompts().Count(), 0);

        // A name that is there already, and an empty name (the folder itself).
        for (const QString& name : {QStringLiteral("Beach"), QString()}) {
            TestPrompts().Reset();
            insert(QStringLiteral("Images/Holiday"), [name](QDialog* dialog) {
                QTest::keyClicks(Edit(dialog, "edfolder"), name);
                QTest::keyClick(Edit(dialog, "edfolder"), Qt::Key_Return);
            });
            QCOMPARE(TestPrompts().Count(), 1);
            QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
            QCOMPARE(TestPrompts().Last().text,
                     QStringLiteral("Sorry, but the folder you want to create exist already!"));
            QCOMPARE(TreeText(form->tv->topLevelItem(0)), QStringLiteral("Images(Holiday(Beach,Shells))"));
        }

        // Escape: nothing at all.
        TestPrompts().Reset();
        insert(QStringLiteral("Images"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "edfolder"), QStringLiteral("Never"));
            QTest::keyClick(Edit(dialog, "edfolder"), Qt::Key_Escape);
        });
        QVERIFY(!Exists(root + "/Never"));
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void foldersAreRenamedThroughTheDialog() {
        TempDataDir dir;
        PrepareVault(dir.path());
        const std::string root = dir.path() + "/Images";
        MakeVaultFolder(dir.path(), root, "Holiday");
        MakeVaultFolder(dir.path(), root, "Work");
        MakeVaultFolder(dir.path(), root + "/Work", "Notes");
        WriteFileBytes(root + "/Work/1.tmb", "thumb");
        auto form = Start(dir.path());
        ShowAndWait(*form);

        auto rename = [&](const QString& folder, const QString& newName) {
            RightClick(*form, folder);
            form->nodepopup->hide();
            QString offered;
            WhenShown(QStringLiteral("renamefolderfrm"), [&offered, newName](QDialog* dialog) {
                offered = Edit(dialog, "edfolder")->text();
                Edit(dialog, "edfolder")->selectAll();
                QTest::keyClicks(Edit(dialog, "edfolder"), newName);
                QTest::keyClick(Edit(dialog, "edfolder"), Qt::Key_Return);
            });
            form->RenameFolder1->trigger();
            return offered;
        };
        QCOMPARE(rename(QStringLiteral("Images/Work"), QStringLiteral("Jobs")), QStringLiteral("Work"));
        QVERIFY(!Exists(root + "/Work"));
        QCOMPARE(ReadFileBytes(root + "/Jobs/1.tmb"), QByteArray("thumb"));
        QCOMPARE(TreeText(form->tv->topLevelItem(0)), QStringLiteral("Images(Holiday,Jobs(Notes))"));
        QCOMPARE(Selected(*form), QStringLiteral("Images/Jobs"));
        QCOMPARE(form->CurrentDir, root);

        // Onto a sibling's name: nothing moves, the old name shows, the root is selected.
        rename(QStringLiteral("Images/Jobs"), QStringLiteral("Holiday"));
        QCOMPARE(ReadFileBytes(root + "/Jobs/1.tmb"), QByteArray("thumb"));
        QVERIFY(std::filesystem::is_empty(root + "/Holiday"));
        QCOMPARE(TreeText(form->tv->topLevelItem(0)), QStringLiteral("Images(Holiday,Jobs(Notes))"));
        QCOMPARE(Selected(*form), QStringLiteral("Images"));
        QCOMPARE(TestPrompts().Count(), 0);
    }

    void foldersAreDeletedAfterAQuestion() {
        TempDataDir dir;
        PrepareVault(dir.path());
        const std::string root = dir.path() + "/Images";
        MakeVaultFolder(dir.path(), root, "Holiday");
        MakeVaultFolder(dir.path(), root + "/Holiday", "Beach");
        MakeVaultFolder(dir.path(), root, "Work");
        WriteFileBytes(root + "/Holiday/Beach/1.dat", "record");
        auto form = Start(dir.path());
        ShowAndWait(*form);

        RightClick(*form, "Images/Holiday");
        form->nodepopup->hide();
        TestPrompts().yesNoAnswers = {false};
        form->DeleteFolder1->trigger();
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("question"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Confirm"));
        QCOMPARE(TestPrompts().Last().text,
                 QStringLiteral("Are you sure you want to remove the selected folder "
                                "Holiday?\nAll subfolder and files will be deleted too!"));
        QVERIFY(Exists(root + "/Holiday/Beach/1.dat"));

        TestPrompts().yesNoAnswers = {true};
        form->DeleteFolder1->trigger();
        QVERIFY(!Exists(root + "/Holiday"));
        QVERIFY(Exists(root + "/Work"));
        QCOMPARE(TreeText(form->tv->topLevelItem(0)), QStringLiteral("Images(Work)"));
        QCOMPARE(form->tv->currentItem(), form->tv->topLevelItem(0));
        QCOMPARE(form->CurrentDir, root);
        QCOMPARE(QApplication::overrideCursor(), nullptr);

        // The root cannot go, even when asked directly.
        TestPrompts().Reset();
        RightClick(*form, "Images");
        form->nodepopup->hide();
        form->DeleteFolder();
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("You cannot delete the root folder."));
        QVERIFY(Exists(root + "/Work"));
    }

    void settingsAreWrittenAtCloseAndAppliedAtTheNextStart() {
        TempDataDir dir;
        PrepareVault(dir.path());
        {
            auto form = Start(dir.path());
            ShowAndWait(*form);
            form->move(40, 30);
            ResizeOuter(*form, 900, 650);
            const QList<int> sizes = form->Splitter1->sizes();
            form->Splitter1->setSizes({200, sizes[0] + sizes[1] - 200});
            form->n160->trigger();
            form->Exit2->trigger();  // "Exit" closes through the close query
            QVERIFY(!form->isVisible());
        }
        const IniFile ini = ReadIniFile(dir.file("quillmoor.ini"));
        QCOMPARE(ini.order, (QStringList{"Screen/Left", "Screen/Top", "Screen/Width", "Screen/Height",
                                         "Screen/Splitter", "Thumbs/Size"}));
        QCOMPARE(ini.values.at("Screen/Left"), QStringLiteral("40"));
        QCOMPARE(ini.values.at("Screen/Top"), QStringLiteral("30"));
        QCOMPARE(ini.values.at("Screen/Width"), QStringLiteral("900"));
        QCOMPARE(ini.values.at("Screen/Height"), QStringLiteral("650"));
        QCOMPARE(ini.values.at("Screen/Splitter"), QStringLiteral("200"));
        QCOMPARE(ini.values.at("Thumbs/Size"), QStringLiteral("2"));

        auto next = Start(dir.path());
        QVERIFY(next->n160->isChecked());
        QVERIFY(!next->n100->isChecked());
        QCOMPARE(next->iegrid->ThumbWidth(), 150);
        ShowAndWait(*next);
        QCOMPARE(next->tv->width(), 200);
        QCOMPARE(next->frameGeometry(), QRect(40, 30, 900, 650));
    }

    void oddSettingsValues() {
        TempDataDir dir;
        PrepareVault(dir.path());
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        const int centredLeft = work.x() + (work.width() - 750) / 2;

        // A size code out of range is ignored, and the next close writes 1.
        WriteFileBytes(dir.file("quillmoor.ini"), "[Thumbs]\nSize=7\n");
        {
            auto form = Start(dir.path());
            QVERIFY(form->n100->isChecked());
            QVERIFY(!form->n50->isChecked() && !form->n160->isChecked() && !form->n200->isChecked());
            QCOMPARE(form->iegrid->ThumbWidth(), 100);
            ShowAndWait(*form);
            QVERIFY(form->close());
        }
        QCOMPARE(ReadIniFile(dir.file("quillmoor.ini")).values.at("Thumbs/Size"), QStringLiteral("1"));

        // Hexadecimal values, and each window value applies on its own.
        WriteFileBytes(dir.file("quillmoor.ini"), "[Screen]\nLeft=0x20\nTop=$10\nWidth=300\nSplitter=0X40\n");
        {
            auto form = Start(dir.path());
            ShowAndWait(*form);
            QCOMPARE(form->frameGeometry().topLeft(), QPoint(32, 16));
            QCOMPARE(form->frameGeometry().width(), 750);  // never below the minimum
            QCOMPARE(form->tv->width(), 64);
        }
        WriteFileBytes(dir.file("quillmoor.ini"), "[Screen]\nLeft=-1\nTop=50\nHeight=zero\n");
        {
            auto form = Start(dir.path());
            ShowAndWait(*form);
            QCOMPARE(form->frameGeometry().topLeft(), QPoint(centredLeft, 50));
            QCOMPARE(form->frameGeometry().width(), 750);
        }
    }

    void aFailedSettingsWriteKeepsTheWindowOpen() {
        TempDataDir dir;
        PrepareVault(dir.path());
        auto form = Start(dir.path());
        ShowAndWait(*form);
        std::filesystem::remove_all(dir.path());  // no data folder to write into
        QVERIFY(!form->close());
        QVERIFY(form->isVisible());
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Unable to write to ") +
                                                QString::fromStdString(dir.file("quillmoor.ini")) + ".");
        std::filesystem::create_directories(dir.path());
        QVERIFY(form->close());
        QVERIFY(Exists(dir.file("quillmoor.ini")));
    }

    void aStartUpErrorIsShownAndSkipsTheRest() {
        TempDataDir dir;
        qm::PrepareDataDir(dir.path());
        const int fd = BindSocketAt(dir.file("userdata.dat"));  // there, but it cannot be opened
        TForm1 form(dir.path(), TestPrompts());
        form.FormCreate();
        ::close(fd);
        QCOMPARE(TestPrompts().Count(), 1);
        const PromptCall& box = TestPrompts().Last();
        QCOMPARE(box.title, QStringLiteral("Quillmoor"));
        QVERIFY2(box.text.startsWith(QStringLiteral("Cannot open file \"") +
                                     QString::fromStdString(dir.file("userdata.dat")) + "\". "),
                 qPrintable(box.text));
        QVERIFY(box.text.endsWith(QLatin1Char('.')));
        QVERIFY(!form.TerminationRequested());
        QVERIFY(KeyText(form).empty());
        QCOMPARE(form.tv->topLevelItemCount(), 0);
        QVERIFY(form.CurrentDir.empty());
    }

    void aVerifierThatCannotBeWrittenIsReported() {
        TempDataDir dir;
        std::filesystem::create_directories(dir.file("userdata.dat"));  // a folder in its place
        TForm1 form(dir.path(), TestPrompts());
        WhenShown(QStringLiteral("getuserpwfrm"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "edpw1"), QStringLiteral("pw"));
            QTest::keyClicks(Edit(dialog, "edpw2"), QStringLiteral("pw"));
            QTest::keyClick(Edit(dialog, "edpw2"), Qt::Key_Return);
        });
        form.FormCreate();
        QCOMPARE(TestPrompts().Count(), 1);
        QVERIFY2(TestPrompts().Last().text.startsWith(QStringLiteral("Cannot create file \"") +
                                                      QString::fromStdString(dir.file("userdata.dat"))),
                 qPrintable(TestPrompts().Last().text));
        QVERIFY(KeyText(form).empty());
        QCOMPARE(form.tv->topLevelItemCount(), 0);
    }

    void errorBoxText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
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

    void errorsThatReachTheEventLoopAreShownAndTheLoopGoesOn() {
        Thrower thrower;
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Boom."));
        QCoreApplication::sendEvent(&thrower, &event);
        QCOMPARE(TestPrompts().Count(), 2);
    }
};

QM_APP_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
