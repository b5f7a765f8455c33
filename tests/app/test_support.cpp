/*
 * Support code for the desktop program's tests. ScriptedPrompts stands in for every message box:
 * it logs each request and answers from queues the test fills beforehand. WhenShown polls with a
 * timer for a visible dialog of a given object name and runs an action on it, including while that
 * dialog's modal loop runs. The AppTest fixture gives each test a fresh data folder holding a
 * vault with kPassword; Start then builds a session and main window through StartUp.
 * AccessibleEvents routes accessibility updates through a static handler into the one live
 * instance's log.
 */
#include "test_support.h"

#include "folder_tree_panel.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "start_up.h"

#include "vault/folder_ops.h"
#include "vault/layout.h"
#include "vault/vault.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformaccessibility.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>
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

void ScriptedPrompts::ShowRecoveryKey(QWidget*, const QString& recoveryKey) {
    calls.push_back({QStringLiteral("recoveryKey"), QStringLiteral("Recovery key"), recoveryKey});
}

// The call is logged before the queue is read, so Count sees unanswered questions too. With
// yesNoAnswers {true, false}, three calls answer true, false, then false from the empty queue.
bool ScriptedPrompts::AskYesNo(QWidget*, const QString& title, const QString& text) {
    calls.push_back({QStringLiteral("question"), title, text});
    if (yesNoAnswers.empty()) return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
}

// An empty queue gives a null QString, which the program sees as a cancelled dialog.
QString ScriptedPrompts::ChooseFolder(QWidget*, const QString& title) {
    calls.push_back({QStringLiteral("folder"), title, QString()});
    if (folderAnswers.empty()) return QString();
    const QString answer = folderAnswers.front();
    folderAnswers.pop_front();
    return answer;
}

// The filter is logged in the text field; an empty queue gives an empty list, as a cancel does.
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

// A function-local static, so the application object and the fixture share one instance for the
// whole test program; init resets it before each test.
ScriptedPrompts& TestPrompts() {
    static ScriptedPrompts prompts;
    return prompts;
}

void WhenShown(const QString& objectName, std::function<void(QDialog*)> action, Acting acting) {
    struct State {
        bool running = false;  // the action is under way, and may spin the event loop
        bool acted = false;
        QPointer<QDialog> dialog;  // the dialog the action ran on
    };
    // Looked for at every tick of a timer: a dialog's modal loop runs the
    // timers of the application too.
    auto* timer = new QTimer(qApp);
    // The object name is what ForgetWhenShown searches for.
    timer->setObjectName(QStringLiteral("whenShown"));
    // The state is shared, so each copy of the lambda sees the same flags. The running flag stops
    // re-entry: qWaitFor and the action may spin the event loop, and this timer then fires again
    // inside its own handler.
    auto state = std::make_shared<State>();
    QObject::connect(timer, &QTimer::timeout, timer, [=] {
        if (state->running) return;
        if (!state->acted) {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QDialog*>(widget);
                if (dialog == nullptr || !dialog->isVisible() || dialog->objectName() != objectName) continue;
                state->dialog = dialog;
                state->running = true;
                // The wait ends early when the dialog closes or is destroyed, so a dialog that
                // vanishes does not hold the test for kEventTimeoutMs.
                if (acting == Acting::OnceActive) {
                    const QPointer<QDialog> shown = dialog;
                    const auto activeOrGone = [&] {
                        return shown.isNull() || !shown->isVisible() || shown->isActiveWindow();
                    };
                    // The result is ignored: after a timeout the action still runs if the dialog
                    // exists.
                    static_cast<void>(QTest::qWaitFor(activeOrGone, kEventTimeoutMs));
                }
                // The dialog may have been destroyed during the wait; the QPointer in state turns
                // null then, and the action is skipped.
                if (!state->dialog.isNull()) action(dialog);
                state->running = false;
                state->acted = true;
                break;
            }
            // Whether or not a dialog was found, this tick ends; later ticks either keep searching
            // or watch the dialog the action ran on.
            return;
        }
        // After acting, the timer stays alive until its dialog is hidden or destroyed, then
        // removes itself.
        if (state->dialog.isNull() || !state->dialog->isVisible()) {
            timer->deleteLater();
        } else if (QTest::currentTestFailed()) {
            state->dialog->reject();  // left open by an action that failed
            timer->deleteLater();
        }
    });
    timer->start(10);
}

