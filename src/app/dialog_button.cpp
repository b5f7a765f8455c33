#include "dialog_button.h"

namespace qm::app {

QPushButton* MakeDialogButton(QWidget* parent, const QString& caption, const QIcon& icon) {
    auto* button = new QPushButton(icon, caption, parent);
    // Reached with Tab and pressed with Space, as any button.
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace qm::app
