/*
 * Implements the dialog side of Prompts with QMessageBox and QFileDialog subclasses. Each one
 * hands itself and its parent to a FramePlacer when it is built, and places itself after the base
 * showEvent has laid it out. The translated captions use the Prompts context. DialogStartFolder
 * chooses where each file dialog opens. It records the folder of the chosen files, or the chosen
 * folder, after each accepted dialog, so the next dialog opens there while that folder still
 * exists.
 */
#include "prompts.h"

#include "window_geometry.h"
#include "window_look.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

namespace qm::app {
namespace {

// Centred over the parent's window as the window manager has framed it, or
// over the work area.
CentreTarget OverParent(QWidget* parent) {
    if (parent == nullptr) return {};
    // The lambda keeps only the parent pointer and ignores the margins it is given. It reads the
    // parent's framed rectangle each time the target is asked for.
    return CentreTarget([parent](const QMargins&) { return OuterRect(parent); });
}

// A message box with a close button only, placed once its size is known:
// QMessageBox lays itself out as it is shown.
class PlacedMessageBox : public QMessageBox {
public:
    PlacedMessageBox(Icon icon, const QString& title, const QString& text, StandardButtons buttons,
                     QWidget* parent)
        : QMessageBox(icon, title, text, buttons, parent, SmallDialogFlags()),
          placer_(new FramePlacer(*this, FramePlacer::Centred(*this, OverParent(parent)))) {
        setObjectName(QStringLiteral("messageBox"));
    }

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);
        // Placing runs after the base handler, once the box has its final size.
        placer_->Place();
    }

private:
    // Built in the constructor from this box and its parent; showEvent calls Place each time the
    // box is shown.
    FramePlacer* placer_;
};

// Qt's own file dialog, placed like the boxes. A native dialog, where the
// platform has one, places itself.
class PlacedFileDialog : public QFileDialog {
public:
    PlacedFileDialog(QWidget* parent, const QString& title, const QString& folder)
        : QFileDialog(parent, title, folder),
          placer_(new FramePlacer(*this, FramePlacer::Centred(*this, OverParent(parent)))) {}

protected:
    void showEvent(QShowEvent* event) override {
        QFileDialog::showEvent(event);
        // As with the boxes, placing waits until the base handler has shown the dialog.
        placer_->Place();
    }

private:
    FramePlacer* placer_;
};

}  // namespace

// ---- DialogStartFolder

QString ErrorTitle() {
    // The free functions translate under the same context as the boxes' texts below, so one
    // translation context holds all of them.
    return QCoreApplication::translate("qm::app::Prompts", "Error");
}

QString WarningTitle() {
    return QCoreApplication::translate("qm::app::Prompts", "Warning");
}

QString ConfirmTitle() {
    return QCoreApplication::translate("qm::app::Prompts", "Confirm");
}

QString VaultLockedMessage() {
    return QCoreApplication::translate(
        "qm::app::Prompts",
        "The vault is locked: without its password no picture can be imported, exported, deleted or moved.");
}

QString DialogStartFolder::Get() const {
    // The remembered folder is checked again on each call: if it has since been deleted, the
    // Pictures location is used, then the home folder.
    if (!last_.isEmpty() && QFileInfo(last_).isDir()) return last_;
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir()) return pictures;
    return QDir::homePath();
}

void DialogStartFolder::RememberFiles(const QStringList& files) {
    // Only the first file counts: choosing "trip/a.jpg" and "trip/b.jpg" remembers the absolute
    // path of "trip".
    if (!files.isEmpty()) last_ = QFileInfo(files.front()).absolutePath();
}

void DialogStartFolder::RememberFolder(const QString& folder) {
    // An empty folder leaves the last one in place.
    if (!folder.isEmpty()) last_ = folder;
}

// ---- MessageBoxPrompts

void MessageBoxPrompts::ShowError(QWidget* parent, const QString& title, const QString& text) {
    PlacedMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    // exec blocks in a modal loop until the box is closed.
    box.exec();
}

void MessageBoxPrompts::ShowWarning(QWidget* parent, const QString& title, const QString& text) {
    PlacedMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.exec();
}

void MessageBoxPrompts::ShowRecoveryKey(QWidget* parent, const QString& recoveryKey) {
    PlacedMessageBox box(
        QMessageBox::Information, QCoreApplication::translate("qm::app::Prompts", "Recovery key"),
        QCoreApplication::translate("qm::app::Prompts",
                                    "Your recovery key:\n\n%1\n\n"
                                    "Write it down and keep it apart from this computer. With it you can "
                                    "choose a new password if you forget yours, and it opens every "
                                    "picture.\nFile, \"Show recovery key...\" shows it again.")
            .arg(recoveryKey),
        QMessageBox::Ok, parent);
    // Replaces the "messageBox" name the constructor gave, so this box can be told apart from the
    // other boxes.
    box.setObjectName(QStringLiteral("recoveryKeyBox"));
    // Makes the key selectable, so it can be copied rather than typed.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
}

bool MessageBoxPrompts::AskYesNo(QWidget* parent, const QString& title, const QString& text) {
    PlacedMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    // The questions ask before something is deleted: a stray Enter says No.
    box.setDefaultButton(QMessageBox::No);
    // Any result other than Yes counts as No.
    return box.exec() == QMessageBox::Yes;
}

QString MessageBoxPrompts::ChooseFolder(QWidget* parent, const QString& title) {
    PlacedFileDialog dialog(parent, title, startFolder_.Get());
    dialog.setObjectName(QStringLiteral("folderDialog"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    // A cancelled dialog, or one that returns no path, gives an empty string and leaves the start
    // folder as it was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString folder = dialog.selectedFiles().front();
    startFolder_.RememberFolder(folder);
    return folder;
}

QStringList MessageBoxPrompts::ChooseFiles(QWidget* parent, const QString& title, const QString& filter) {
    PlacedFileDialog dialog(parent, title, startFolder_.Get());
    dialog.setObjectName(QStringLiteral("filesDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Each filter carries its patterns in its last parentheses; the dialog
    // shows the description before them alone.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    // "Pictures (*.jpg *.png);;All files (*)" becomes two filters, shown as "Pictures" and "All
    // files".
    dialog.setNameFilters(filter.split(QStringLiteral(";;")));
    // On cancel an empty list comes back and the start folder stays as it was.
    if (dialog.exec() != QDialog::Accepted) return {};
    const QStringList files = dialog.selectedFiles();
    startFolder_.RememberFiles(files);
    return files;
}

}  // namespace qm::app
