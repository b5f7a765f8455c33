/*
 * Displays one picture at the automatic fit or at a fixed zoom of its own size, with a pan offset
 * that is clamped after every change. PictureRect derives the drawn rectangle from the zoom, the
 * pan, the view's size and the picture's own size. paintEvent draws the picture there, reusing a
 * resampled copy kept in fitted_ when fitting. The mouse handlers separate clicks from drags and
 * move the pan, and the wheel handler gathers deltas into whole notches before reporting them.
 */
#include "image_view.h"

#include "viewer_pictures.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace qm::app {
namespace {

// A press that moves this far is a drag of the picture, not a click.
constexpr int kDragDistance = 4;

}  // namespace

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

ImageView::~ImageView() {
    DropFitted();
}

void ImageView::DropFitted() {
    WipeImage(fitted_);
}

void ImageView::SetPicture(const QImage& picture, const QSize& ownSize) {
    picture_ = picture;
    // A picture decoded smaller than its source keeps its true size here. For example, a 4000x3000
    // photo decoded at 1000x750 passes 4000x3000, and zoom 1 then shows it 4000x3000 view pixels
    // large.
    ownSize_ = ownSize.isEmpty() ? picture.size() : ownSize;
    // The pan is clamped again because the limits depend on the picture's size.
    pan_ = ClampedPan(pan_);
    // The cached copy belongs to the old picture, so it is dropped.
    DropFitted();
    update();
}

void ImageView::SetMessage(const QString& message) {
    message_ = message;
    update();
}

void ImageView::SetNote(const QString& note) {
    note_ = note;
    update();
}

void ImageView::SetBackground(const QColor& colour) {
    background_ = colour;
    update();
}

void ImageView::ZoomAt(double zoom, const QPointF& pos) {
    if (picture_.isNull()) return;
    const QPointF centre(width() / 2.0, height() / 2.0);
    // The point under pos, in the picture's own pixels from its centre.
    const QPointF under = (pos - centre - pan_) / ShownScale();
    SetZoom(zoom);
    // Fitting has no pan, so the point under pos cannot be held.
    if (zoom_ == 0) return;
    pan_ = ClampedPan(pos - centre - under * zoom_);
    update();
}

void ImageView::SetZoom(double zoom) {
    // Positive zooms are kept within 0.02 to 32; zero or a negative value selects the automatic
    // fit and clears the pan.
    zoom_ = zoom > 0 ? std::clamp(zoom, 0.02, 32.0) : 0;
    if (zoom_ == 0) pan_ = {};
    pan_ = ClampedPan(pan_);
    update();
}

double ImageView::ShownScale() const {
    if (picture_.isNull() || ownSize_.isEmpty()) return 1;
    if (zoom_ > 0) return zoom_;
    // A picture with an own size of 4000x3000 in an 800x800 view fits at 800x600, giving a scale
    // of 0.2.
    const QSize shown = ownSize_.scaled(size(), Qt::KeepAspectRatio);
    return double(shown.width()) / ownSize_.width();
}

QPointF ImageView::ClampedPan(const QPointF& pan) const {
    if (picture_.isNull() || zoom_ == 0) return {};
    // The picture's edge never comes inside the view's along an axis where
    // it is larger than the view.
    const double spareX = std::max(0.0, (ownSize_.width() * zoom_ - width()) / 2);
    const double spareY = std::max(0.0, (ownSize_.height() * zoom_ - height()) / 2);
    return {std::clamp(pan.x(), -spareX, spareX), std::clamp(pan.y(), -spareY, spareY)};
}

QRect ImageView::PictureRect() const {
    if (picture_.isNull()) return {};
    if (zoom_ == 0) {
        const QSize shown = ownSize_.scaled(size(), Qt::KeepAspectRatio);
        return {QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
    }
    // Rounded, and never less than one pixel per side, even at the smallest zoom.
    const QSize shown(std::max(1, int(std::lround(ownSize_.width() * zoom_))),
                      std::max(1, int(std::lround(ownSize_.height() * zoom_))));
    const QPointF centre = QPointF(width() / 2.0, height() / 2.0) + pan_;
    return {QPoint(int(std::lround(centre.x() - shown.width() / 2.0)),
                   int(std::lround(centre.y() - shown.height() / 2.0))),
            shown};
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // Dark backgrounds get light text.
    const QColor text =
        background_.lightness() < 128 ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    if (picture_.isNull()) {
        painter.setPen(text);
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }
    const QRect target = PictureRect();
    if (target.isEmpty()) return;
    // Measured in device pixels, so the cached copy is sharp on high-density screens; its device
    // pixel ratio is set so that drawing it at topLeft covers exactly the target.
    const QSize pixels = target.size() * devicePixelRatioF();
    if (zoom_ == 0) {
        // Resampled once per size, not at every repaint.
        if (picture_.size() == pixels) {
            painter.drawImage(target, picture_);
        } else {
            if (fitted_.size() != pixels) {
                DropFitted();
                fitted_ = picture_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
                fitted_.setDevicePixelRatio(devicePixelRatioF());
            }
            painter.drawImage(target.topLeft(), fitted_);
        }
    } else {
        // Zoomed: only the part in view is resampled.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, ShownScale() < 2);
        painter.drawImage(target, picture_);
    }
    if (!note_.isEmpty()) {
        const QFontMetrics metrics(font());
        const QRect band(0, height() - metrics.height() - 8, width(), metrics.height() + 8);
        painter.fillRect(band, QColor(0, 0, 0, 160));
        painter.setPen(Qt::white);
        painter.drawText(band, Qt::AlignCenter, metrics.elidedText(note_, Qt::ElideRight, width() - 8));
    }
    // Reached only when a picture was drawn, not when a message was shown or the target was empty.
    emit PicturePainted();
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragged_ = false;
    pressPos_ = event->position().toPoint();
    // Drags are measured from the press, using the pan the picture had at that moment.
    panAtPress_ = pan_;
}

bool ImageView::PanBy(const QPointF& step) {
    if (zoom_ == 0) return false;
    const QPointF panned = ClampedPan(pan_ + step);
    if (panned == pan_) return false;
    pan_ = panned;
    update();
    return true;
}

void ImageView::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_) return;
    const QPoint moved = event->position().toPoint() - pressPos_;
    // Movements under 4 in Manhattan distance are ignored until a drag begins, and a drag then
    // lasts until the next press. When fitting, a drag does not move the picture but still
    // prevents the click.
    if (!dragged_ && moved.manhattanLength() < kDragDistance) return;
    dragged_ = true;
    if (zoom_ > 0) {
        pan_ = ClampedPan(panAtPress_ + moved);
        update();
    }
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    // A click needs the release inside the view, so pressing and then moving out to release
    // reports nothing.
    if (!dragged_ && rect().contains(event->position().toPoint())) emit Clicked();
}

void ImageView::wheelEvent(QWheelEvent* event) {
    // Whole notches only: a touchpad's small steps add up to one.
    constexpr int kNotch = 120;
    wheelRemainder_ += event->angleDelta().y();
    // Integer division truncates toward zero, so the remainder keeps its sign. Three touchpad
    // deltas of 40 make one step, with nothing left over.
    const int steps = wheelRemainder_ / kNotch;
    wheelRemainder_ -= steps * kNotch;
    // Accepted even without a whole notch, so the wheel never reaches the parent widget.
    event->accept();
    if (steps != 0) emit WheelTurned(steps, event->modifiers(), event->position());
}

}  // namespace qm::app
