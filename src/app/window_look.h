#pragma once

#include <QFont>
#include <Qt>

namespace qm::app {

// "Arial", 12 pixels high, for the main window and every dialog (fontconfig
// gives Liberation Sans, which has Arial's metrics).
QFont AppFont();

// The frame of the small dialogs: a title bar with a close box only, fixed
// size, no minimise or maximise.
Qt::WindowFlags SmallDialogFlags();

}  // namespace qm::app
