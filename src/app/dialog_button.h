#pragma once

#include <QIcon>
#include <QPushButton>
#include <QString>

namespace qm::app {

// The buttons of the small dialogs: they never take the focus (the edit field
// keeps it), show the hand pointer and are never the default button.
QPushButton* MakeDialogButton(QWidget* parent, const QString& caption, const QIcon& icon = QIcon());

}  // namespace qm::app
