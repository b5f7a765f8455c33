// Locking the window by hand and after a time without input, unlocking it
// again, and the change of password, through the window and its dialogs.
#include "change_password_dialog.h"
#include "folder_tree_panel.h"
#include "idle_watch.h"
#include "long_operation.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "session_unlock.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "unlock_dialog.h"
#include "vault_lock_controller.h"
#include "window_geometry.h"

#include "platform/fault_injection.h"
#include "platform/filesystem.h"
#include "vault/layout.h"
#include "vault/password_change.h"
#include "vault/recovery.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QAction>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::Button;
using qm::app::test::Edit;
using qm::app::test::Exists;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::KeyText;
using qm::app::test::kPassword;
using qm::app::test::MakeVaultFolder;
using qm::app::test::Node;
using qm::app::test::ReadFileBytes;
using qm::app::test::ShowAndWait;
using qm::app::test::TempDataDir;
using qm::app::test::TestPrompts;
using qm::app::test::TypeText;
using qm::app::test::WaitForListing;
using qm::app::test::WhenShown;
using qm::app::test::WriteFileBytes;

namespace {

// Runs a function on the window's thread from another, and waits for it.
// The signal that asks carries nothing: the function and its end pass under
// a mutex, where a race detector sees them.
class WindowThreadCall : public QObject {
    Q_OBJECT
public:
    WindowThreadCall() {
        connect(this, &WindowThreadCall::Due, this, &WindowThreadCall::RunDue, Qt::QueuedConnection);
    }

    void Call(const std::function<void()>& function) {
        std::unique_lock lock(mutex_);
        due_ = &function;
        lock.unlock();
        emit Due();
        lock.lock();
        done_.wait(lock, [this] { return due_ == nullptr; });
    }

signals:
    void Due();

private:
    void RunDue() {
        const std::function<void()>* function = nullptr;
        {
            std::lock_guard lock(mutex_);
            function = due_;
        }
        (*function)();
        {
            std::lock_guard lock(mutex_);
            due_ = nullptr;
        }
        done_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable done_;
    const std::function<void()>* due_ = nullptr;
};

}  // namespace

namespace fs = std::filesystem;

namespace {

const QString kNewPassword = QStringLiteral("battery staple");

// A small picture whose bytes are its own (the colour follows seed).
std::string MakePicture(const std::string& path, int seed) {
    fs::create_directories(fs::path(path).parent_path());
    QImage image(24, 18, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 37) % 360, 200, 100 + seed % 150));
    QPainter(&image).drawLine(0, seed % 18, 23, 17 - seed % 18);
    if (!image.save(QString::fromStdString(path))) qFatal("cannot write %s", path.c_str());
    return path;
}

// A file of random bytes that no decoder takes: the vault keeps it all the
// same, and its size makes the work on it take a while.
std::string MakeLargeFile(const std::string& path, int megabytes) {
    QByteArray bytes(megabytes << 20, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    WriteFileBytes(path, bytes);
    return path;
}

std::string Beside(const TempDataDir& dir, const std::string& name) {
    return fs::path(dir.path()).parent_path().string() + "/" + name;
}

void Import(MainWindow& window, const std::vector<std::string>& files, const std::string& folder) {
    window.Pictures().ImportFiles(files, folder);
    WaitForListing(window);
}

// Exports every picture of the listed folder into target, through the menu.
void ExportAll(MainWindow& window, const std::string& target) {
    // Every picture of the folder on screen: an unlock or a change seen on
    // the disk may list it again after a listing has ended.
    const std::size_t onDisk =
        qm::ListedPictureNames(window.Session().DataDir(), window.Pictures().ListedFolder()).size();
    QTRY_VERIFY_WITH_TIMEOUT(
        window.Pictures().ListingComplete() && std::size_t(window.Grid().Count()) == onDisk, kEventTimeoutMs);
    window.Grid().SelectAll();
    window.UpdateMenusAndStatus();
    TestPrompts().folderAnswers.push_back(QString::fromStdString(target));
    Action(&window, "exportSelectionAction")->trigger();
}

// Types a password into the dialog that asks for it while the window is locked.
void GivePassword(MainWindow& window, const QString& password) {
    UnlockDialog* dialog = window.Locking().UnlockPrompt();
    QVERIFY(dialog != nullptr);
    // Keys typed before it is the active window go to the window before it.
    QTRY_VERIFY_WITH_TIMEOUT(dialog->isActiveWindow(), kEventTimeoutMs);
    QTest::keyClicks(Edit(dialog, "passwordEdit"), password);
    QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
}

QStringList SelectedTopTexts(const ThumbnailGrid& grid) {
    QStringList texts;
    for (int index : grid.SelectedIndices()) texts << grid.TopText(index);
    return texts;
}

// The change's dialog, filled in and confirmed.
void ChangeThroughTheDialog(QDialog* dialog, const QString& oldPassword, const QString& newPassword) {
    QTest::keyClicks(Edit(dialog, "oldPasswordEdit"), oldPassword);
    QTest::keyClicks(Edit(dialog, "passwordEdit"), newPassword);
    QTest::keyClicks(Edit(dialog, "repetitionEdit"), newPassword);
    QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
}

// What a progress dialog said, and whether it could be cancelled.
struct ProgressSeen {
    bool shown = false;
    QString label;
    bool cancelButton = true;
};

void WatchProgress(ProgressSeen& seen) {
    WhenShown(
        QStringLiteral("progressDialog"),
        [&seen](QDialog* dialog) {
            seen.shown = true;
            seen.label = static_cast<QProgressDialog*>(dialog)->labelText();
            seen.cancelButton = dialog->findChild<QPushButton*>() != nullptr;
            // Neither Escape nor the close box stops the change half-way.
            QTest::keyClick(dialog, Qt::Key_Escape);
            dialog->close();
        },
        qm::app::test::Acting::OnSight);
}

// Puts back the program-wide settings a test changes.
struct GlobalsRestored {
    GlobalsRestored() = default;
    GlobalsRestored(const GlobalsRestored&) = delete;
    GlobalsRestored& operator=(const GlobalsRestored&) = delete;
    ~GlobalsRestored() {
        qm::platform::SetStepHook(nullptr);
        LongOperation::SetDialogDelayMs(500);
        SetStrengthenOfferEnabled(false);
    }
};

// The bytes of every file below folder, by path.
std::map<std::string, QByteArray> FilesBelow(const std::string& folder) {
    std::map<std::string, QByteArray> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) files[entry.path().string()] = ReadFileBytes(entry.path().string());
    }
    return files;
}

