#include "window_geometry.h"

#include "window_look.h"

#include <QGuiApplication>
#include <QMenuBar>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace qm::app {

QRect WorkArea() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->availableGeometry() : QRect();
}

QPoint CentredIn(const QRect& work, const QSize& outer) {
    const int left = work.width() < outer.width() ? 0 : work.x() + (work.width() - outer.width()) / 2;
    const int top = work.height() < outer.height() ? 0 : work.y() + (work.height() - outer.height()) / 2;
    return {left, top};
}

void CentreOver(QWidget* window, const QRect& frame) {
    const QSize size = window->frameGeometry().size();
    window->move(frame.x() + (frame.width() - size.width()) / 2,
                 frame.y() + (frame.height() - size.height()) / 2);
}

int MenuBarHeight() {
    QMenuBar bar;
    bar.setFont(AppFont());
    bar.addMenu(QStringLiteral("File"));
    return bar.sizeHint().height();
}

QRect StartFrame(const QRect& work, const QSize& minimumOuter, const QSize& designSize,
                 const StoredFrame& stored) {
    QSize outer = designSize.expandedTo(minimumOuter);
    QPoint topLeft = work.isEmpty() ? QPoint(0, 0) : CentredIn(work, outer);
    if (stored.left != -1) topLeft.setX(stored.left);
    if (stored.top != -1) topLeft.setY(stored.top);
    if (stored.width != -1) outer.setWidth(std::max(stored.width, minimumOuter.width()));
    if (stored.height != -1) outer.setHeight(std::max(stored.height, minimumOuter.height()));
    return {topLeft, outer};
}

OuterGeometry::OuterGeometry(QWidget& window, const QSize& minimumOuter, const QSize& designSize)
    : window_(window), minimumOuter_(minimumOuter), designSize_(designSize) {
    window_.setMinimumSize(minimumOuter_);
}

void OuterGeometry::Start(const StoredFrame& stored) {
    stored_ = stored;
    startFitted_ = false;
    const QRect frame = StartFrame(WorkArea(), minimumOuter_, designSize_, stored);
    window_.move(frame.topLeft());
    window_.resize(frame.size() - frameMargins_);
}

void OuterGeometry::FitToFrame() {
    if (!window_.isVisible()) return;
    const QSize margins = window_.frameGeometry().size() - window_.size();
    if (margins == frameMargins_ || margins.width() < 0 || margins.height() < 0) return;
    frameMargins_ = margins;
    window_.setMinimumSize((minimumOuter_ - margins).expandedTo(QSize(0, 0)));
    if (startFitted_) return;
    startFitted_ = true;
    const int width = stored_.width != -1 ? stored_.width - margins.width() : designSize_.width();
    const int height = stored_.height != -1 ? stored_.height - margins.height() : designSize_.height();
    window_.resize(width, height);
    // Centred again where no stored edge applies, now that the outer size is known.
    const bool storedLeft = stored_.left != -1;
    const bool storedTop = stored_.top != -1;
    if (storedLeft && storedTop) return;
    const QRect work = WorkArea();
    if (work.isEmpty()) return;
    const QPoint centred = CentredIn(work, window_.frameGeometry().size());
    window_.move(storedLeft ? window_.frameGeometry().x() : centred.x(),
                 storedTop ? window_.frameGeometry().y() : centred.y());
}

}  // namespace qm::app
