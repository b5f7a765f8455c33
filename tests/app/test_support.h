#pragma once

#include "prompts.h"
#include "session_unlock.h"

#include "imaging/picture.h"

#include "temp_dir.h"

#include <QAccessible>
#include <QColor>
#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QApplication;
class QLineEdit;
class QPushButton;
class QTreeWidgetItem;

namespace qm {
class VaultSession;
}

namespace qm::app {
class MainWindow;
}

namespace qm::app::test {

// One message box the program asked for.
struct PromptCall {
    QString kind;  // "error", "warning", "question", "folder", "files" or "recoveryKey"
    QString title;
    QString text;
};

// Answers every box at once and remembers what was asked.
class ScriptedPrompts : public Prompts {
public:
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
    void ShowWarning(QWidget* parent, const QString& title, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
    QString ChooseFolder(QWidget* parent, const QString& title) override;
    QStringList ChooseFiles(QWidget* parent, const QString& title, const QString& filter) override;
    // Remembered as "recoveryKey", the key as its text.
    void ShowRecoveryKey(QWidget* parent, const QString& recoveryKey) override;

    void Reset();
    int Count() const { return static_cast<int>(calls.size()); }
    const PromptCall& Last() const { return calls.back(); }

    std::vector<PromptCall> calls;        // for "files", text holds the filter
    std::deque<bool> yesNoAnswers;        // No when empty
    std::deque<QString> folderAnswers;    // cancelled when empty
    std::deque<QStringList> fileAnswers;  // cancelled when empty
};

// The prompts the test program's application object reports errors to.
ScriptedPrompts& TestPrompts();

// ---- Waiting
//
// A test waits for the event it needs (a window exposed and active, a
// listing finished, a dialog shown), never for a fixed time: other programs
// may take the processors from it for seconds at a time
// (scripts/stress-tests.sh does so on purpose). The waits below end as soon
// as their event comes; their bound, kEventTimeoutMs, only ends a test whose
// event never comes. Waits of QTest (qWaitForWindowActive, QTRY_VERIFY...)
// written in a test take kEventTimeoutMs too where the event needs work on
// another thread or a timer to run.
inline constexpr int kEventTimeoutMs = 120000;

// Runs action on the dialog with that object name as soon as it is shown,
// also while it runs its own modal loop. The action may wait itself (QTRY_*,
// key presses that run a password check). A dialog still open after the
// action is left to close by what the action did (a finished operation, a
// key); only when the test has failed is it closed at once, so that a
// failing test ends instead of hanging. An action waits until its dialog
// shows or the test function ends (cleanup forgets it).
//
// Until the window manager or the platform has made the dialog the active
// window, keys still go to the window before it, whose shortcuts would take
// them (Return views a picture in the main window): the action waits for
// that too. One that only looks at a dialog that may close at once (a
// progress dialog) says so with Acting::OnSight.
enum class Acting {
    OnceActive,
    OnSight,
};
void WhenShown(const QString& objectName, std::function<void(QDialog*)> action,
               Acting acting = Acting::OnceActive);

// Drops the actions of WhenShown still waiting for their dialog.
void ForgetWhenShown();

// Shows the window and waits until it is exposed and active.
void ShowAndWait(QWidget& window);

// Makes the widget's window the active one and waits until it is, then
// gives the widget the keyboard focus. Keys reach shortcuts (Ctrl+E, Return
// and Delete in the grid, F2 in the tree...) only in the active window, and
// after a modal dialog (a message box, the progress of a long operation that
// took a while) the offscreen platform, which has no window manager, leaves
// no window active: call this before such keys.
void Refocus(QWidget* widget);

// Waits until the grid has listed the selected folder whole.
void WaitForListing(MainWindow& window);

// Types text into a widget as key presses, one character each; unlike
// QTest::keyClicks it takes characters outside ASCII.
void TypeText(QWidget* widget, const QString& text);

// What the program tells a screen reader, recorded in place of the
// accessibility bridge while it lives (which it makes active).
class AccessibleEvents {
public:
    AccessibleEvents();
    ~AccessibleEvents();
    void Clear();
    // Whether an event of type came for object (child -1: for the object itself).
    bool Has(QAccessible::Event type, const QObject* object, int child) const;

private:
    struct Event {
        QAccessible::Event type;
        const QObject* object;
        int child;
    };
    static void Record(QAccessibleEvent* event);
    static std::vector<Event>* log_;
    std::vector<Event> events_;
    QAccessible::UpdateHandler previous_;
};

// The tests' desktop font: Arial 12 pixels high, the one the window was
// laid out for, whatever the machine's desktop has.
void UseDesignFont(QApplication& app);

// A fresh data folder: "Quillmoor" in a scratch folder of its own, where
// the test may put files beside it. The data folder itself is not made.
class TempDataDir {
public:
    TempDataDir() : path_(scratch_ / "Quillmoor") {}
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    qm::test::TempDir scratch_{"quillmoor-app-test"};
    std::string path_;
};

// Reads a whole file as bytes; empty when it is missing.
QByteArray ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const QByteArray& bytes);
bool Exists(const std::string& path);
// Binds a Unix socket at path: a file that is there but cannot be opened.
// Returns the socket, for the caller to close.
int BindSocketAt(const std::string& path);

inline const QString kPassword = QStringLiteral("correct horse");

// A widget's child by object name; the test fails (and this gives null) when
// there is none.
QLineEdit* Edit(const QObject* parent, const char* name);
QPushButton* Button(const QObject* parent, const char* name);
QAction* Action(const QObject* parent, const char* name);

// A vault whose password is already chosen.
void PrepareVault(const std::string& dataDir, const QString& password = kPassword);

// Makes a hidden vault folder; only while no window holds the vault.
void MakeVaultFolder(const std::string& dataDir, const std::string& parent, const std::string& name);

// The key a session holds; empty while it holds none.
std::string KeyText(const qm::VaultSession& session);

// The tree node with that tree path ("Images/Holiday/Beach"), or null.
QTreeWidgetItem* Node(MainWindow& window, const QString& treePath);

// A picture file of the given size, its format from the extension; a
// gradient over a base colour, so that each has bytes of its own.
std::string MakePicture(const std::string& path, int width, int height, QColor base = QColor(40, 120, 200));

// A picture as the viewer takes it, decoded: width x height of mid grey.
qm::imaging::DecodedPicture Decoded(std::uint32_t width, std::uint32_t height);

// Imports files into the selected folder through the menu, the file dialog
// answered with them, and waits for the listing that follows. A shown window
// is active again afterwards, its focus where it was, whether or not the
// import's progress dialog came up.
void ImportThroughMenu(MainWindow& window, const std::vector<std::string>& files);

// What every test of the desktop program starts from: a fresh data folder
// with its password chosen and, when the test starts one, the main window on
// it, started as the program starts it. cleanup() closes the window, lets
// the vault go and removes the folder.
class AppTest : public QObject {
    Q_OBJECT
public:
    AppTest();
    ~AppTest() override;

protected:
    const TempDataDir& dir() const { return *dir_; }
    // The vault root: the data folder + "/Images".
    std::string root() const;
    // Makes the data folder one without a password (the first start).
    void ForgetPassword();