// Chooses password when the initial configuration shows.
void ChooseThroughTheInitialConfiguration(const QString& password) {
    WhenShown(QStringLiteral("initialConfigurationDialog"), [password](QDialog* dialog) {
        QTest::keyClicks(Edit(dialog, "passwordEdit"), password);
        QTest::keyClicks(Edit(dialog, "repetitionEdit"), password);
        QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
    });
}

// Makes every rename fail once a change of password has begun: the change
// stops half-way, as on a disk that fails.
std::string g_failingDataDir;
int FailRenamesDuringAChange(std::string_view step) {
    if (step != "rename") return 0;
    return qm::platform::Exists(qm::PasswordChangeFilePath(g_failingDataDir)) ? EIO : 0;
}

}  // namespace

class VaultLockTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    void lockDropsTheKeyAndTheRightPasswordBringsTheViewBack() {
        MakeVaultFolder(dir().path(), root(), "Trips");
        std::vector<std::string> files;
        for (int i = 0; i < 40; ++i) {
            files.push_back(MakePicture(Beside(dir(), "source/" + std::to_string(i) + ".png"), i));
        }
        MainWindow& window = StartShown();
        const std::string trips = root() + "/Trips";
        Import(window, files, trips);
        FolderTreePanel& tree = window.Folders();
        tree.SelectByTreePath("Images/Trips");
        tree.ListSelected();
        WaitForListing(window);
        ThumbnailGrid& grid = window.Grid();
        QCOMPARE(grid.Count(), 40);
        for (int index : {31, 7, 22}) grid.SetSelected(index, true);
        grid.SetCurrentIndex(22);
        QScrollBar* scroll = grid.verticalScrollBar();
        QVERIFY2(scroll->maximum() > 100, "the grid does not scroll");
        scroll->setValue(scroll->maximum() / 2 + 3);
        const int scrolled = scroll->value();
        const QStringList selected = SelectedTopTexts(grid);
        QCOMPARE(selected, (QStringList{"31.png", "7.png", "22.png"}));
        const std::string key = KeyText(session());

