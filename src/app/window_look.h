#pragma once

#include <QFont>
#include <Qt>

class QWidget;

namespace qm::app {

// "Arial", 12 pixels high, for the main window and every dialog (fontconfig
// gives Liberation Sans, which has Arial's metrics).
QFont AppFont();

// The frame of the small dialogs: a title bar with a close box only, fixed
// size, no minimise or maximise.
Qt::WindowFlags SmallDialogFlags();

// Puts a window centred over another by outer sizes, with integer halving.
void CenterOver(QWidget* window, const QWidget* over);

}  // namespace qm::app
