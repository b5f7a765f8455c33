#pragma once

#include <QIcon>

namespace qm::app {

// The program's own icons, drawn here so that they scale cleanly.
QIcon FolderIcon();   // a vault folder in the tree: an open yellow folder
QIcon PadlockIcon();  // the vault root in the tree
QIcon OkIcon();       // the OK buttons of the password dialogs
QIcon CancelIcon();   // their Cancel buttons
QIcon ProgramIcon();  // the window icon (the same picture as quillmoor.svg)

}  // namespace qm::app