        QCOMPARE(Action(&window, "lockAction")->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window, kEventTimeoutMs));
        QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
        QVERIFY(window.Locking().Locked());
        QVERIFY(!session().Unlocked());
        QCOMPARE(grid.Count(), 0);
        QVERIFY(!tree.isVisible());
        QVERIFY(!grid.isVisible());
        UnlockDialog* dialog = window.Locking().UnlockPrompt();
        QVERIFY(dialog != nullptr && dialog->isVisible());
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Enter your password"));
        QCOMPARE(dialog->windowModality(), Qt::ApplicationModal);
        // Centred over the window, frames (as far as they are known) included.
        const QPoint offCentre = OuterRect(dialog).center() - window.frameGeometry().center();
        QVERIFY2(offCentre.manhattanLength() <= 3,
                 qPrintable(QStringLiteral("%1, %2").arg(offCentre.x()).arg(offCentre.y())));
        // Locked, the window has nothing decrypted left to show.
        QTest::qWait(50);
        QCOMPARE(grid.Count(), 0);

        // A wrong password keeps it locked.
        GivePassword(window, QStringLiteral("Correct horse"));
        QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
        QVERIFY(window.Locking().Locked());
        QVERIFY(!session().Unlocked());
        QVERIFY(dialog->isVisible());
        QVERIFY(Edit(dialog, "passwordEdit")->text().isEmpty());

        const int prompts = TestPrompts().Count();
        GivePassword(window, kPassword);
        QVERIFY(!window.Locking().Locked());
        QTRY_VERIFY_WITH_TIMEOUT(window.Pictures().NamesListed(), kEventTimeoutMs);
        QCOMPARE(KeyText(session()), key);
        QVERIFY(tree.isVisible());
        QVERIFY(grid.isVisible());
        QCOMPARE(tree.ListedFolder(), trips);
        QCOMPARE(tree.SelectedTreePath(), std::string("Images/Trips"));
        QCOMPARE(grid.Count(), 40);
        QCOMPARE(scroll->value(), scrolled);
        QCOMPARE(grid.CurrentIndex(), 22);
        QCOMPARE(grid.SelectedIndices(), (std::vector<int>{31, 7, 22}));
        WaitForListing(window);
        QCOMPARE(SelectedTopTexts(grid), selected);
        QTRY_VERIFY(window.StatusText().startsWith(QStringLiteral("Images: 40 \u2014 3 selected (")));
        QCOMPARE(TestPrompts().Count(), prompts);
        QTRY_VERIFY_WITH_TIMEOUT(window.Locking().UnlockPrompt() == nullptr, kEventTimeoutMs);
    }

    // Whatever is open when the window locks goes: the code that opened it
    // then lets go of what it decrypted.
    void lockClosesTheViewerDialogsAndMenus_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("the image viewer") << "imageViewer";
        QTest::newRow("a dialog") << "newFolderDialog";
        QTest::newRow("a menu") << "gridMenu";
    }

    void lockClosesTheViewerDialogsAndMenus() {
        QFETCH(QString, what);
        MainWindow& window = StartShown();
        Import(window, {MakePicture(Beside(dir(), "source/a.png"), 1)}, root());
        ThumbnailGrid& grid = window.Grid();
        QPointer<QWidget> opened;
        bool acted = false;
        const auto lockOver = [&](QWidget* widget) {
            acted = true;
            opened = widget;
            window.Locking().Lock();
        };
        if (what == QStringLiteral("gridMenu")) {
            QTest::mousePress(grid.viewport(), Qt::RightButton, {}, grid.ItemRect(0).center());
            QMenu* menu = window.findChild<QMenu*>(what);
            QTRY_VERIFY(menu->isVisible());
            lockOver(menu);
        } else if (what == QStringLiteral("imageViewer")) {
            grid.SetCurrentIndex(0);
            WhenShown(what, lockOver);
            window.Pictures().ViewCurrent();
        } else {
            WhenShown(what, lockOver);
            window.Folders().CreateFolder();
        }
        QVERIFY(acted);
        QVERIFY(window.Locking().Locked());
        QTRY_VERIFY(opened.isNull() || !opened->isVisible());
        QVERIFY(!session().Unlocked());
        QCOMPARE(grid.Count(), 0);
        // Nothing the closed dialog asked for was done.
        QCOMPARE(window.Folders().topLevelItem(0)->childCount(), 0);
        GivePassword(window, kPassword);
        QVERIFY(session().Unlocked());
        QTRY_COMPARE_WITH_TIMEOUT(grid.Count(), 1, kEventTimeoutMs);
    }

    // The viewer's reader and the thumbnail loader hold shares of the key:
    // a lock while they read frees it only once they have let go (the
    // sanitizer builds catch a read of a freed key), and they do let go.
    void lockWhileTheViewerAndTheLoaderReadFreesTheKeyAfterThem() {
        MainWindow& window = StartShown();
        std::vector<std::string> files;
        for (int i = 0; i < 12; ++i)
            files.push_back(MakePicture(Beside(dir(), "many/" + std::to_string(i) + ".png"), i));
        Import(window, files, root());
        std::weak_ptr<const qm::VaultKey> key = session().SharedKey();
        bool locked = false;
        WhenShown(QStringLiteral("imageViewer"), [&](QWidget*) {
            // The loader reads thumbnails of a fresh listing, the viewer the
            // pictures beside the first.
            window.Pictures().ListFolder(root());
            window.Locking().Lock();
            locked = true;
        });
        window.Grid().SetCurrentIndex(0);
        window.Pictures().ViewCurrent();
        QVERIFY(locked);
        QVERIFY(!session().Unlocked());
        QTRY_VERIFY(key.expired());
        GivePassword(window, kPassword);
        QTRY_COMPARE(window.Grid().Count(), 12);
    }

    void cancelAtTheLockEndsTheProgramWritingTheSettings() {
        MainWindow& window = StartShown();
        QVERIFY(!Exists(dir().file("quillmoor.ini")));
        window.Locking().Lock();
        QTest::keyClick(Edit(window.Locking().UnlockPrompt(), "passwordEdit"), Qt::Key_Escape);
        QTRY_VERIFY(!window.isVisible());
        QVERIFY(!session().Unlocked());
        // As at Exit: the settings are written at the close.
        QVERIFY(ReadFileBytes(dir().file("quillmoor.ini")).contains("[Screen]"));
    }

    // A long operation's work holds the key: a lock asked for meanwhile,
    // by hand or by the idle time, comes right after it.
    void aLockWaitsForTheLongOperationInProgress() {
        MainWindow& window = StartShown();
        window.Locking().SetIdleInterval(std::chrono::milliseconds(30));
        std::atomic<bool> keyHeldToTheEnd = false;
        bool idlePending = false;
        bool pendingMeanwhile = false;
        // Asked on the window's thread, which runs its events while the work goes on.
        WindowThreadCall windowThread;
        const auto onTheWindowsThread = [&](const std::function<void()>& ask) { windowThread.Call(ask); };
        const bool completed =
            LongOperation(&window, QStringLiteral("Working")).Run([&](const qm::ProgressFn&) {
                // The idle time runs out while the work goes on: its lock waits.
                while (!idlePending) {
                    onTheWindowsThread([&] { idlePending = window.Locking().LockPending(); });
                    if (!idlePending) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
                // So does one asked for by hand.
                onTheWindowsThread([&] {
                    window.Locking().Lock();
                    pendingMeanwhile = window.Locking().LockPending() && !window.Locking().Locked();
                });
                keyHeldToTheEnd = !session().Key().Text().empty();
            });
        QVERIFY(completed);
        QVERIFY(keyHeldToTheEnd);
        QVERIFY(idlePending);
        QVERIFY(pendingMeanwhile);
        QVERIFY(!window.Locking().Locked());
        QTRY_VERIFY_WITH_TIMEOUT(window.Locking().Locked(), kEventTimeoutMs);
        QVERIFY(!session().Unlocked());
        QVERIFY(!window.Locking().LockPending());
    }

    void autoLockAfterTheIdleTime() {
        MainWindow& window = StartShown();
        Import(window, {MakePicture(Beside(dir(), "source/a.png"), 1)}, root());
        window.Locking().SetIdleInterval(std::chrono::milliseconds(100));
        QTRY_VERIFY_WITH_TIMEOUT(window.Locking().Locked(), kEventTimeoutMs);
        QVERIFY(!session().Unlocked());
        QCOMPARE(window.Grid().Count(), 0);
        // While locked the idle time does not run; it starts again at the unlock.
        QVERIFY(!window.Locking().Idle().Watching());
        window.Locking().SetIdleInterval(std::chrono::minutes(10));
        GivePassword(window, kPassword);
        QVERIFY(session().Unlocked());
        QVERIFY(window.Locking().Idle().Watching());
        QTRY_COMPARE_WITH_TIMEOUT(window.Grid().Count(), 1, kEventTimeoutMs);
    }

    // A key or a mouse movement starts the idle time again: the moment the
    // lock is due moves on by the time that had gone by. (Read from the
    // watch rather than waited for, so that a test starved of the processor
    // for a while cannot see a lock that was due.)
    void inputPostponesTheAutoLock() {
        MainWindow& window = StartShown();
        const IdleWatch& idle = window.Locking().Idle();
        window.Locking().SetIdleInterval(std::chrono::seconds(10));
        QElapsedTimer clock;
        clock.start();
        // When the lock is due, in milliseconds on the clock; the timer is a
        // coarse one, due within 5% of its interval.
        const auto lockDue = [&] {
            const std::chrono::milliseconds remaining = idle.Remaining();
            return remaining.count() < 0 ? qint64(-1) : clock.elapsed() + remaining.count();
        };
        const std::vector<std::function<void()>> inputs = {
            [&] { QTest::keyClick(&window.Grid(), Qt::Key_Shift); },
            [&] { QTest::mouseMove(window.Grid().viewport(), QPoint(20, 20)); },
        };
        for (const auto& input : inputs) {
            const qint64 due = lockDue();
            QVERIFY(due > 0);
            // Time goes by (the watch counts it whatever the test does meanwhile).
            QTest::qWait(2500);
            input();
            const qint64 postponed = lockDue();
            QVERIFY2(postponed - due >= 1500, qPrintable(QStringLiteral("%1 -> %2").arg(due).arg(postponed)));
            QVERIFY(!window.Locking().Locked());
        }
        // Without input, the lock comes.
        window.Locking().SetIdleInterval(std::chrono::milliseconds(100));
        QTRY_VERIFY_WITH_TIMEOUT(window.Locking().Locked(), kEventTimeoutMs);
    }

    // Events the program sends itself are no input; those of the window system are.
    void onlyTheUsersInputCounts() {
        QKeyEvent made(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QVERIFY(!IdleWatch::IsInput(&made));
        QEvent paint(QEvent::Paint);
        QVERIFY(!IdleWatch::IsInput(&paint));

        IdleWatch watch;
        QSignalSpy idle(&watch, &IdleWatch::Idle);
        watch.SetInterval(std::chrono::milliseconds(0));  // never
        watch.Start();
        QTest::qWait(100);
        QCOMPARE(idle.count(), 0);
        watch.SetInterval(std::chrono::milliseconds(20));
        QTRY_COMPARE(idle.count(), 1);
        watch.Stop();
        QTest::qWait(100);
        QCOMPARE(idle.count(), 1);
    }

    void idleTimeComesFromTheSettings_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<int>("minutes");
        QTest::newRow("none") << QByteArray() << 10;
        QTest::newRow("three") << QByteArray("[Security]\nAutoLockMinutes=3\n") << 3;
        QTest::newRow("never") << QByteArray("[Security]\nAutoLockMinutes=0\n") << 0;
    }

    void idleTimeComesFromTheSettings() {
        QFETCH(QByteArray, settings);
        QFETCH(int, minutes);
        if (!settings.isEmpty()) WriteFileBytes(dir().file("quillmoor.ini"), settings);
        MainWindow& window = StartShown();
        QCOMPARE(window.Locking().Idle().Interval(),
                 std::chrono::milliseconds(std::chrono::minutes(minutes)));
        QVERIFY(window.Locking().Idle().Watching());
    }

    void changeOfPasswordThroughTheDialog() {
        const std::string source = Beside(dir(), "source");
        const std::vector<std::string> files = {MakePicture(source + "/one.png", 1),
                                                MakePicture(source + "/two.png", 2),
                                                MakeLargeFile(source + "/big.jpg", 4)};
        MakeVaultFolder(dir().path(), root(), "Sub");
        MainWindow& window = StartShown();
        Import(window, {files[0], files[2]}, root());
        Import(window, {files[1]}, root() + "/Sub");
        window.Pictures().ListFolder(root());
        WaitForListing(window);
        window.Grid().SetSelected(1, true);
        TestPrompts().Reset();

        const GlobalsRestored restored;
        LongOperation::SetDialogDelayMs(0);
        ProgressSeen progress;
        WatchProgress(progress);
        WhenShown(QStringLiteral("changePasswordDialog"), [](QDialog* dialog) {
            // A wrong present password first.
            ChangeThroughTheDialog(dialog, QStringLiteral("wrong"), kNewPassword);
            QCOMPARE(TestPrompts().Count(), 1);
            QCOMPARE(TestPrompts().Last().kind, QStringLiteral("warning"));
            QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
            QVERIFY(Edit(dialog, "oldPasswordEdit")->text().isEmpty());
            QCOMPARE(dialog->focusWidget(), Edit(dialog, "oldPasswordEdit"));
            QCOMPARE(Edit(dialog, "passwordEdit")->text(), kNewPassword);
            QTest::keyClicks(Edit(dialog, "oldPasswordEdit"), kPassword);
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
        });
        Action(&window, "changePasswordAction")->trigger();

        QVERIFY(progress.shown);
        QVERIFY2(progress.label.startsWith(QStringLiteral("Changing the password...")),
                 qPrintable(progress.label));
        QVERIFY(!progress.cancelButton);
        QCOMPARE(TestPrompts().Count(), 1);  // the wrong password's warning, nothing else
        const std::string newKey =
            qm::GetEncryptedText(kNewPassword.toStdString(), qm::kDefaultVerifierPhrase);
        QCOMPARE(KeyText(session()), newKey);
        QCOMPARE(session().PasswordChangeResult().done, std::size_t{3});
        QVERIFY(!Exists(qm::PasswordChangeFilePath(dir().path())));
        // Listed again, the selection kept.
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 2);
        QCOMPARE(window.Grid().SelectedIndices(), std::vector<int>{1});
        QCOMPARE(window.Grid().TopText(0), QStringLiteral("one.png"));
        Stop();

        // The old password no longer opens the vault; the new one does, and
        // every picture comes out as it went in.
        {
            qm::VaultSession later(dir().path(), qm::kCheapestVerifierHashCost);
            QVERIFY(!later.Unlock(kPassword.toStdString()));
        }
        MainWindow& again = StartShown(kNewPassword);
        const std::string target = Beside(dir(), "target");
        fs::create_directories(target + "/sub");
        ExportAll(again, target);
        again.Pictures().ListFolder(root() + "/Sub");
        ExportAll(again, target + "/sub");
        QCOMPARE(ReadFileBytes(target + "/one.png"), ReadFileBytes(files[0]));
        QCOMPARE(ReadFileBytes(target + "/big.jpg"), ReadFileBytes(files[2]));
        QCOMPARE(ReadFileBytes(target + "/sub/two.png"), ReadFileBytes(files[1]));
    }

    void changePasswordDialogLooksLikeTheOthers() {
        const QRect frame(100, 50, 800, 600);
        ChangePasswordDialog dialog(frame, TestPrompts(),
                                    [](const std::string&, const std::string&) { return true; });
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Change password"));
        // The desktop's font.
        QCOMPARE(dialog.font(), QApplication::font());
        QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
        // Centred over the frame by its outer size, the frame it is expected to get included.
        const QMargins m = FrameEstimate();
        const QSize outer = dialog.size() + QSize(m.left() + m.right(), m.top() + m.bottom());
        QCOMPARE(dialog.pos(), QPoint(100 + (800 - outer.width()) / 2, 50 + (600 - outer.height()) / 2));
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
        for (const char* name : {"oldPasswordEdit", "passwordEdit", "repetitionEdit"}) {
            QCOMPARE(Edit(&dialog, name)->echoMode(), QLineEdit::Password);
            QVERIFY(Edit(&dialog, name)->text().isEmpty());
        }
        QCOMPARE(Button(&dialog, "okButton")->focusPolicy(), Qt::StrongFocus);
        QCOMPARE(Button(&dialog, "cancelButton")->focusPolicy(), Qt::StrongFocus);
        // Every field and button lies inside the dialog.
        for (const QWidget* child : dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(dialog.rect().contains(child->geometry()), qPrintable(child->objectName()));
        }
    }

    // Each row fills the fields, presses Enter in the last and expects the
    // message and the field that has the focus afterwards.
    void changePasswordDialogRefusals_data() {
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("newPassword");
        QTest::addColumn<QString>("repetition");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const QString enter = QStringLiteral("Please enter a password!");
        QTest::newRow("no present password") << ""
                                             << "b"
                                             << "b" << enter << "oldPasswordEdit";
        QTest::newRow("no new password") << "a"
                                         << ""
                                         << "b" << enter << "passwordEdit";
        QTest::newRow("no repetition") << "a"
                                       << "b"
                                       << "" << enter << "repetitionEdit";
        QTest::newRow("different") << "a"
                                   << "new"
                                   << "New"
                                   << "The password you have entered donot match!"
                                   << "passwordEdit";
    }

    void changePasswordDialogRefusals() {
        QFETCH(QString, oldPassword);
        QFETCH(QString, newPassword);
        QFETCH(QString, repetition);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        bool asked = false;
        ChangePasswordDialog dialog(QRect(0, 0, 800, 600), TestPrompts(),
                                    [&](const std::string&, const std::string&) { return asked = true; });
        dialog.show();
        QTest::keyClicks(Edit(&dialog, "oldPasswordEdit"), oldPassword);
        QTest::keyClicks(Edit(&dialog, "passwordEdit"), newPassword);
        QTest::keyClicks(Edit(&dialog, "repetitionEdit"), repetition);
        QTest::keyClick(Edit(&dialog, "repetitionEdit"), Qt::Key_Return);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("error"));
        QCOMPARE(TestPrompts().Last().text, message);
        QCOMPARE(dialog.focusWidget(), Edit(&dialog, qPrintable(focus)));
        QVERIFY(dialog.isVisible());
        QVERIFY(!asked);
        // Nothing was emptied.
        QCOMPARE(Edit(&dialog, "passwordEdit")->text(), newPassword);
        QCOMPARE(Edit(&dialog, "repetitionEdit")->text(), repetition);
    }

    void changePasswordDialogKeysAndOutcomes() {
        std::optional<std::pair<std::string, std::string>> given;
        ChangePasswordDialog dialog(QRect(0, 0, 800, 600), TestPrompts(),
                                    [&](const std::string& oldPassword, const std::string& newPassword) {
                                        given.emplace(oldPassword, newPassword);
                                        return true;
                                    });
        dialog.show();
        // Enter walks through the fields, the last runs OK.
        QTest::keyClicks(Edit(&dialog, "oldPasswordEdit"), QStringLiteral("old"));
        QTest::keyClick(Edit(&dialog, "oldPasswordEdit"), Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), Edit(&dialog, "passwordEdit"));
        TypeText(Edit(&dialog, "passwordEdit"), QStringLiteral("n\u00e9w"));
        QTest::keyClick(Edit(&dialog, "passwordEdit"), Qt::Key_Return);
        QCOMPARE(dialog.focusWidget(), Edit(&dialog, "repetitionEdit"));
        QVERIFY(!given);
        TypeText(Edit(&dialog, "repetitionEdit"), QStringLiteral("n\u00e9w"));
        QTest::keyClick(Edit(&dialog, "repetitionEdit"), Qt::Key_Return);
        QVERIFY(given);
        QCOMPARE(given->first, std::string("old"));
        QCOMPARE(given->second, std::string("n\xc3\xa9w"));
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(TestPrompts().Count(), 0);

        // Escape cancels from any field.
        ChangePasswordDialog cancelled(QRect(0, 0, 800, 600), TestPrompts(),
                                       [](const std::string&, const std::string&) { return true; });
        cancelled.show();
        QTest::keyClick(Edit(&cancelled, "oldPasswordEdit"), Qt::Key_Escape);
        QVERIFY(!cancelled.isVisible());
        QCOMPARE(cancelled.result(), int(QDialog::Rejected));

        // A password the vault cannot take is said, and the dialog stays;
        // any other error ends it and is kept for the caller.
        for (const bool passwordError : {true, false}) {
            ChangePasswordDialog failing(QRect(0, 0, 800, 600), TestPrompts(),
                                         [passwordError](const std::string&, const std::string&) -> bool {
                                             if (passwordError) throw qm::PasswordError("Not that one!");
                                             throw qm::Error("Cannot create file \"x\".");
                                         });
            failing.show();
            QTest::keyClicks(Edit(&failing, "oldPasswordEdit"), QStringLiteral("a"));
            QTest::keyClicks(Edit(&failing, "passwordEdit"), QStringLiteral("b"));
            QTest::keyClicks(Edit(&failing, "repetitionEdit"), QStringLiteral("b"));
            QTest::keyClick(Edit(&failing, "repetitionEdit"), Qt::Key_Return);
            QCOMPARE(failing.isVisible(), passwordError);
            QCOMPARE(bool(failing.Failure()), !passwordError);
            if (passwordError) QCOMPARE(TestPrompts().Last().text, QStringLiteral("Not that one!"));
        }
    }

    // A change cut off half-way leaves the session without a key: the window
    // locks, and either password finishes the change.
    void aChangeCutOffHalfWayLocksAndTheOldPasswordFinishesIt() {
        const std::string source = Beside(dir(), "source");
        const std::vector<std::string> files = {MakePicture(source + "/one.png", 1),
                                                MakePicture(source + "/two.png", 2)};
        MainWindow& window = StartShown();
        Import(window, files, root());
        TestPrompts().Reset();

        const GlobalsRestored restored;
        g_failingDataDir = dir().path();
        qm::platform::SetStepHook(&FailRenamesDuringAChange);
        WhenShown(QStringLiteral("changePasswordDialog"),
                  [](QDialog* dialog) { ChangeThroughTheDialog(dialog, kPassword, kNewPassword); });
        Action(&window, "changePasswordAction")->trigger();
        qm::platform::SetStepHook(nullptr);

        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().title, QStringLiteral("Quillmoor"));
        QVERIFY(Exists(qm::PasswordChangeFilePath(dir().path())));
        QVERIFY(window.Locking().Locked());
        QVERIFY(!session().Unlocked());
        QCOMPARE(window.Grid().Count(), 0);

        LongOperation::SetDialogDelayMs(0);
        ProgressSeen progress;
        WatchProgress(progress);
        GivePassword(window, kPassword);
        QVERIFY(!window.Locking().Locked());
        QCOMPARE(KeyText(session()),
                 qm::GetEncryptedText(kNewPassword.toStdString(), qm::kDefaultVerifierPhrase));
        QVERIFY(!Exists(qm::PasswordChangeFilePath(dir().path())));
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("warning"));
        QCOMPARE(TestPrompts().Last().text, CutOffChangeFinished());
        if (progress.shown) QVERIFY(progress.label.startsWith(ChangingThePassword()));
        // A change finished before the watcher looked leaves it waiting: it
        // would stop the export's progress below.
        qm::app::test::ForgetWhenShown();

        const std::string target = Beside(dir(), "target");
        fs::create_directories(target);
        ExportAll(window, target);
        QCOMPARE(ReadFileBytes(target + "/one.png"), ReadFileBytes(files[0]));
        QCOMPARE(ReadFileBytes(target + "/two.png"), ReadFileBytes(files[1]));
    }

    // The start's gate finishes a change a cut-off run left (here, cut off
    // right after its start), with progress, and says so afterwards.
    void theGateFinishesACutOffChange_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("old password") << kPassword;
        QTest::newRow("new password") << kNewPassword;
    }

    void theGateFinishesACutOffChange() {
        QFETCH(QString, typed);
        const std::string source = Beside(dir(), "source");
        const std::vector<std::string> files = {MakePicture(source + "/one.png", 1),
                                                MakeLargeFile(source + "/big.jpg", 4),
                                                MakeLargeFile(source + "/bigger.jpg", 4)};
        Import(StartShown(), files, root());
        Stop();
        const std::string oldKey = qm::GetEncryptedText(kPassword.toStdString(), qm::kDefaultVerifierPhrase);
        const std::string newKey =
            qm::GetEncryptedText(kNewPassword.toStdString(), qm::kDefaultVerifierPhrase);
        const qm::ReencryptionKeys keys{std::make_unique<qm::VaultKey>(oldKey),
                                        std::make_unique<qm::VaultKey>(newKey), nullptr};
        qm::ReencryptionState::Begin(qm::PasswordChangeFilePath(dir().path()), keys,
                                     {kPassword.toStdString(), kNewPassword.toStdString()},
                                     qm::kCheapestVerifierHashCost);
        TestPrompts().Reset();

        const GlobalsRestored restored;
        LongOperation::SetDialogDelayMs(0);
        ProgressSeen progress;
        WatchProgress(progress);
        MainWindow& window = StartShown(typed);
        QVERIFY(progress.shown);
        QVERIFY2(progress.label.startsWith(QStringLiteral("Changing the password...")),
                 qPrintable(progress.label));
        QVERIFY(!progress.cancelButton);
        QCOMPARE(KeyText(session()), newKey);
        QCOMPARE(TestPrompts().Count(), 1);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("warning"));
        QCOMPARE(TestPrompts().Last().text, CutOffChangeFinished());

        const std::string target = Beside(dir(), "target");
        fs::create_directories(target);
        ExportAll(window, target);
        for (const std::string& file : files) {
            QCOMPARE(ReadFileBytes(target + "/" + fs::path(file).filename().string()), ReadFileBytes(file));
        }
    }

    // A new vault's recovery key: shown once after the initial
    // configuration and again on asking with the password; a change of
    // password rewrites no picture; "Forgot your password?" chooses a new
    // one with the key.
    void aStrongVaultsRecoveryKeyThroughTheWindow() {
        ForgetPassword();
        ChooseThroughTheInitialConfiguration(kPassword);
        MainWindow* started = Start(QString());
        QVERIFY(started != nullptr);
        ShowAndWait(*started);
        MainWindow& window = *started;
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("recoveryKey"));
        const QString recoveryKey = TestPrompts().Last().text;
        QVERIFY(session().IsStrong());
        Import(window, {MakePicture(Beside(dir(), "in") + "/one.png", 1)}, root());
        const auto pictures = FilesBelow(root());
        QCOMPARE(pictures.size(), std::size_t{2});
        TestPrompts().Reset();

        WhenShown(QStringLiteral("unlockDialog"), [](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("wrong"));
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
            QCOMPARE(TestPrompts().Last().text, QStringLiteral("Wrong password!\nPlease try again."));
            QTest::keyClicks(Edit(dialog, "passwordEdit"), kPassword);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
        });
        Action(&window, "showRecoveryKeyAction")->trigger();
        QCOMPARE(TestPrompts().Count(), 2);
        QCOMPARE(TestPrompts().Last().kind, QStringLiteral("recoveryKey"));
        QCOMPARE(TestPrompts().Last().text, recoveryKey);

        WhenShown(QStringLiteral("changePasswordDialog"),
                  [](QDialog* dialog) { ChangeThroughTheDialog(dialog, kPassword, kNewPassword); });
        Action(&window, "changePasswordAction")->trigger();
        QCOMPARE(FilesBelow(root()), pictures);
        QCOMPARE(KeyText(session()),
                 qm::GetEncryptedText(recoveryKey.toStdString(), qm::kDefaultVerifierPhrase));
        Stop();
        QVERIFY(
            !qm::VaultSession(dir().path(), qm::kCheapestVerifierHashCost).Unlock(kPassword.toStdString()));

        // The new password forgotten: the recovery key, typed loosely, chooses another.
        TestPrompts().Reset();
        WhenShown(QStringLiteral("unlockDialog"),
                  [](QDialog* dialog) { Button(dialog, "forgotPasswordButton")->click(); });
        WhenShown(QStringLiteral("recoverPasswordDialog"), [recoveryKey](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "recoveryKeyEdit"),
                             QStringLiteral("2222-3333-4444-5555-6666-7777"));
            QTest::keyClicks(Edit(dialog, "passwordEdit"), QStringLiteral("fresh"));
            QTest::keyClicks(Edit(dialog, "repetitionEdit"), QStringLiteral("fresh"));
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
            QCOMPARE(TestPrompts().Last().text,
                     QStringLiteral("This is not the vault's recovery key.\nPlease try again."));
            QVERIFY(Edit(dialog, "recoveryKeyEdit")->text().isEmpty());
            QTest::keyClicks(Edit(dialog, "recoveryKeyEdit"), recoveryKey.toLower().remove(QLatin1Char('-')));
            QTest::keyClick(Edit(dialog, "repetitionEdit"), Qt::Key_Return);
        });
        QVERIFY(Start(QString()) != nullptr);
        QCOMPARE(KeyText(session()),
                 qm::GetEncryptedText(recoveryKey.toStdString(), qm::kDefaultVerifierPhrase));
        QCOMPARE(FilesBelow(root()), pictures);
        Stop();
        QVERIFY(qm::VaultSession(dir().path(), qm::kCheapestVerifierHashCost).Unlock("fresh"));
    }

    // The unlock of a classic vault offers, once, to strengthen it.
    void theUnlockOfAClassicVaultOffersOnceToStrengthenIt_data() {
        QTest::addColumn<bool>("accepted");
        QTest::newRow("accepted") << true;
        QTest::newRow("declined") << false;
    }

    void theUnlockOfAClassicVaultOffersOnceToStrengthenIt() {
        QFETCH(bool, accepted);
        const std::string source = Beside(dir(), "in");
        const std::vector<std::string> files = {MakePicture(source + "/one.png", 1),
                                                MakePicture(source + "/two.png", 2)};
        Import(StartShown(), files, root());
        Stop();
        TestPrompts().Reset();

        const GlobalsRestored restored;
        SetStrengthenOfferEnabled(true);
        TestPrompts().yesNoAnswers.push_back(accepted);
        MainWindow& window = StartShown();
        QCOMPARE(TestPrompts().calls.front().kind, QStringLiteral("question"));
        QCOMPARE(TestPrompts().calls.front().title, QStringLiteral("Strengthening the vault"));
        QVERIFY2(TestPrompts().calls.front().text.contains(QStringLiteral("its 2 pictures")),
                 qPrintable(TestPrompts().calls.front().text));
        QVERIFY(TestPrompts().calls.front().text.contains(QStringLiteral("less than a minute")));
        QCOMPARE(session().IsStrong(), accepted);
        if (accepted) {
            QCOMPARE(TestPrompts().Last().kind, QStringLiteral("recoveryKey"));
            QCOMPARE(KeyText(session()), qm::GetEncryptedText(TestPrompts().Last().text.toStdString(),
                                                              qm::kDefaultVerifierPhrase));
            // Every picture comes out as it went in.
            const std::string target = Beside(dir(), "target");
            fs::create_directories(target);
            window.Pictures().ListFolder(root());
            ExportAll(window, target);
            QCOMPARE(ReadFileBytes(target + "/one.png"), ReadFileBytes(files[0]));
            QCOMPARE(ReadFileBytes(target + "/two.png"), ReadFileBytes(files[1]));
        } else {
            QCOMPARE(TestPrompts().Count(), 1);
        }
        Stop();
        TestPrompts().Reset();
        QVERIFY(Start() != nullptr);
        QCOMPARE(TestPrompts().Count(), 0);  // asked once only
    }
};

QM_APP_TEST_MAIN(VaultLockTest)
#include "vault_lock_test.moc"