// Only direct children of qApp with that name are deleted, and at once, so no pending action can
// fire on a window that cleanup is about to close.
void ForgetWhenShown() {
    for (QTimer* timer :
         qApp->findChildren<QTimer*>(QStringLiteral("whenShown"), Qt::FindDirectChildrenOnly)) {
        delete timer;
    }
}

// For 'a' the key is 'A' (0x41) with text "a". For 'é' the key is Key_unknown, but the event still
// carries "é" as its text, which a line edit inserts.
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

QByteArray ReadFileBytes(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

void WriteFileBytes(const std::string& path, const QByteArray& bytes) {
    // The parent folder is made first. A failed open stops the whole test program, not only the
    // current test.
    QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath());
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) qFatal("cannot write %s", path.c_str());
    file.write(bytes);
}

// symlink_status also counts a dangling symlink as existing. The error_code overload turns a
// failed lookup into false instead of an exception.
bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// bind creates the socket file at path; the descriptor stays open until the caller closes it.
int BindSocketAt(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) qFatal("cannot bind a socket");
    return fd;
}

namespace {

template <class T>
T* NamedChild(const QObject* parent, const char* name) {
    T* child = parent->findChild<T*>(QString::fromLatin1(name));
    // qFail only records the failure. The calling test keeps running and gets null here.
    if (child == nullptr)
        QTest::qFail(qPrintable(QStringLiteral("no child named ") + name), __FILE__, __LINE__);
    return child;
}

}  // namespace

QLineEdit* Edit(const QObject* parent, const char* name) {
    return NamedChild<QLineEdit>(parent, name);
}

QPushButton* Button(const QObject* parent, const char* name) {
    return NamedChild<QPushButton>(parent, name);
}

QAction* Action(const QObject* parent, const char* name) {
    return NamedChild<QAction>(parent, name);
}

void PrepareVault(const std::string& dataDir, const QString& password) {
    qm::PrepareDataDir(dataDir);
    // The cheapest hash: the tests unlock many times over.
    qm::PasswordVerifier(dataDir, qm::kDefaultVerifierPhrase)
        .SetUserPassword(password.toStdString(), qm::kCheapestVerifierHashCost);
}

void MakeVaultFolder(const std::string& dataDir, const std::string& parent, const std::string& name) {
    // The vault is opened for writing; that is why this holds only while no window has the vault.
    qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
    qm::CreateFolder(vault, parent, name);
}

std::string KeyText(const qm::VaultSession& session) {
    return session.Unlocked() ? std::string(session.Key().Text()) : std::string();
}

// QVERIFY inside a void helper returns only from the helper. The failure is recorded and the
// caller continues.
void ShowAndWait(QWidget& window) {
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window, kEventTimeoutMs));
    QVERIFY(QTest::qWaitForWindowActive(&window, kEventTimeoutMs));
}

namespace {

void Activate(QWidget* window) {
    window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(window, kEventTimeoutMs));
}

}  // namespace

void Refocus(QWidget* widget) {
    Activate(widget->window());
    widget->setFocus();
    QVERIFY(widget->hasFocus());
}

