#pragma once

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QString>
#include <QWidget>

namespace qm::app {

// Shows one picture centred on its background (white unless set), without
// a border: zoomed to fit the view, larger or smaller, in proportion (the
// automatic fit), or at a zoom of its own, where a picture larger than the
// view is dragged about with the left button. When there is no picture a
// short message stands in its place; a note may stand at the foot of one
// that shows (a picture only partly decoded). A click (press and release of
// the left button without a drag) and the turns of the mouse wheel are
// reported; the view itself neither zooms nor scrolls on the wheel. The
// picture's pixels may be fewer than its own size (decoded at the size
// shown); zooms count in its own size.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // ownSize: the picture's size in its own pixels; the image's size when empty.
    void SetPicture(const QImage& picture, const QSize& ownSize = {});
    const QImage& Picture() const { return picture_; }
    QSize OwnSize() const { return ownSize_; }
    void SetMessage(const QString& message);
    QString Message() const { return message_; }
    // A short line drawn over the foot of the picture; empty for none.
    void SetNote(const QString& note);
    QString Note() const { return note_; }
    void SetBackground(const QColor& colour);
    QColor Background() const { return background_; }
    // Where the picture is drawn, in the view's coordinates.
    QRect PictureRect() const;

    // 0: the automatic fit; otherwise the scale of the picture's own pixels.
    double Zoom() const { return zoom_; }
    void SetZoom(double zoom);
    // Zooms to zoom (as SetZoom) keeping the point of the picture under pos
    // (view coordinates) where it is.
    void ZoomAt(double zoom, const QPointF& pos);
    // The scale the picture is drawn at now, in its own pixels.
    double ShownScale() const;
    // Moves a zoomed picture by step (view pixels) as far as it goes; false
    // when it cannot move that way at all (at its edge, or not zoomed).
    bool PanBy(const QPointF& step);

signals:
    void Clicked();
    // The wheel turned by steps notches (positive away from the user), at
    // pos in view coordinates.
    void WheelTurned(int steps, Qt::KeyboardModifiers modifiers, const QPointF& pos);
    // A picture has been drawn (not a message).
    void PicturePainted();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void DropFitted();
    QPointF ClampedPan(const QPointF& pan) const;

    QImage picture_;
    QSize ownSize_;
    QImage fitted_;  // the picture at its last drawn size, for the automatic fit
    QString message_;
    QString note_;
    QColor background_ = Qt::white;
    int wheelRemainder_ = 0;  // eighths of a degree short of a notch
    double zoom_ = 0;
    QPointF pan_;  // offset of the picture's centre from the view's, zoomed
    QPoint pressPos_;
    QPointF panAtPress_;
    bool pressed_ = false;
    bool dragged_ = false;
};

}  // namespace qm::app
