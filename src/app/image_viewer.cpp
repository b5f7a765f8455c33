/*
 * Shows one decoded picture, or browses a set owned as ViewerPictures, in a window sized to the
 * picture. Go records index_, asks the set for that picture and shows it at once if it is ready;
 * otherwise Arrived shows it when the set signals. Show stores the picture's size in clientSize_,
 * which Layout reads when the FramePlacer asks where the window goes. Zoom and full-screen changes
 * go through WantPixelsForZoom, which asks the set again when the shown pixels are too few. Keys,
 * the wheel and the slideshow timer all end in Go, ZoomBy, FitToPicture or ToggleFullScreen.
 */
#include "image_viewer.h"

#include "image_view.h"
#include "viewer_pictures.h"
#include "window_geometry.h"
#include "window_look.h"

#include "imaging/picture.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qm::app {
namespace {

// The client area the viewer was designed at.
constexpr QSize kDesignClientSize(469, 407);
// Zoomed in, a picture is decoded at most this large.
constexpr int kMaxZoomPixels = 8192;

// Total frame thickness on each axis: margins of 8, 30, 8, 8 (left, top, right, bottom) give
// 16x38.
QSize Extra(const QMargins& frame) {
    return {frame.left() + frame.right(), frame.top() + frame.bottom()};
}

}  // namespace

QString ImageViewer::NotAPictureText() {
    return tr("This picture cannot be shown.");
}

QString ImageViewer::PartlyShownText() {
    return tr("This picture is damaged or incomplete: only part of it can be shown.");
}

QString ImageViewer::TitleText() {
    return tr("Image Viewer");
}

namespace {

// Full screen, the picture lies on near-black, as in a dark room.
const QColor kFullScreenBackground(24, 24, 24);

}  // namespace

// Available size of the primary screen minus the estimated frame, at least 1x1, in device pixels.
// For example, 1920x1040 with a 16x38 frame and ratio 2 gives 3808x2004. Without a primary screen
// the result is an empty size.
QSize ViewerDecodeBound() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) return {};
    const QMargins frame = FrameEstimate();
    return (screen->availableGeometry().size() - Extra(frame)).expandedTo(QSize(1, 1)) *
           screen->devicePixelRatio();
}

ImageViewer::ImageViewer(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("imageViewer"));
    setWindowTitle(TitleText());
    setFont(AppFont());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    view_ = new ImageView(this);
    layout->addWidget(view_);
    // A click anywhere on the picture closes the viewer.
    connect(view_, &ImageView::Clicked, this, &QDialog::close);
    connect(view_, &ImageView::WheelTurned, this, &ImageViewer::WheelTurned);
    slideshow_ = new QTimer(this);
    slideshow_->setInterval(kSlideMs);
    connect(slideshow_, &QTimer::timeout, this, [this] {
        // Round again after the last.
        if (pictures_ != nullptr && pictures_->Count() > 0) Go((index_ + 1) % pictures_->Count());
    });
    // Once a picture is on the screen, its neighbours are prepared.
    connect(view_, &ImageView::PicturePainted, this, [this] {
        if (pictures_ != nullptr) pictures_->PrepareNeighbours();
    });
    // Layout reads clientSize_, so it holds the design size before the placer that is handed
    // Layout exists.
    clientSize_ = kDesignClientSize;
    resize(kDesignClientSize);
    // The placer gets the dialog and Layout; every later Place and Settle goes through it.
    placer_ = new FramePlacer(*this, [this](const QMargins& frame) { return Layout(frame); });
}

ImageViewer::~ImageViewer() = default;

// Falls back to 800x600 when no work area is known. For example, a 1000x800 picture with a 16x38
// frame wants 1016x838; in a 1280x720 work area this is cut to 1016x720.
QRect ImageViewer::Layout(const QMargins& frame) const {
    QRect work = WorkArea();
    if (work.isEmpty()) work = QRect(0, 0, 800, 600);
    // The picture's size with the frame, cut to the work area, centred in it.
    const QSize outer = (clientSize_ + Extra(frame)).boundedTo(work.size());
    return {CentredIn(work, outer), outer};
}

// The image size is set only when the image is not null; a null image leaves it empty, and Show
// then puts up the message instead.
void ImageViewer::SetPicture(const qm::imaging::DecodedPicture& picture) {
    ViewerPicture shown;
    shown.image = WipedOnRelease(picture);
    shown.partial = picture.partial;
    if (!shown.image.isNull()) shown.size = QSize(int(picture.width), int(picture.height));
    Show(shown);
}

// Takes ownership and replaces any earlier set. The Arrived connection is made before Go, so an
// Arrived emitted during Go's request is received.
void ImageViewer::Browse(std::unique_ptr<ViewerPictures> pictures, int index) {
    pictures_ = std::move(pictures);
    connect(pictures_.get(), &ViewerPictures::Arrived, this, &ImageViewer::Arrived);
    Go(index);
}

