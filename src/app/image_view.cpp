#include "image_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace qm::app {

ImageView::ImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void ImageView::SetPicture(const QImage& picture) {
    picture_ = picture;
    fitted_ = QPixmap();
    update();
}

void ImageView::SetMessage(const QString& message) {
    message_ = message;
    update();
}

QRect ImageView::PictureRect() const {
    if (picture_.isNull()) return {};
    const QSize shown = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return {QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

void ImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    if (picture_.isNull()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignCenter | Qt::TextWordWrap, message_);
        return;
    }
    const QRect target = PictureRect();
    if (target.isEmpty()) return;
    // Resampled once per size, not at every repaint.
    const QSize pixels = target.size() * devicePixelRatioF();
    if (fitted_.size() != pixels) {
        fitted_ =
            QPixmap::fromImage(picture_.size() == pixels ? picture_
                                                         : picture_.scaled(pixels, Qt::IgnoreAspectRatio,
                                                                           Qt::SmoothTransformation));
        fitted_.setDevicePixelRatio(devicePixelRatioF());
    }
    painter.drawPixmap(target.topLeft(), fitted_);
}

void ImageView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressed_ = true;
}

void ImageView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    if (rect().contains(event->position().toPoint())) emit Clicked();
}

void ImageView::wheelEvent(QWheelEvent* event) {
    // Neither zoom nor scroll, and not handed on to the window either.
    event->accept();
}

}  // namespace qm::app
