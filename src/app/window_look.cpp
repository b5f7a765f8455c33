/*
 * Supplies the program's font, a scale factor for fixed dialogs taken from that font's line
 * height, helpers that scale points, sizes and rectangles by such a factor, the small dialogs'
 * window flags and two helpers for key shortcuts. DesignScale feeds the Scaled overloads, which
 * round each coordinate on its own.
 */
#include "window_look.h"

#include <QAction>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qm::app {

QFont AppFont() {
    return QGuiApplication::font();
}

double DesignScale(const QFont& font) {
    QFont design(QStringLiteral("Arial"));
    design.setPixelSize(12);
    // The ratio of line heights is rounded to the nearest eighth and floored at 1: a ratio of 1.3
    // gives 10.4 eighths, rounded to 10, so 1.25; a ratio of 0.9 gives 7 eighths, raised to 1.0.
    const double ratio = QFontMetricsF(font).height() / QFontMetricsF(design).height();
    return std::max(1.0, std::round(ratio * 8) / 8);
}

QPoint Scaled(const QPoint& point, double scale) {
    // std::lround rounds halves away from zero, so 5 scaled by 1.25 gives 6 and 6 by 1.25 gives 8.
    return {int(std::lround(point.x() * scale)), int(std::lround(point.y() * scale))};
}

QSize Scaled(const QSize& size, double scale) {
    return {int(std::lround(size.width() * scale)), int(std::lround(size.height() * scale))};
}

QRect Scaled(const QRect& rect, double scale) {
    return {Scaled(rect.topLeft(), scale), Scaled(rect.size(), scale)};
}

Qt::WindowFlags SmallDialogFlags() {
    return Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
           Qt::MSWindowsFixedSizeDialogHint;
}

void ShowKeys(QAction* item, const QKeySequence& keys) {
    item->setShortcut(keys);
    // Bound to the menu alone, so it never fires from here.
    item->setShortcutContext(Qt::WidgetShortcut);
}

QAction* AddKeyAction(QWidget* owner, const char* objectName, const QList<QKeySequence>& keys,
                      Qt::ShortcutContext context, const std::function<void()>& handler) {
    auto* action = new QAction(owner);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    // With owner as the connection's context, the handler is disconnected once owner is destroyed.
    QObject::connect(action, &QAction::triggered, owner, handler);
    // A Qt action's shortcut only fires once the action is added to a widget, here owner, within
    // the given context.
    owner->addAction(action);
    return action;
}

}  // namespace qm::app
