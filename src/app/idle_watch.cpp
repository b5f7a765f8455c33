/*
 * Reports inactivity with one single-shot timer and an event filter installed on the application,
 * which sees the events of every object. While watching, each spontaneous input event restarts the
 * timer, and its timeout emits Idle. Once Idle has fired the timer is inactive, so input no longer
 * restarts it until Start or SetInterval is called again.
 */
#include "idle_watch.h"

#include <QCoreApplication>
#include <QEvent>

#include <algorithm>
#include <climits>

namespace qm::app {

IdleWatch::IdleWatch(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    // A day of minutes is far below the timer's limit; coarse is fine here.
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &IdleWatch::Idle);
    // Requires the application object to exist before an IdleWatch is constructed.
    QCoreApplication::instance()->installEventFilter(this);
}

IdleWatch::~IdleWatch() {
    // The application may already be gone when this object is destroyed, so the filter is only
    // removed while it still exists.
    if (QCoreApplication::instance() != nullptr) QCoreApplication::instance()->removeEventFilter(this);
}

void IdleWatch::SetInterval(std::chrono::milliseconds interval) {
    // QTimer takes an int number of milliseconds, so the interval is clamped: negative values
    // become 0 (never fires), and 30 days, about 2.59e9 ms, becomes INT_MAX, about 24.8 days.
    interval_ = std::clamp(interval, std::chrono::milliseconds(0), std::chrono::milliseconds(INT_MAX));
    Restart();
}

void IdleWatch::Start() {
    watching_ = true;
    Restart();
}

void IdleWatch::Stop() {
    watching_ = false;
    timer_.stop();
}

std::chrono::milliseconds IdleWatch::Remaining() const {
    // The timer is inactive when stopped, when the interval is zero, and after Idle has fired.
    return timer_.isActive() ? timer_.remainingTimeAsDuration() : std::chrono::milliseconds(-1);
}

void IdleWatch::Restart() {
    if (watching_ && interval_.count() > 0) {
        timer_.start(static_cast<int>(interval_.count()));
    } else {
        timer_.stop();
    }
}

bool IdleWatch::IsInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        // Only events from the window system count; events posted or synthesised inside the
        // program do not restart the timer.
        case QEvent::InputMethod: return event->spontaneous();
        default: return false;
    }
}

bool IdleWatch::eventFilter(QObject* watched, QEvent* event) {
    // The isActive test means input after Idle has fired does not rearm the timer. The base class
    // is still called, so the event continues to its target.
    if (watching_ && timer_.isActive() && IsInput(event)) Restart();
    return QObject::eventFilter(watched, event);
}

}  // namespace qm::app
