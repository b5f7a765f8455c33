#include "imgviewer.h"

#include "image_view.h"
#include "window_look.h"

#include "imaging/picture.h"

#include <QGuiApplication>
#include <QScreen>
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

const QString Timgviewerfrm::kNotAPicture = QStringLiteral("This picture cannot be shown.");

Timgviewerfrm::Timgviewerfrm(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    FormCreate();
}

void Timgviewerfrm::FormCreate() {
    setObjectName(QStringLiteral("imgviewerfrm"));
    setWindowTitle(QStringLiteral("Image Viewer"));
    setFont(AppFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The view's wheel does nothing: neither zoom nor scroll.
    ie = new ImageView(this);
    ie->setObjectName(QStringLiteral("ie"));
    layout->addWidget(ie);
    connect(ie, &ImageView::Clicked, this, &Timgviewerfrm::ieClick);
    resize(kDesignClientSize);
}

void Timgviewerfrm::Forminit(const qm::imaging::DecodedPicture& picture) {
    const QImage image = ToImage(picture);
    if (image.isNull()) {
        ie->SetMessage(kNotAPicture);
        clientSize_ = kDesignClientSize;
    } else {
        ie->SetPicture(image);
        clientSize_ = QSize(static_cast<int>(picture.width), static_cast<int>(picture.height));
    }
    Place(FrameOf(parentWidget() != nullptr ? parentWidget()->window() : nullptr));
}

void Timgviewerfrm::Place(const QSize& frame) {
    frame_ = frame;
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect work = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    QSize outer = clientSize_ + frame;
    if (work.width() < outer.width()) outer.setWidth(work.width());
    if (work.height() < outer.height()) outer.setHeight(work.height());
    const int left = work.width() < outer.width() ? 0 : work.x() + (work.width() - outer.width()) / 2;
    const int top = work.height() < outer.height() ? 0 : work.y() + (work.height() - outer.height()) / 2;
    resize(outer - frame);
    move(left, top);
}

void Timgviewerfrm::ieClick() {
    close();
}

// The real frame is known only once the window manager has framed the
// window; if it differs from the one assumed, the window is placed again.
void Timgviewerfrm::FitToFrame() {
    if (fitted_ || !isVisible() || clientSize_.isEmpty()) return;
    const QSize frame = frameGeometry().size() - size();
    if (frame.width() < 0 || frame.height() < 0 || frame == frame_) return;
    fitted_ = true;
    Place(frame);
}

void Timgviewerfrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FitToFrame();
}

void Timgviewerfrm::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    FitToFrame();
}

void Timgviewerfrm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    FitToFrame();
}

}  // namespace qm::app
