#include "test_support.h"

#include "main_window.h"

#include "vault/folder_ops.h"
#include "vault/layout.h"
#include "vault/vault.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <memory>

namespace qm::app::test {

void ScriptedPrompts::ShowError(QWidget*, const QString& title, const QString& text) {
    calls.push_back({QStringLiteral("error"), title, text});
}

void ScriptedPrompts::ShowWarning(QWidget*, const QString& title, const QString& text) {
    calls.push_back({QStringLiteral("warning"), title, text});
}

bool ScriptedPrompts::AskYesNo(QWidget*, const QString& title, const QString& text) {
    calls.push_back({QStringLiteral("question"), title, text});
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title) {
    calls.push_back({QStringLiteral("folder"), title, QString()});
    if (folderAnswers.empty()) return QString();
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

QStringList ScriptedPrompts::ChooseFiles(QWidget*, const QString& title, const QString& filter) {
    calls.push_back({QStringLiteral("files"), title, filter});
    if (fileAnswers.empty()) return {};
    const QStringList answer = fileAnswers.front();
    fileAnswers.pop_front();
    return answer;
}

void ScriptedPrompts::Reset() {
    calls.clear();
    yesNoAnswers.clear();
    folderAnswers.clear();
    fileAnswers.clear();
}

ScriptedPrompts& TestPrompts() {
    static ScriptedPrompts prompts;
    return prompts;
}

void WhenShown(const QString& objectName, std::function<void(QDialog*)> action) {
    struct State {
        int ticks = 0;  // 10-ms ticks since the current phase began
        bool acted = false;
        QPointer<QDialog> dialog;  // the dialog the action ran on
    };
    auto* timer = new QTimer(qApp);
    auto state = std::make_shared<State>();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        ++state->ticks;
        if (!state->acted) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != objectName) continue;
                state->acted = true;
                state->ticks = 0;
                state->dialog = dialog;
                action(dialog);
                return;
            }
            if (state->ticks > 1000) timer->deleteLater();  // never shown
            return;
        }
        if (state->dialog.isNull() || !state->dialog->isVisible()) {
            timer->deleteLater();
        } else if (state->ticks > 300) {
            state->dialog->reject();  // left open by the action
            timer->deleteLater();
        }
    });
    timer->start(10);
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        // Qt's key codes for printable ASCII are the upper-case characters.
        const int key =
            (c.unicode() >= 32 && c.unicode() < 127) ? c.toUpper().unicode() : int(Qt::Key_unknown);
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &release);
    }
}

TempDataDir::TempDataDir() {
    QByteArray pattern = QDir::tempPath().toUtf8() + "/quillmoor-app-test-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) qFatal("cannot make a temporary folder");
    path_ = pattern.toStdString() + "/Quillmoor";
}

TempDataDir::~TempDataDir() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(path_).parent_path(), ec);
}

QByteArray ReadFileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void WriteFileBytes(const std::string& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", path.c_str());
    file.write(bytes);
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

QLineEdit* Edit(QDialog* dialog, const char* name) {
    return dialog->findChild<QLineEdit*>(QString::fromLatin1(name));
}

void PrepareVault(const std::string& dataDir, const QString& password) {
    qm::PrepareDataDir(dataDir);
    qm::PasswordVerifier(dataDir, qm::kDefaultVerifierPhrase).SetUserPassword(password.toStdString());
}

void MakeVaultFolder(const std::string& dataDir, const std::string& parent, const std::string& name) {
    qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
    qm::CreateFolder(vault, parent, name);
}

std::string KeyText(TForm1& form) {
    return form.Session().Unlocked() ? std::string(form.Session().Key().Text()) : std::string();
}

std::unique_ptr<TForm1> Start(const std::string& dataDir, const QString& password) {
    auto form = std::make_unique<TForm1>(dataDir, TestPrompts());
    WhenShown(QStringLiteral("askpwfrm"), [password](QDialog* dialog) {
        QTest::keyClicks(Edit(dialog, "edpw1"), password);
        QTest::keyClick(Edit(dialog, "edpw1"), Qt::Key_Return);
    });
    form->FormCreate();
    return form;
}

void ShowAndWait(TForm1& form) {
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
}

QTreeWidgetItem* Node(TForm1& form, const QString& treePath) {
    QStringList names = treePath.split(QLatin1Char('/'));
    QTreeWidgetItem* item = form.tv->topLevelItem(0);
    if (item == nullptr || item->text(0) != names.takeFirst()) return nullptr;
    for (const QString& name : names) {
        QTreeWidgetItem* next = nullptr;
        for (int i = 0; i < item->childCount(); ++i) {
            if (item->child(i)->text(0) == name) next = item->child(i);
        }
        if (next == nullptr) return nullptr;
        item = next;
    }
    return item;
}

}  // namespace qm::app::test
