#include "image_viewer.h"

#include "image_view.h"
#include "window_geometry.h"
#include "window_look.h"

#include "imaging/picture.h"

#include <QVBoxLayout>

namespace qm::app {
namespace {

// The client area the viewer was designed at.
constexpr QSize kDesignClientSize(469, 407);

QImage ToImage(const qm::imaging::DecodedPicture& picture) {
    if (!picture.ok()) return {};
    const QImage view(picture.pixels.data(), static_cast<int>(picture.pixelWidth),
                      static_cast<int>(picture.pixelHeight), static_cast<qsizetype>(picture.pixelWidth) * 4,
                      QImage::Format_RGBA8888);
    return view.copy();  // owns its pixels once picture is gone
}

// The frame a window manager puts round a window, as seen on the main window.
QSize FrameOf(const QWidget* window) {
    if (window == nullptr || !window->isVisible()) return {0, 0};
    return (window->frameGeometry().size() - window->size()).expandedTo(QSize(0, 0));
}

}  // namespace

const QString ImageViewer::kNotAPicture = QStringLiteral("This picture cannot be shown.");

ImageViewer::ImageViewer(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("imageViewer"));
    setWindowTitle(QStringLiteral("Image Viewer"));
    setFont(AppFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view's wheel does nothing: neither zoom nor scroll.
    view_ = new ImageView(this);
    layout->addWidget(view_);
    connect(view_, &ImageView::Clicked, this, &QDialog::close);
    resize(kDesignClientSize);
}

void ImageViewer::SetPicture(const qm::imaging::DecodedPicture& picture) {
    const QImage image = ToImage(picture);
    if (image.isNull()) {
        view_->SetMessage(kNotAPicture);
        clientSize_ = kDesignClientSize;
    } else {
        view_->SetPicture(image);
        clientSize_ = QSize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    }
    Place(FrameOf(parentWidget() != nullptr ? parentWidget()->window() : nullptr));
}

void ImageViewer::Place(const QSize& frame) {
    frame_ = frame;
    QRect work = WorkArea();
    if (work.isEmpty()) work = QRect(0, 0, 800, 600);
    // The picture's size, cut to the work area, then centred in it.
    const QSize outer = (clientSize_ + frame).boundedTo(work.size());
    resize(outer - frame);
    move(CentredIn(work, outer));
}

// The real frame is known only once the window manager has framed the
// window; if it differs from the one assumed, the window is placed again.
void ImageViewer::FitToFrame() {
    if (fitted_ || !isVisible() || clientSize_.isEmpty()) return;
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() < 0 || frame.height() < 0 || frame == frame_) return;
    fitted_ = true;
    Place(frame);
}

void ImageViewer::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitToFrame();
}

void ImageViewer::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    FitToFrame();
}

void ImageViewer::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitToFrame();
}

}  // namespace qm::app
