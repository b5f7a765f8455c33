// Windows and dialogs under a real window manager: the test starts an X
// server (Xvfb) and openbox on a free display of its own, shows the
// program's windows there and reads back, from the X server, the frame the
// window manager drew round each. Every frame must lie inside the work area
// and sit centred where it belongs, and the small dialogs and message boxes
// must offer a close button only. When Xvfb or openbox is missing or does
// not start, the test is skipped. The tests of the windows' fit run again on
// a smaller screen at QT_SCALE_FACTOR=2 (QM_TEST_SCREEN names the screen):
// the X server speaks in device pixels, Qt in its own.
#include "image_viewer.h"
#include "long_operation.h"
#include "main_window.h"
#include "new_folder_dialog.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "unlock_dialog.h"
#include "window_geometry.h"

#include "imaging/picture.h"

#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QStandardPaths>
#include <QWindow>

#include <xcb/xcb.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using namespace qm::app;
using qm::app::test::Button;
using qm::app::test::Decoded;
using qm::app::test::Edit;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::TestPrompts;
using qm::app::test::WhenShown;
using qm::app::test::WriteFileBytes;

namespace {

// ctest's code for a test that was skipped.
constexpr int kSkipped = 77;

// ---- The display: Xvfb and openbox, started and ended here

pid_t Spawn(const std::vector<std::string>& args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Quiet children: their chatter is no part of the test's output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void End(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

class XDisplay {
public:
    ~XDisplay() {
        End(windowManager_);
        End(server_);
    }

    // Empty on success, else why the display could not be had.
    std::string Start() {
        const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (xvfb.isEmpty()) return "Xvfb is not installed";
        if (openbox.isEmpty()) return "openbox is not installed";
        // The server writes its display number to the pipe once it takes clients.
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return "no pipe";
        const QByteArray screen =
            qEnvironmentVariable("QM_TEST_SCREEN", QStringLiteral("1280x1024x24")).toLatin1();
        server_ = Spawn({xvfb.toStdString(), "-displayfd", std::to_string(pipeFds[1]), "-screen", "0",
                         screen.toStdString(), "-nolisten", "tcp", "-noreset"});
        close(pipeFds[1]);
        if (server_ <= 0) {
            close(pipeFds[0]);
            return "Xvfb did not start";
        }
        std::string number;
        char c = 0;
        while (read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
        close(pipeFds[0]);
        if (number.empty()) return "Xvfb gave no display";
        name_ = ":" + number;
        setenv("DISPLAY", name_.c_str(), 1);
        windowManager_ = Spawn({openbox.toStdString(), "--sm-disable"});
        if (windowManager_ <= 0) return "openbox did not start";
        // The window manager is there once it has named itself on the root
        // window, unless it ends first (another one runs, say).
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(kEventTimeoutMs)) {
            if (WindowManagerRunning()) return {};
            if (waitpid(windowManager_, nullptr, WNOHANG) == windowManager_) {
                windowManager_ = -1;
                return "openbox ended without taking the display";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return "openbox did not take the display";
    }

    const std::string& Name() const { return name_; }
    pid_t WindowManager() const { return windowManager_; }

private:
    bool WindowManagerRunning() const;

    pid_t server_ = -1;
    pid_t windowManager_ = -1;
    std::string name_;
};

// The display the tests run on.
const XDisplay* g_display = nullptr;

// Stops the window manager until the end of the scope, as a machine too busy
// to run it would.
class WindowManagerStopped {
public:
    WindowManagerStopped() { kill(g_display->WindowManager(), SIGSTOP); }
    ~WindowManagerStopped() { kill(g_display->WindowManager(), SIGCONT); }
    WindowManagerStopped(const WindowManagerStopped&) = delete;
    WindowManagerStopped& operator=(const WindowManagerStopped&) = delete;
};

// ---- What the X server says

class XServer {
public:
    XServer() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) == 0)
            root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~XServer() { xcb_disconnect(connection_); }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool Ok() const { return root_ != 0; }
    xcb_window_t Root() const { return root_; }

    xcb_atom_t Atom(const char* name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name),
            nullptr);
        const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return atom;
    }

