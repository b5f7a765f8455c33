#include "window_look.h"

#include <QAction>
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
    QObject::connect(action, &QAction::triggered, owner, handler);
    owner->addAction(action);
    return action;
}

}  // namespace qm::app
