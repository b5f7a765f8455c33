#pragma once

#include "prompts.h"

#include <QDialog>
#include <QString>
#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QTreeWidgetItem;

namespace qm::app {
class TForm1;
}

namespace qm::app::test {

// One message box the program asked for.
struct PromptCall {
    QString kind;  // "error", "warning" or "question"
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

// Runs action on the dialog with that object name as soon as it is shown,
// also while it runs its own modal loop. A dialog that is still open after
// the action, or one that never shows, is closed after a few seconds so that
// a failing test ends instead of hanging.
void WhenShown(const QString& objectName, std::function<void(QDialog*)> action);

// Types text into a widget as key presses, one character each; unlike
// QTest::keyClicks it takes characters outside ASCII.
void TypeText(QWidget* widget, const QString& text);

// A fresh data folder below the system's temporary folder.
class TempDataDir {
public:
    TempDataDir();
    ~TempDataDir();
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Reads a whole file as bytes; empty when it is missing.
QByteArray ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const QByteArray& bytes);
bool Exists(const std::string& path);

inline const QString kPassword = QStringLiteral("correct horse");

// A line edit of a dialog, by object name.
QLineEdit* Edit(QDialog* dialog, const char* name);

// A vault whose password is already chosen.
void PrepareVault(const std::string& dataDir, const QString& password = kPassword);

// Makes a hidden vault folder before a window holds the vault.
void MakeVaultFolder(const std::string& dataDir, const std::string& parent, const std::string& name);

// The key the window's session holds; empty while it holds none.
std::string KeyText(TForm1& form);

// Starts the main window on dataDir, giving the password when asked for it.
std::unique_ptr<TForm1> Start(const std::string& dataDir, const QString& password = kPassword);

void ShowAndWait(TForm1& form);

// The tree node with that tree path ("Images/Holiday/Beach"), or null.
QTreeWidgetItem* Node(TForm1& form, const QString& treePath);

}  // namespace qm::app::test

// A QtTest main whose application object is the program's own, reporting
// errors to TestPrompts().
#define QM_APP_TEST_MAIN(TestClass)                                                  \
    int main(int argc, char** argv) {                                                \
        qputenv("QT_QPA_PLATFORM", "offscreen");                                     \
        qm::app::QuillmoorApplication app(argc, argv, qm::app::test::TestPrompts()); \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                     \
        TestClass tests;                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                   \
        return QTest::qExec(&tests, argc, argv);                                     \
    }