    // A property of 32-bit values (CARDINAL, ATOM or WINDOW).
    std::vector<uint32_t> Values(xcb_window_t window, const char* property) const {
        std::vector<uint32_t> values;
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_,
            xcb_get_property(connection_, 0, window, Atom(property), XCB_GET_PROPERTY_TYPE_ANY, 0, 64),
            nullptr);
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return values;
    }

    // The window manager's frame round client: its ancestor just below the
    // root, in root coordinates.
    QRect FrameOf(xcb_window_t client) const {
        xcb_window_t top = client;
        for (;;) {
            xcb_query_tree_reply_t* tree =
                xcb_query_tree_reply(connection_, xcb_query_tree(connection_, top), nullptr);
            if (tree == nullptr) return {};
            const xcb_window_t parent = tree->parent;
            free(tree);
            if (parent == root_ || parent == xcb_window_t(XCB_WINDOW_NONE)) break;
            top = parent;
        }
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, top), nullptr);
        if (geometry == nullptr) return {};
        const QRect frame(geometry->x, geometry->y, geometry->width + 2 * geometry->border_width,
                          geometry->height + 2 * geometry->border_width);
        free(geometry);
        return frame;
    }

    // The client window's own rectangle in root coordinates.
    QRect ClientOf(xcb_window_t client) const {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, client), nullptr);
        if (geometry == nullptr) return {};
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, client, root_, 0, 0), nullptr);
        QRect rect;
        if (at != nullptr) rect = QRect(at->dst_x, at->dst_y, geometry->width, geometry->height);
        free(at);
        free(geometry);
        return rect;
    }

    // _NET_FRAME_EXTENTS: left, right, top, bottom.
    QMargins FrameExtents(xcb_window_t client) const {
        const std::vector<uint32_t> v = Values(client, "_NET_FRAME_EXTENTS");
        if (v.size() < 4) return {};
        return QMargins(int(v[0]), int(v[2]), int(v[1]), int(v[3]));
    }

    QRect WorkArea() const {
        const std::vector<uint32_t> v = Values(root_, "_NET_WORKAREA");
        if (v.size() < 4) return {};
        return QRect(int(v[0]), int(v[1]), int(v[2]), int(v[3]));
    }

    // Sends this connection the window's events of mask (XCB_EVENT_MASK_...).
    void Watch(xcb_window_t window, uint32_t mask) const {
        xcb_change_window_attributes(connection_, window, XCB_CW_EVENT_MASK, &mask);
        // A round trip: the server watches before anything the program asks
        // for next, however busy it is.
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    // Waits for an event of that type (XCB_MAP_NOTIFY...) about window on a
    // watched window, running the program's events meanwhile; false when
    // none comes within kEventTimeoutMs.
    bool WaitForEvent(uint8_t type, xcb_window_t window) const {
        bool seen = false;
        const auto take = [&] {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
                const uint8_t got = event->response_type & 0x7f;
                if (got == type && type == XCB_MAP_NOTIFY)
                    seen = seen || reinterpret_cast<xcb_map_notify_event_t*>(event)->window == window;
                if (got == type && type == XCB_UNMAP_NOTIFY)
                    seen = seen || reinterpret_cast<xcb_unmap_notify_event_t*>(event)->window == window;
                free(event);
                if (seen) return true;
            }
            return false;
        };
        return QTest::qWaitFor(take, kEventTimeoutMs);
    }

    bool Allows(xcb_window_t client, const char* action) const {
        const xcb_atom_t wanted = Atom(action);
        for (uint32_t atom : Values(client, "_NET_WM_ALLOWED_ACTIONS")) {
            if (atom == wanted) return true;
        }
        return false;
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

bool XDisplay::WindowManagerRunning() const {
    XServer x;
    return x.Ok() && !x.Values(x.Root(), "_NET_SUPPORTING_WM_CHECK").empty() && !x.WorkArea().isEmpty();
}

xcb_window_t WindowOf(const QWidget* widget) {
    return static_cast<xcb_window_t>(widget->window()->winId());
}

// Qt's pixels to the X server's.
qreal Scale() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

QRect ToDevice(const QRect& r) {
    const qreal scale = Scale();
    return {qRound(r.x() * scale), qRound(r.y() * scale), qRound(r.width() * scale),
            qRound(r.height() * scale)};
}

// Equal to within the rounding of Qt's pixels at the scale.
bool Near(const QRect& a, const QRect& b) {
    const int slack = 2 * (qRound(Scale()) - 1);
    return std::abs(a.left() - b.left()) <= slack && std::abs(a.top() - b.top()) <= slack &&
           std::abs(a.right() - b.right()) <= slack && std::abs(a.bottom() - b.bottom()) <= slack;
}

// The window's frame as the window manager drew it, once the window has
// settled: framed (its extents are set, and the frame on the server is the
// client plus them), placed by the program by that frame (each placer of
// the window has the real frame), and where the program put it (what the
// program takes for its outer rectangle is what the server has). The test
// fails when that does not come within kEventTimeoutMs.
QRect SettledFrame(const QWidget* widget) {
    const XServer x;
    QRect frame;
    const auto settled = [&] {
        const xcb_window_t client = WindowOf(widget);
        const QMargins extents = x.FrameExtents(client);
        frame = x.FrameOf(client);
        if (extents.isNull() || frame != x.ClientOf(client).marginsAdded(extents)) return false;
        for (const FramePlacer* placer : widget->window()->findChildren<FramePlacer*>()) {
            if (!placer->Placed()) return false;
        }
        return Near(ToDevice(OuterRect(widget->window())), frame);
    };
    if (!QTest::qWaitFor(settled, kEventTimeoutMs))
        QTest::qFail(qPrintable(QStringLiteral("%1 did not settle").arg(widget->objectName())), __FILE__,
                     __LINE__);
    return frame;
}

// The frame the window manager says it drew: the client and its extents.
QRect FrameFromExtents(const QWidget* widget) {
    const XServer x;
    return x.ClientOf(WindowOf(widget)).marginsAdded(x.FrameExtents(WindowOf(widget)));
}

bool Within(const QRect& outer, const QRect& inner) {
    return outer.contains(inner);
}

// Centred over target, to within slack pixels along each axis.
bool CentredOver(const QRect& frame, const QRect& target, int slack = 2) {
    const QPoint offset = frame.center() - target.center();
    return std::abs(offset.x()) <= slack && std::abs(offset.y()) <= slack;
}

QString Describe(const QRect& r) {
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class PlacementTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    void initTestCase() {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        const XServer x;
        QVERIFY(x.Ok());
        work_ = x.WorkArea();
        QVERIFY(!work_.isEmpty());
    }

    void theMainWindowIsCentredInTheWorkArea() {
        MainWindow& window = StartShown();
        const QRect frame = SettledFrame(&window);
        QVERIFY2(Within(work_, frame), qPrintable(Describe(frame)));
        QVERIFY2(CentredOver(frame, work_), qPrintable(Describe(frame) + " in " + Describe(work_)));
        QCOMPARE(FrameFromExtents(&window), frame);
        // What the program takes for its frame is what the window manager
        // drew, to within a pixel of Qt's at the scale.
        QVERIFY2(Near(ToDevice(OuterRect(&window)), frame),
                 qPrintable(Describe(ToDevice(OuterRect(&window))) + " for " + Describe(frame)));
        // No smaller than 750 x 550 where the screen has room for that.
        const int slack = 2 * (qRound(Scale()) - 1);
        QVERIFY(frame.width() >= std::min(qRound(750 * Scale()), work_.width()) - slack);
        QVERIFY(frame.height() >= std::min(qRound(550 * Scale()), work_.height()) - slack);
    }

    // A window place and size saved on another screen, or anywhere at all,
    // opens wholly on this one, frame included; one that fits stays as saved.
    // The password dialog before it is wholly on the screen, its buttons too.
    void savedGeometriesFitTheScreen_data() {
        QTest::addColumn<QRect>("stored");
        const QRect work = WorkArea();
        QTest::newRow("fits") << QRect(work.x() + 10, work.y() + 10, 750, 550);
        QTest::newRow("saved on a larger screen") << QRect(0, 0, 1920, 1080);
        QTest::newRow("four times larger") << QRect(-4, -4, 3836, 2134);
        QTest::newRow("off to the right and below")
            << QRect(work.right() - 100, work.bottom() - 50, 800, 600);
        QTest::newRow("above and left") << QRect(-500, -400, 900, 700);
        QTest::newRow("far outside") << QRect(5000, 5000, 800, 600);
    }

    void savedGeometriesFitTheScreen() {
        QFETCH(QRect, stored);
        WriteFileBytes(dir().file("quillmoor.ini"),
                       QStringLiteral("[Screen]\nLeft=%1\nTop=%2\nWidth=%3\nHeight=%4\n")
                           .arg(stored.x())
                           .arg(stored.y())
                           .arg(stored.width())
                           .arg(stored.height())
                           .toUtf8());
        QRect gateFrame;
        QRect okButton;
        WhenShown(QStringLiteral("unlockDialog"), [&](QDialog* dialog) {
            gateFrame = SettledFrame(dialog);
            QPushButton* ok = Button(dialog, "okButton");
            okButton = ToDevice(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
            QTest::keyClicks(Edit(dialog, "passwordEdit"), qm::app::test::kPassword);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
        });
        MainWindow* window = Start(QString());
        QVERIFY(window != nullptr);
        QVERIFY2(Within(work_, gateFrame), qPrintable(Describe(gateFrame) + " in " + Describe(work_)));
        QVERIFY2(Within(gateFrame, okButton), qPrintable(Describe(okButton) + " in " + Describe(gateFrame)));
        window->show();
        const QRect frame = SettledFrame(window);
        QVERIFY2(Within(work_, frame), qPrintable(Describe(frame) + " in " + Describe(work_)));
        if (WorkArea().contains(stored) && stored.width() >= 750 && stored.height() >= 550)
            QVERIFY2(Near(frame, ToDevice(stored)), qPrintable(Describe(frame)));
    }

    // A window manager that frames the window only seconds after it is shown
    // (stopped here for longer than a placer waits where no frame comes)
    // still has it placed by its real frame. The main window's frame is
    // taller than that of the password dialog before it (a resizable window
    // has a grip below), so a window placed by the dialog's frame would hang
    // off the bottom of the screen.
    void aWindowManagerSlowToFrameStillGetsTheWindowInside() {
        WriteFileBytes(dir().file("quillmoor.ini"), "[Screen]\nLeft=0\nTop=0\nWidth=1920\nHeight=1080\n");
        WhenShown(QStringLiteral("unlockDialog"), [&](QDialog* dialog) {
            SettledFrame(dialog);
            QTest::keyClicks(Edit(dialog, "passwordEdit"), qm::app::test::kPassword);
            QTest::keyClick(Edit(dialog, "passwordEdit"), Qt::Key_Return);
        });
        MainWindow* window = Start(QString());
        QVERIFY(window != nullptr);
        {
            const WindowManagerStopped stopped;
            window->show();
            QTest::qWait(4000);
        }
        const QRect frame = SettledFrame(window);
        QVERIFY2(Within(work_, frame), qPrintable(Describe(frame) + " in " + Describe(work_)));
    }

    void aLargePictureFillsTheWorkAreaFrameAndAll_data() {
        QTest::addColumn<QSize>("picture");
        QTest::newRow("larger both ways") << QSize(4000, 3000);
        QTest::newRow("taller") << QSize(300, 3000);
        QTest::newRow("small") << QSize(320, 200);
    }

    void aLargePictureFillsTheWorkAreaFrameAndAll() {
        QFETCH(QSize, picture);
        ImageViewer viewer;
        viewer.SetPicture(Decoded(picture.width(), picture.height()));
        viewer.show();
        const QRect frame = SettledFrame(&viewer);
        const QRect client = XServer().ClientOf(WindowOf(&viewer));
        QVERIFY2(Within(work_, frame), qPrintable(Describe(frame) + " in " + Describe(work_)));
        QVERIFY2(CentredOver(frame, work_), qPrintable(Describe(frame) + " in " + Describe(work_)));
        QCOMPARE(FrameFromExtents(&viewer), frame);
        const QMargins extents = XServer().FrameExtents(WindowOf(&viewer));
        // Where the picture with its frame fits, the client area is the
        // picture's size; otherwise the frame is cut to the work area.
        const QSize shown = ToDevice(QRect(QPoint(), picture)).size();
        const int slack = 2 * (qRound(Scale()) - 1);
        if (shown.width() + extents.left() + extents.right() <= work_.width())
            QVERIFY(std::abs(client.width() - shown.width()) <= slack);
        else
            QVERIFY(work_.width() - frame.width() <= slack);
        if (shown.height() + extents.top() + extents.bottom() <= work_.height())
            QVERIFY(std::abs(client.height() - shown.height()) <= slack);
        else
            QVERIFY(work_.height() - frame.height() <= slack);
    }

    void smallDialogsAreCentredWithACloseButtonOnly() {
        MainWindow& window = StartShown();
        const QRect mainFrame = SettledFrame(&window);

        NewFolderDialog dialog(&window, TestPrompts(), QStringLiteral("Images"));
        dialog.show();
        const QRect frame = SettledFrame(&dialog);
        QVERIFY2(CentredOver(frame, mainFrame), qPrintable(Describe(frame) + " over " + Describe(mainFrame)));
        CheckCloseOnly(&dialog);
        dialog.close();

        // The password dialog, before the main window is there: centred over
        // where the window will appear, frame and all.
        UnlockDialog unlock(OuterRect(&window), TestPrompts(), [](const std::string&) { return false; });
        unlock.show();
        const QRect unlockFrame = SettledFrame(&unlock);
        QVERIFY2(CentredOver(unlockFrame, mainFrame), qPrintable(Describe(unlockFrame)));
        CheckCloseOnly(&unlock);
        unlock.close();
    }

    // Shown before the main window, a minimised password dialog would leave
    // nothing on the screen: it comes back at once.
    void unlockDialogComesBackFromMinimising() {
        UnlockDialog unlock(WorkArea(), TestPrompts(), [](const std::string&) { return false; });
        unlock.show();
        SettledFrame(&unlock);
        // The window manager minimises it, as its button would.
        struct MinimiseSeen : QObject {
            bool seen = false;
            bool eventFilter(QObject* watched, QEvent* event) override {
                if (event->type() == QEvent::WindowStateChange &&
                    (static_cast<QWidget*>(watched)->windowState() & Qt::WindowMinimized))
                    seen = true;
                return false;
            }
        } minimised;
        unlock.installEventFilter(&minimised);
        const XServer x;
        const xcb_window_t client = WindowOf(&unlock);
        x.Watch(client, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        unlock.showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(minimised.seen, kEventTimeoutMs);
        // The window manager takes it off the screen (unmaps it), and it is
        // put back (mapped again).
        QVERIFY(x.WaitForEvent(XCB_UNMAP_NOTIFY, client));
        QVERIFY(x.WaitForEvent(XCB_MAP_NOTIFY, client));
        // WM_STATE NormalState (1), not IconicState (3), and it stays so.
        auto state = [&] {
            const std::vector<uint32_t> values = x.Values(client, "WM_STATE");
            return values.empty() ? 0u : values[0];
        };
        QTRY_COMPARE_WITH_TIMEOUT(state(), 1u, kEventTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(!(unlock.windowState() & Qt::WindowMinimized) && unlock.isVisible(),
                                 kEventTimeoutMs);
        QTest::qWait(300);
        QCOMPARE(state(), 1u);
        QVERIFY(!(unlock.windowState() & Qt::WindowMinimized) && unlock.isVisible());
        unlock.close();
    }

    void messageBoxesAreCentredWithACloseButtonOnly() {
        MainWindow& window = StartShown();
        const QRect mainFrame = SettledFrame(&window);
        MessageBoxPrompts prompts;
        QRect frame;
        bool closeOnly = false;
        WhenShown(QStringLiteral("messageBox"), [&](QDialog* box) {
            frame = SettledFrame(box);
            closeOnly = AllowsCloseOnly(box);
            box->reject();
        });
        prompts.ShowError(&window, QStringLiteral("Error"), QStringLiteral("Something went wrong."));
        QVERIFY2(CentredOver(frame, mainFrame), qPrintable(Describe(frame) + " over " + Describe(mainFrame)));
        QVERIFY(closeOnly);
    }

    void progressDialogsAreCentredOverTheWindow() {
        MainWindow& window = StartShown();
        const QRect mainFrame = SettledFrame(&window);
        LongOperation::SetDialogDelayMs(0);
        std::atomic<bool> done{false};
        QRect frame;
        WhenShown(QStringLiteral("progressDialog"), [&](QDialog* dialog) {
            frame = SettledFrame(dialog);
            done = true;
        });
        for (int round = 0; round < 3; ++round) {
            done = false;
            LongOperation(&window, QStringLiteral("Importing pictures"))
                .Run([&](const qm::ProgressFn& progress) {
                    progress(0, 2);
                    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
                });
            QVERIFY2(Within(work_, frame), qPrintable(Describe(frame)));
            QVERIFY2(CentredOver(frame, mainFrame),
                     qPrintable(Describe(frame) + " over " + Describe(mainFrame)));
            if (round + 1 < 3) {
                WhenShown(QStringLiteral("progressDialog"), [&](QDialog* dialog) {
                    frame = SettledFrame(dialog);
                    done = true;
                });
            }
        }
        LongOperation::SetDialogDelayMs(500);
    }

private:
    // The window asks for a close button only: its Motif hints give the
    // functions close and move but neither minimise nor maximise, and no
    // buttons for them. The window manager, for its part, offers neither
    // maximising nor resizing. (openbox deliberately keeps its minimise
    // button whatever the hints say; the password dialogs come back from it
    // by themselves, which unlockDialogComesBackFromMinimising checks.)
    static bool AllowsCloseOnly(const QWidget* widget) {
        enum : uint32_t {
            kFunctionsGiven = 1,
            kDecorationsGiven = 2
        };
        enum : uint32_t {
            kMinimize = 1u << 3,
            kMaximize = 1u << 4,
            kClose = 1u << 5
        };
        enum : uint32_t {
            kMinimizeButton = 1u << 5,
            kMaximizeButton = 1u << 6
        };
        const XServer x;
        const xcb_window_t window = WindowOf(widget);
        const std::vector<uint32_t> motif = x.Values(window, "_MOTIF_WM_HINTS");
        if (motif.size() < 3) return false;
        const uint32_t flags = motif[0];
        const uint32_t functions = motif[1];
        const uint32_t decorations = motif[2];
        const bool hintsAsked =
            (flags & kFunctionsGiven) && (functions & kClose) && !(functions & (kMinimize | kMaximize)) &&
            (!(flags & kDecorationsGiven) || !(decorations & (kMinimizeButton | kMaximizeButton)));
        return hintsAsked && x.Allows(window, "_NET_WM_ACTION_CLOSE") &&
               !x.Allows(window, "_NET_WM_ACTION_MAXIMIZE_HORZ") &&
               !x.Allows(window, "_NET_WM_ACTION_MAXIMIZE_VERT") &&
               !x.Allows(window, "_NET_WM_ACTION_RESIZE");
    }

    static void CheckCloseOnly(const QWidget* widget) {
        QVERIFY2(AllowsCloseOnly(widget), qPrintable(widget->objectName()));
    }

    QRect work_;
};

int main(int argc, char** argv) {
    XDisplay display;
    g_display = &display;
    const std::string problem = display.Start();
    if (!problem.empty()) {
        std::printf("SKIP: %s\n", problem.c_str());
        return kSkipped;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    int result = 0;
    {
        qm::app::QuillmoorApplication app(argc, argv, qm::app::test::TestPrompts());
        qm::app::SetStrengthenOfferEnabled(false);
        PlacementTest tests;
        result = QTest::qExec(&tests, argc, argv);
    }
    return result;
}

#include "placement_test.moc"