void ImageViewer::Show(const ViewerPicture& picture) {
    // Zoom 0 is the fit; every new picture starts fitted.
    view_->SetZoom(0);
    if (picture.image.isNull()) {
        view_->SetPicture(QImage());
        view_->SetMessage(picture.error.isEmpty() ? NotAPictureText() : picture.error);
        view_->SetNote(QString());
        // With no picture, the window falls back to the design size, so the message has room.
        clientSize_ = kDesignClientSize;
    } else {
        view_->SetMessage(QString());
        view_->SetPicture(picture.image, picture.size);
        view_->SetNote(picture.partial ? PartlyShownText() : QString());
        clientSize_ = picture.size;
    }
    UpdateTitle();
    // Full screen, the window stays as it is.
    if (!isFullScreen()) placer_->Place();
}

// Clamping keeps navigation at the ends: Left on the first picture asks for index -1, which
// becomes 0. Outside full screen the request carries an empty bound; in full screen it carries the
// screen's bound.
void ImageViewer::Go(int index) {
    if (pictures_ == nullptr || pictures_->Count() == 0) return;
    index = std::clamp(index, 0, pictures_->Count() - 1);
    index_ = index;
    UpdateTitle();
    pictures_->Want(index, isFullScreen() ? DecodeBound() : QSize());
    if (const ViewerPicture* ready = pictures_->Ready(index)) {
        unsetCursor();
        Show(*ready);
        WantPixelsForZoom();
    } else {
        // The picture on show stays until the next one is there.
        setCursor(Qt::BusyCursor);
    }
}

// Signals for pictures other than the one on show are ignored.
void ImageViewer::Arrived(int index) {
    if (index != index_) return;
    const ViewerPicture* ready = pictures_->Ready(index);
    if (ready == nullptr) return;
    unsetCursor();
    // More pixels of the picture on show: the zoom and the window stay.
    if (!ready->image.isNull() && view_->OwnSize() == ready->size && !view_->Picture().isNull()) {
        const double zoom = view_->Zoom();
        view_->SetPicture(ready->image, ready->size);
        view_->SetZoom(zoom);
        return;
    }
    Show(*ready);
}

// In full screen, the bound is the whole screen the window is on, times its pixel ratio. Otherwise
// it is the primary screen's work-area bound.
QSize ImageViewer::DecodeBound() const {
    if (!isFullScreen()) return ViewerDecodeBound();
    const QScreen* screen = this->screen();
    return screen != nullptr ? screen->geometry().size() * screen->devicePixelRatio() : QSize();
}

// Past 100% no more pixels than the picture's own are needed, hence the min with 1. For example,
// own size 4000x3000 shown at 0.5 on a ratio-2 screen wants 4000x3000. If only 1904x1428 are held,
// the set is asked again, never for less than DecodeBound. Each side is capped at kMaxZoomPixels.
void ImageViewer::WantPixelsForZoom() {
    if (pictures_ == nullptr || view_->Picture().isNull()) return;
    const QSize own = view_->OwnSize();
    const double scale = std::min(1.0, view_->ShownScale()) * devicePixelRatioF();
    QSize wanted(int(std::ceil(own.width() * scale)), int(std::ceil(own.height() * scale)));
    wanted = wanted.boundedTo(QSize(kMaxZoomPixels, kMaxZoomPixels));
    const QSize have = view_->Picture().size();
    if (wanted.width() <= have.width() && wanted.height() <= have.height()) return;
    pictures_->Want(index_, wanted.expandedTo(DecodeBound()));
}

void ImageViewer::ZoomBy(double factor) {
    if (view_->Picture().isNull()) return;
    // The step is taken from the scale on screen, so from a fit of 0.4, + gives 0.5.
    view_->SetZoom(view_->ShownScale() * factor);
    WantPixelsForZoom();
    UpdateTitle();
}

void ImageViewer::FitToPicture() {
    view_->SetZoom(0);
    if (!isFullScreen()) placer_->Place();
    UpdateTitle();
}

// With Ctrl the wheel zooms about the pointer: two steps multiply the scale by 1.25 squared,
// 1.5625.
void ImageViewer::WheelTurned(int steps, Qt::KeyboardModifiers modifiers, const QPointF& pos) {
    if (modifiers & Qt::ControlModifier) {
        if (view_->Picture().isNull()) return;
        view_->ZoomAt(view_->ShownScale() * std::pow(kZoomStep, steps), pos);
        WantPixelsForZoom();
        UpdateTitle();
        return;
    }
    // Turned towards the user: the next picture, as a page scrolls on.
    Go(index_ - steps);
}

void ImageViewer::UpdateTitle() {
    QString title = TitleText();
    if (pictures_ != nullptr && pictures_->Count() > 0) {
        title +=
            tr(" \u2014 %1 (%2 of %3)").arg(pictures_->Name(index_)).arg(index_ + 1).arg(pictures_->Count());
    }
    // The percentage appears only off the fit: a scale of 0.6667 shows as 67%.
    if (view_->Zoom() > 0 && !view_->Picture().isNull())
        title += QStringLiteral(" \u2014 %1%").arg(std::lround(view_->ShownScale() * 100));
    setWindowTitle(title);
    // A screen reader names the picture area by the picture and its place,
    // and hears each change of it.
    if (pictures_ != nullptr && pictures_->Count() > 0) {
        view_->setAccessibleName(
            tr("%1, %2 of %3").arg(pictures_->Name(index_)).arg(index_ + 1).arg(pictures_->Count()));
    }
}

