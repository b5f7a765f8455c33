#pragma once

#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

namespace qm::app {

// Shows one picture zoomed to fit the view, larger or smaller, in
// proportion, centred on white, without a border; or, when there is no
// picture, a short message in its place. A click (press and release of the
// left button) is reported; the mouse wheel does nothing.
class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return picture_; }
    void SetMessage(const QString& message);
    QString Message() const { return message_; }
    // Where the picture is drawn, in the view's coordinates.
    QRect PictureRect() const;

signals:
    void Clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage picture_;
    QPixmap fitted_;  // the picture at its last drawn size
    QString message_;
    bool pressed_ = false;
};

}  // namespace qm::app
