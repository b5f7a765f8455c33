#pragma once

class QDialog;
class QWidget;

namespace qm::app {

// The "Help" menu's two windows: the keys of the main window and the
// viewer, and what the program is. Each opens over its parent without
// holding up the rest of the program, and closes with its button or Escape.
QDialog* ShowKeyboardShortcuts(QWidget* parent);
QDialog* ShowAbout(QWidget* parent);

}  // namespace qm::app
