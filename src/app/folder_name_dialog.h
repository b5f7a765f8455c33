#pragma once

#include "window_look.h"

#include <QDialog>
#include <QString>

namespace qm::app {

class DialogLineEdit;
class Prompts;

// What the two folder-name dialogs share: a name box that drops the
// characters a folder name cannot hold as they are typed, OK and Cancel
// below it, Enter and Escape in the box acting as the two buttons, and the
// placing centred over the main window. OK refuses a name beginning with
// "." in an error box, in the words of the command-line tool, and the
// dialog stays open. The outcome is the dialog's result.
class FolderNameDialog : public QDialog {
    Q_OBJECT
public:
    QString FolderName() const;

protected:
    // A dialog of 441 x height client pixels with the name box at editTop
    // and the buttons 29 pixels below it.
    FolderNameDialog(QWidget* mainWindow, Prompts& prompts, const QString& objectName, const QString& caption,
                     int height, int editTop);

    DialogLineEdit* NameEdit() const { return name_; }
    // Design coordinates scaled for the dialog's font.
    QRect Scaled(const QRect& rect) const { return qm::app::Scaled(rect, scale_); }

private:
    void Confirm();

    Prompts& prompts_;
    double scale_;
    DialogLineEdit* name_;
};

}  // namespace qm::app
