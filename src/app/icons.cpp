/*
 * Draws the program's icons in code with QPainter. Render gives each drawing a fixed square of
 * units, makes one transparent pixmap per requested size, scales the painter to fit, and collects
 * the pixmaps into one QIcon, so Qt can choose the closest size. DrawPadlock is shared by the
 * tree's padlock and the corner of the program icon, and is given its body rectangle and shackle
 * thickness in the caller's units.
 */
#include "icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <functional>
#include <initializer_list>

namespace qm::app {
namespace {

// Renders a picture drawn in a units x units square at each pixel size.
QIcon Render(int units, std::initializer_list<int> sizes, const std::function<void(QPainter&)>& draw) {
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        // A new QPixmap has undefined contents, so it is cleared to transparent before drawing.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // With units 16 and size 32 the scale is 2, so OkIcon's tick point (3, 8.5) lands on pixel
        // (6, 17).
        painter.scale(double(size) / units, double(size) / units);
        draw(painter);
        // Painting is ended before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

// Every shape is sized from the body's width. For PadlockIcon's 11-unit body the shackle arch is
// about 6.8 units wide and rises about 5.3 units above the body's top.
void DrawPadlock(QPainter& p, const QRectF& body, double shackleWidth) {
    // Shackle: a steel arch standing on the body.
    const double w = body.width() * 0.62;
    const QRectF arch(body.center().x() - w / 2, body.top() - w * 0.78, w, w * 1.3);
    QPen steel(QColor(0x6b, 0x72, 0x7a), shackleWidth, Qt::SolidLine, Qt::FlatCap);
    p.setPen(steel);
    p.setBrush(Qt::NoBrush);
    QPainterPath shackle;
    // The legs start half a unit inside the body, which is drawn afterwards over their ends, so no
    // gap shows between shackle and body.
    shackle.moveTo(arch.left(), body.top() + 0.5);
    shackle.lineTo(arch.left(), arch.top() + w / 2);
    // Starts at the left (180 degrees) and sweeps -180 degrees, giving the upper half circle from
    // the left leg to the right leg.
    shackle.arcTo(QRectF(arch.left(), arch.top(), w, w), 180, -180);
    shackle.lineTo(arch.right(), body.top() + 0.5);
    p.drawPath(shackle);
    // Body: brass with a darker rim and a keyhole.
    QLinearGradient brass(body.topLeft(), body.bottomLeft());
    brass.setColorAt(0, QColor(0xf6, 0xd3, 0x65));
    brass.setColorAt(1, QColor(0xd4, 0x9a, 0x1c));
    p.setPen(QPen(QColor(0x8a, 0x5d, 0x0b), body.width() / 14));
    p.setBrush(brass);
    p.drawRoundedRect(body, body.width() / 8, body.width() / 8);
    // The keyhole scales with the body: a round head just above the centre and a slot below it,
    // both drawn with no outline.
    const double k = body.width() / 7;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x4a, 0x32, 0x08));
    p.drawEllipse(QPointF(body.center().x(), body.center().y() - k * 0.4), k, k);
    p.drawRect(QRectF(body.center().x() - k * 0.45, body.center().y() - k * 0.2, k * 0.9, k * 1.9));
}

}  // namespace

QIcon FolderIcon() {
    return Render(16, {16, 32}, [](QPainter& p) {
        const QColor rim(0x9a, 0x6a, 0x10);
        p.setPen(QPen(rim, 0.8));
        // Back of the folder with its tab.
        QPainterPath back;
        // This path is left open; the fill closes it, and the front flap drawn after it covers its
        // lower part.
        back.moveTo(1.5, 13.5);
        back.lineTo(1.5, 3.5);
        back.lineTo(5.5, 3.5);
        back.lineTo(6.8, 5.0);
        back.lineTo(12.5, 5.0);
        back.lineTo(12.5, 7.0);
        p.setBrush(QColor(0xe0, 0xa8, 0x2e));
        p.drawPath(back);
        // Front flap, opened towards the viewer.
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4.0, 7.0);
        front.lineTo(15.2, 7.0);
        front.lineTo(12.7, 13.5);
        front.closeSubpath();
        QLinearGradient light(0, 7, 0, 13.5);
        light.setColorAt(0, QColor(0xff, 0xe0, 0x7a));
        light.setColorAt(1, QColor(0xf2, 0xbe, 0x3c));
        p.setBrush(light);
        p.drawPath(front);
    });
}

QIcon PadlockIcon() {
    return Render(16, {16, 32}, [](QPainter& p) { DrawPadlock(p, QRectF(2.5, 7.0, 11.0, 8.0), 1.8); });
}

QIcon OkIcon() {
    return Render(16, {16, 32}, [](QPainter& p) {
        p.setPen(QPen(QColor(0x1f, 0x8a, 0x2e), 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath tick;
        tick.moveTo(3.0, 8.5);
        tick.lineTo(6.5, 12.0);
        tick.lineTo(13.0, 4.0);
        p.drawPath(tick);
    });
}

QIcon CancelIcon() {
    return Render(16, {16, 32}, [](QPainter& p) {
        p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    });
}

QIcon ProgramIcon() {
    // Drawn in 64 units and rendered at seven sizes, from small tree sizes up to large window
    // icons.
    return Render(64, {16, 24, 32, 48, 64, 128, 256}, [](QPainter& p) {
        // Tile.
        QLinearGradient sea(0, 0, 0, 64);
        sea.setColorAt(0, QColor(0x2b, 0x7a, 0x87));
        sea.setColorAt(1, QColor(0x17, 0x4a, 0x55));
        p.setPen(Qt::NoPen);
        p.setBrush(sea);
        p.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        // A photograph, slightly turned.
        p.save();
        p.translate(29, 29);
        p.rotate(-8);
        // The translucent shadow is the same size as the photograph, one unit right and two units
        // lower, and is drawn first so the photograph covers most of it.
        p.setBrush(QColor(0, 0, 0, 60));
        p.drawRect(QRectF(-19, -15, 40, 34));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(-20, -17, 40, 34));
        QLinearGradient sky(0, -13, 0, 13);
        sky.setColorAt(0, QColor(0x8f, 0xd0, 0xf2));
        sky.setColorAt(1, QColor(0xd8, 0xf0, 0xfb));
        p.setBrush(sky);
        p.drawRect(QRectF(-17, -14, 34, 25));
        p.setBrush(QColor(0xff, 0xc8, 0x3d));
        p.drawEllipse(QPointF(8, -6), 3.5, 3.5);
        QPainterPath hills;
        hills.moveTo(-17, 11);
        hills.lineTo(-17, 4);
        hills.lineTo(-8, -5);
        hills.lineTo(0, 3);
        hills.lineTo(5, -1);
        hills.lineTo(17, 8);
        hills.lineTo(17, 11);
        hills.closeSubpath();
        p.setBrush(QColor(0x3f, 0x8f, 0x4f));
        p.drawPath(hills);
        p.restore();
        // The lock that keeps it.
        DrawPadlock(p, QRectF(34, 36, 24, 20), 4.0);
    });
}

}  // namespace qm::app
