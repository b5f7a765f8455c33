// The main window's grid handlers. Listing, import, viewing, export, deletion
// and moving of pictures come in here.
#include "main_window.h"
#include "thumbnail_grid.h"
#include "wait_cursor.h"

#include <QAction>
#include <QMenu>

namespace qm::app {

void TForm1::ListImages(const std::string&) {
    WaitCursor hourglass;
    iegrid->Clear();
    UpdateGui();
}

void TForm1::iegridClick() {
    UpdateGui();
}

void TForm1::iegridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint& pos) {
    if (button != Qt::RightButton && button != Qt::MiddleButton) return;
    const bool anySelected = iegrid->SelectedCount() > 0;
    for (QAction* item : {DeleteSelectedImages1, Deleteselectedimages2, Exportselectedimages1, Exportselectedimages2}) {
        item->setEnabled(anySelected);
    }
    gridpopup->popup(iegrid->viewport()->mapToGlobal(pos));
}

void TForm1::iegridMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers, const QPoint&) {
    if (buttons & Qt::LeftButton) iegrid->BeginDrag(10);
}

void TForm1::iegridDblClick() {}

void TForm1::ImportImagesClick() {}

void TForm1::ImportFolderClick() {}

void TForm1::DeleteSelectedImagesClick() {}

void TForm1::ExportSelectedClick() {}

}  // namespace qm::app
