#pragma once

#include <QDialog>
#include <QString>

class QPushButton;

namespace qm::app {

class DialogLineEdit;

// What the two folder-name dialogs share: a name box that refuses the nine
// characters a folder name cannot hold, OK and Cancel below it, Enter and
// Escape in the box acting as the two buttons, and the Accepted outcome.
class FolderNameDialog : public QDialog {
    Q_OBJECT
public:
    bool Accepted() const { return accepted_; }
    QString FolderName() const;

    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel

    DialogLineEdit* edfolder;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;

protected:
    // A dialog of 441 x height client pixels with the name box at editTop
    // and the buttons 29 pixels below it, centred over mainWindow.
    FolderNameDialog(QWidget* mainWindow, const QString& objectName, const QString& caption, int height,
                     int editTop);

private:
    void FormCreate(QWidget* mainWindow);

    bool accepted_ = false;
};

}  // namespace qm::app