// Only top-level item 0 is tried for the first name. Among children with equal names, the last one
// wins. For "Images/Holiday", item 0 must read "Images", then its child "Holiday" is returned.
QTreeWidgetItem* Node(MainWindow& window, const QString& treePath) {
    QStringList names = treePath.split(QLatin1Char('/'));
    QTreeWidgetItem* item = window.Folders().topLevelItem(0);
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

// ---- The fixture

AppTest::AppTest() = default;
AppTest::~AppTest() = default;

void AppTest::init() {
    TestPrompts().Reset();
    // A busy cursor left over from an earlier test fails this one before it starts.
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    dir_ = std::make_unique<TempDataDir>();
    PrepareVault(dir_->path());
}

void AppTest::cleanup() {
    // Pending dialog actions are dropped first, the window before the session it uses, and the
    // folder last so that nothing still holds its files.
    ForgetWhenShown();
    Stop();
    dir_.reset();
}

std::string AppTest::root() const {
    return qm::VaultRootPath(dir_->path());
}

void AppTest::ForgetPassword() {
    std::filesystem::remove(dir_->file(qm::kVerifierFileName));
}

MainWindow* AppTest::Start(const QString& password) {
    // An earlier window and session are released before a new session opens the same data folder.
    Stop();
    session_ = std::make_unique<qm::VaultSession>(dir_->path(), qm::kCheapestVerifierHashCost);
    if (!password.isNull()) {
        // Registered before StartUp, since the unlock dialog may run modally inside it, and this
        // timer runs during that modal loop.
        WhenShown(QStringLiteral("unlockDialog"), [password](QDialog* dialog) {
            QTest::keyClicks(Edit(dialog, "passwordEdit"), password);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
        });
    }
    window_ = StartUp(*session_, TestPrompts());
    return window_.get();
}

MainWindow& AppTest::StartShown(const QString& password) {
    MainWindow* started = Start(password);
    // A failed start ends the test program at once, because later steps would dereference the
    // window.
    if (started == nullptr) qFatal("the program did not start");
    ShowAndWait(*started);
    return *started;
}

void AppTest::Stop() {
    // The window goes before the session it was started on.
    window_.reset();
    session_.reset();
}

std::string MakePicture(const std::string& path, int width, int height, QColor base) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // QImage::save picks the format from the extension. The diagonal gradient from base to white
    // makes files with different bases differ in bytes.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, base);
    gradient.setColorAt(1, Qt::white);
    painter.fillRect(image.rect(), gradient);
    painter.end();
    if (!image.save(QString::fromStdString(path))) qFatal("cannot write %s", path.c_str());
    return path;
}

qm::imaging::DecodedPicture Decoded(std::uint32_t width, std::uint32_t height) {
    qm::imaging::DecodedPicture picture;
    picture.width = picture.pixelWidth = width;
    picture.height = picture.pixelHeight = height;
    // Four bytes a pixel, all 0x80: 2x3 gives 24 bytes. The size_t operand keeps the product from
    // being computed in 32 bits.
    picture.pixels.assign(std::size_t{width} * height * 4, 0x80);
    return picture;
}

void WaitForListing(MainWindow& window) {
    QTRY_VERIFY_WITH_TIMEOUT(window.Pictures().ListingComplete(), kEventTimeoutMs);
}

void ImportThroughMenu(MainWindow& window, const std::vector<std::string>& files) {
    QStringList list;
    for (const std::string& file : files) list << QString::fromStdString(file);
    // The answer is queued before the action runs, since ChooseFiles reads it inside trigger.
    TestPrompts().fileAnswers.push_back(list);
    // The focus widget is captured before the import's dialogs move it.
    const QPointer<QWidget> focus = window.focusWidget();
    Action(&window, "importPicturesAction")->trigger();
    WaitForListing(window);
    // A hidden window cannot become active, so nothing is restored.
    if (!window.isVisible()) return;
    if (!focus.isNull())
        Refocus(focus);
    else
        Activate(&window);
}

void UseDesignFont(QApplication& app) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    app.setFont(font);
}

// A static pointer because the update handler is a plain function. It supports one live instance
// at a time.
std::vector<AccessibleEvents::Event>* AccessibleEvents::log_ = nullptr;

AccessibleEvents::AccessibleEvents() {
    log_ = &events_;
    // The previous handler is kept so the destructor can put it back.
    previous_ = QAccessible::installUpdateHandler(&AccessibleEvents::Record);
    // The platform's accessibility is active as under a screen reader.
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(true);
}

AccessibleEvents::~AccessibleEvents() {
    // Undoes the constructor in reverse order; log_ is cleared last, so Record drops any later
    // event.
    if (QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility())
        platform->setActive(false);
    QAccessible::installUpdateHandler(previous_);
    log_ = nullptr;
}

void AccessibleEvents::Record(QAccessibleEvent* event) {
    if (log_ != nullptr) log_->push_back({event->type(), event->object(), event->child()});
}

void AccessibleEvents::Clear() {
    events_.clear();
}

// child -1 matches events for the object itself, not one of its items.
bool AccessibleEvents::Has(QAccessible::Event type, const QObject* object, int child) const {
    return std::any_of(events_.begin(), events_.end(), [&](const Event& event) {
        return event.type == type && event.object == object && event.child == child;
    });
}

}  // namespace qm::app::test