    // Runs the program's start-up on the data folder with a session of the
    // test's own, giving password when the password is asked for (a null
    // password leaves the dialog to the test). Null when the start-up ended
    // the program.
    MainWindow* Start(const QString& password = kPassword);
    // Start and show; the test fails unless the window starts.
    MainWindow& StartShown(const QString& password = kPassword);
    MainWindow& window() const { return *window_; }
    qm::VaultSession& session() const { return *session_; }
    // Closes the window and lets the vault go, keeping the data folder.
    void Stop();

private slots:
    void init();
    void cleanup();

private:
    std::unique_ptr<TempDataDir> dir_;
    std::unique_ptr<qm::VaultSession> session_;
    std::unique_ptr<MainWindow> window_;
};

}  // namespace qm::app::test

// A QtTest main whose application object is the program's own, reporting
// errors to TestPrompts().
#define QM_APP_TEST_MAIN(TestClass)                                                  \
    int main(int argc, char** argv) {                                                \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        qm::app::QuillmoorApplication app(argc, argv, qm::app::test::TestPrompts()); \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                     \
        qm::app::test::UseDesignFont(app);                                           \
        qm::app::SetStrengthenOfferEnabled(false);                                   \
        TestClass tests;                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                   \
        return QTest::qExec(&tests, argc, argv);                                     \
    }
