#include "window_geometry.h"

#include "window_look.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace qm::app {
namespace {

// How long a placer keeps re-fitting its window after the window manager has
// framed it (a window manager may change the frame once more, a message box
// lay out its text late).
constexpr int kSettleMs = 3000;
// How long after a show a placer waits for a frame: briefly where no window
// has had one (no window manager, or one that draws none), long where the
// window manager frames windows but is slow on a busy machine.
constexpr int kNoFramesWaitMs = 3000;
constexpr int kFrameWaitMs = 60000;
constexpr int kPollMs = 20;

QMargins g_frameEstimate;
// Whether a window of the program has had a frame from the window manager.
bool g_framesReported = false;

QSize Extra(const QMargins& frame) {
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

bool Plausible(const QMargins& frame) {
    return frame.left() >= 0 && frame.top() >= 0 && frame.right() >= 0 && frame.bottom() >= 0;
}

// The frame the window system reports for window; zero while it has none.
QMargins RealFrame(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    if (handle == nullptr || !window.isVisible()) return {};
    const QMargins frame = handle->frameMargins();
    return Plausible(frame) ? frame : QMargins();
}

// Moves a window's frame to topLeft. A window shown on the screen is moved
// through its QWindow by the frame's own position, which the window manager
// takes as it stands: the widget's move goes by the frame it last knew of,
// which is wrong for a moment while the window manager frames or moves it.
void MoveFrame(QWidget& window, const QPoint& topLeft) {
    QWindow* handle = window.windowHandle();
    if (handle != nullptr && handle->isVisible())
        handle->setFramePosition(topLeft);
    else
        window.move(topLeft);
}

}  // namespace

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QRect WorkAreaAt(const QRect& outer) {
    if (const QScreen* screen = QGuiApplication::screenAt(outer.center())) return screen->availableGeometry();
    const QScreen* best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(outer);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best != nullptr ? best->availableGeometry() : QRect();
}

QRect FittedInto(const QRect& outer, const QRect& work) {
    if (work.isEmpty()) return outer;
    const QSize size = outer.size().boundedTo(work.size());
    const int left = std::clamp(outer.x(), work.x(), work.x() + work.width() - size.width());
    const int top = std::clamp(outer.y(), work.y(), work.y() + work.height() - size.height());
    return {QPoint(left, top), size};
}

QPoint CentredIn(const QRect& work, const QSize& outer) {
    const int left = work.width() < outer.width() ? 0 : work.x() + (work.width() - outer.width()) / 2;
    const int top = work.height() < outer.height() ? 0 : work.y() + (work.height() - outer.height()) / 2;
    return {left, top};
}

QRect CentredOver(const QRect& frame, const QSize& outer) {
    return {QPoint(frame.x() + (frame.width() - outer.width()) / 2,
                   frame.y() + (frame.height() - outer.height()) / 2),
            outer};
}

QRect OuterRect(const QWidget* window) {
    if (window == nullptr) return {};
    window = window->window();
    const QWindow* handle = window->windowHandle();
    if (handle != nullptr && window->isVisible()) return handle->frameGeometry();
    return window->frameGeometry();
}

QMargins FrameEstimate() {
    return g_frameEstimate;
}

int MenuBarHeight() {
    QMenuBar bar;
    bar.setFont(AppFont());
    bar.addMenu(QStringLiteral("File"));
    return bar.sizeHint().height();
}

QRect StartFrame(const QRect& work, const QSize& minimumOuter, const QSize& designSize,
                 const StoredFrame& stored, const QMargins& frame) {
    QSize outer = (designSize + Extra(frame)).expandedTo(minimumOuter);
    QPoint topLeft = work.isEmpty() ? QPoint(0, 0) : CentredIn(work, outer);
    if (stored.left != -1) topLeft.setX(stored.left);
    if (stored.top != -1) topLeft.setY(stored.top);
    if (stored.width != -1) outer.setWidth(std::max(stored.width, minimumOuter.width()));
    if (stored.height != -1) outer.setHeight(std::max(stored.height, minimumOuter.height()));
    return {topLeft, outer};
}

QRect StartFrameOnScreen(const QSize& minimumOuter, const QSize& designSize, const StoredFrame& stored,
                         const QMargins& frame) {
    const QRect wanted = StartFrame(WorkArea(), minimumOuter, designSize, stored, frame);
    return FittedInto(wanted, WorkAreaAt(wanted));
}

// ---- CentreTarget

CentreTarget::CentreTarget(const QRect& frame) : frameFor_([frame](const QMargins&) { return frame; }) {}

CentreTarget::CentreTarget(std::function<QRect(const QMargins& frame)> frameFor)
    : frameFor_(std::move(frameFor)) {}

CentreTarget::CentreTarget() : frameFor_([](const QMargins&) { return WorkArea(); }) {}

QRect CentreTarget::For(const QMargins& frame) const {
    return frameFor_(frame);
}

// ---- FramePlacer

FramePlacer::FramePlacer(QWidget& window, Layout layout)
    : QObject(&window), window_(window), layout_(std::move(layout)) {
    window_.installEventFilter(this);
    poll_.setInterval(kPollMs);
    connect(&poll_, &QTimer::timeout, this, &FramePlacer::CheckFrame);
}

FramePlacer::Layout FramePlacer::Centred(const QWidget& window, const CentreTarget& target) {
    return [&window, target](const QMargins& frame) {
        return CentredOver(target.For(frame), window.size() + Extra(frame));
    };
}

QMargins FramePlacer::Frame() const {
    const QMargins real = RealFrame(window_);
    return real.isNull() ? g_frameEstimate : real;
}

bool FramePlacer::Placed() const {
    if (settled_) return true;
    const QMargins real = RealFrame(window_);
    return !real.isNull() && real == used_ && OuterRect(&window_) == asked_;
}

void FramePlacer::Place() {
    Apply(Frame());
}

void FramePlacer::Settle() {
    settled_ = true;
    poll_.stop();
}

QRect FramePlacer::Target(const QMargins& frame) const {
    const QRect wanted = layout_(frame);
    return FittedInto(wanted, WorkAreaAt(wanted));
}

void FramePlacer::Apply(const QMargins& frame) {
    used_ = frame;
    const QRect outer = Target(frame);
    asked_ = outer;
    const QSize own = (outer.size() - Extra(frame)).expandedTo(QSize(1, 1));
    if (window_.size() != own) window_.resize(own);
    // After the resize, which asks for a position of its own.
    MoveFrame(window_, outer.topLeft());
}

void FramePlacer::CheckFrame() {
    if (settled_) return;
    // Full screen, maximised or minimised: the window manager decides.
    if (window_.windowState() != Qt::WindowNoState) {
        Settle();
        return;
    }
    const QMargins frame = RealFrame(window_);
    if (!frame.isNull() && !sinceFrame_.isValid()) sinceFrame_.start();
    const bool done = sinceFrame_.isValid()
                          ? sinceFrame_.elapsed() > kSettleMs
                          : sinceShow_.isValid() &&
                                sinceShow_.elapsed() > (g_framesReported ? kFrameWaitMs : kNoFramesWaitMs);
    if (done) {
        Settle();
        return;
    }
    if (frame.isNull() || frame == used_) return;
    g_frameEstimate = frame;
    g_framesReported = true;
    Apply(frame);
}

void FramePlacer::FollowSize() {
    if (settled_) return;
    const QRect outer = Target(used_);
    if (outer.size() - Extra(used_) != window_.size()) return;
    asked_ = outer;
    if (OuterRect(&window_).topLeft() != outer.topLeft()) MoveFrame(window_, outer.topLeft());
}

bool FramePlacer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &window_ && !settled_) {
        switch (event->type()) {
            case QEvent::Show:
                sinceShow_.start();
                sinceFrame_.invalidate();
                poll_.start();
                // Some platforms know the frame before the window is mapped.
                CheckFrame();
                break;
            case QEvent::Resize:
                if (window_.isVisible()) {
                    CheckFrame();
                    FollowSize();
                }
                break;
            case QEvent::Hide:
                // Nothing to wait for until it is shown again.
                poll_.stop();
                break;
            case QEvent::Move:
            case QEvent::WindowStateChange:
                if (window_.isVisible()) CheckFrame();
                break;
            default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- OuterGeometry

OuterGeometry::OuterGeometry(QWidget& window, const QSize& minimumOuter, const QSize& designSize)
    : window_(window),
      minimumOuter_(minimumOuter),
      designSize_(designSize),
      placer_(window, [this](const QMargins& frame) { return Layout(frame); }) {
    window_.setMinimumSize(minimumOuter_);
}

void OuterGeometry::Start(const StoredFrame& stored) {
    stored_ = stored;
    placer_.Place();
}

QRect OuterGeometry::Layout(const QMargins& frame) {
    const QRect outer = StartFrameOnScreen(minimumOuter_, designSize_, stored_, frame);
    // A screen smaller than the minimum (a small one at scale 2) lowers it.
    const QSize minimum = minimumOuter_.boundedTo(WorkAreaAt(outer).size());
    window_.setMinimumSize((minimum - Extra(frame)).expandedTo(QSize(0, 0)));
    return outer;
}

}  // namespace qm::app
