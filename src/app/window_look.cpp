#include "window_look.h"

#include <QWidget>

namespace qm::app {

QFont AppFont() {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    return font;
}

Qt::WindowFlags SmallDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void CenterOver(QWidget* window, const QWidget* over) {
    if (over == nullptr) return;
    const QRect outer = over->frameGeometry();
    const QSize size = window->frameGeometry().size();
    window->move(outer.x() + (outer.width() - size.width()) / 2,
                 outer.y() + (outer.height() - size.height()) / 2);
}

}  // namespace qm::app