// Removes the picture from the set first. If pictures remain, the same index now names the next
// one. For example, removing index 4 of 5 leaves 4 pictures, and Go(3) shows the new last one.
void ImageViewer::Removed(int index) {
    if (pictures_ == nullptr) return;
    pictures_->Remove(index);
    if (pictures_->Count() == 0) {
        close();
        return;
    }
    // The next one takes its place; after the last, the one before.
    Go(std::min(index, pictures_->Count() - 1));
}

bool ImageViewer::SlideshowRunning() const {
    return slideshow_->isActive();
}

void ImageViewer::SetSlideInterval(int milliseconds) {
    slideshow_->setInterval(milliseconds);
}

void ImageViewer::StartSlideshow() {
    // A slideshow needs at least two pictures.
    if (pictures_ == nullptr || pictures_->Count() < 2) return;
    if (!isFullScreen()) {
        // Set only when this call made the window full screen, so StopSlideshow leaves full screen
        // only in that case.
        slideshowFullScreen_ = true;
        ToggleFullScreen();
    }
    slideshow_->start();
}

void ImageViewer::StopSlideshow() {
    slideshow_->stop();
    // Full screen is left only if the slideshow entered it and the window is still full screen.
    if (slideshowFullScreen_ && isFullScreen()) ToggleFullScreen();
    slideshowFullScreen_ = false;
}

void ImageViewer::changeEvent(QEvent* event) {
    // The base handler runs first; after it, any window-state change recolours the background.
    QDialog::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        view_->SetBackground(isFullScreen() ? kFullScreenBackground : QColor(Qt::white));
}

void ImageViewer::ToggleFullScreen() {
    if (isFullScreen()) {
        showNormal();
        // Back to the picture's own window once the window manager has it normal again.
        QTimer::singleShot(0, this, [this] { placer_->Place(); });
    } else {
        // Settle runs while the window is still normal; the full-screen request comes after it.
        placer_->Settle();
        showFullScreen();
        WantPixelsForZoom();
        // After showFullScreen, DecodeBound reads the full screen's size, and the picture is asked
        // for at that bound.
        if (pictures_ != nullptr) pictures_->Want(index_, DecodeBound());
    }
}

void ImageViewer::keyPressEvent(QKeyEvent* event) {
    // In a zoomed picture the arrows move it; at its edge Left and Right go
    // on to the previous and next picture, as Page Up and Page Down do.
    const qreal step = std::max(16, std::min(view_->width(), view_->height()) / 8);
    const auto pan = [&](qreal x, qreal y) { return view_->PanBy(QPointF(x, y)); };
    switch (event->key()) {
        case Qt::Key_Right:
            // PanBy returning false at the edge turns Right into the next picture.
            if (!pan(-step, 0)) Go(index_ + 1);
            break;
        case Qt::Key_Left:
            if (!pan(step, 0)) Go(index_ - 1);
            break;
        case Qt::Key_Up: pan(0, step); break;
        case Qt::Key_Down: pan(0, -step); break;
        case Qt::Key_Space:
        case Qt::Key_PageDown: Go(index_ + 1); break;
        case Qt::Key_Backspace:
        case Qt::Key_PageUp: Go(index_ - 1); break;
        case Qt::Key_Home: Go(0); break;
        case Qt::Key_End:
            if (pictures_ != nullptr) Go(pictures_->Count() - 1);
            break;
        case Qt::Key_Plus:
        case Qt::Key_Equal: ZoomBy(kZoomStep); break;
        case Qt::Key_Minus: ZoomBy(1 / kZoomStep); break;
        case Qt::Key_0: FitToPicture(); break;
        case Qt::Key_F11: ToggleFullScreen(); break;
        case Qt::Key_F5: StartSlideshow(); break;
        case Qt::Key_Escape:
            if (SlideshowRunning()) {
                StopSlideshow();
            } else if (isFullScreen()) {
                ToggleFullScreen();
            } else {
                close();
            }
            break;
        case Qt::Key_Delete:
            // Only asks: removal happens when the receiver calls Removed.
            if (pictures_ != nullptr && pictures_->Count() > 0) emit DeleteRequested(index_);
            break;
        case Qt::Key_L:
            // L without Ctrl is left to the dialog's default handling.
            if (!(event->modifiers() & Qt::ControlModifier)) {
                QDialog::keyPressEvent(event);
                return;
            }
            // Set before close, so whoever reads LockWanted after the close sees it.
            lockWanted_ = true;
            close();
            break;
        // Keys not handled here go to QDialog and are not accepted here.
        default: QDialog::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace qm::app
