#pragma once

#include <QFont>
#include <QKeySequence>
#include <QList>
#include <QRect>

#include <functional>

class QAction;
class QWidget;
#include <Qt>

namespace qm::app {

// The desktop's font, family and size, for the main window and every dialog.
QFont AppFont();

// How much larger than the font they were laid out for (Arial 12 pixels
// high) the fixed dialogs are drawn, in eighths and never smaller: their
// fields, labels and buttons grow with a larger desktop font instead of
// clipping it.
double DesignScale(const QFont& font);
QPoint Scaled(const QPoint& point, double scale);
QSize Scaled(const QSize& size, double scale);
QRect Scaled(const QRect& rect, double scale);

// The frame of the small dialogs: a title bar with a close box only, fixed
// size, no minimise or maximise.
Qt::WindowFlags SmallDialogFlags();

// Shows keys beside a menu item. The key itself is taken by an action of the
// panel it works in (AddKeyAction), which acts whatever state the menu item
// is in: the menus follow the selection only at a click.
void ShowKeys(QAction* item, const QKeySequence& keys);

// An action that runs handler when keys are pressed in owner (context
// Qt::WidgetShortcut) or anywhere in owner's window (Qt::WindowShortcut).
QAction* AddKeyAction(QWidget* owner, const char* objectName, const QList<QKeySequence>& keys,
                      Qt::ShortcutContext context, const std::function<void()>& handler);

}  // namespace qm::app
