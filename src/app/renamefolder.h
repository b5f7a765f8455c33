#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace qm::app {

class DialogLineEdit;

// "Rename Folder": asks for a folder's new name, starting from its old one.
class Trenamefolderfrm : public QDialog {
    Q_OBJECT
public:
    explicit Trenamefolderfrm(QWidget* mainWindow);

    // Puts the folder's current name in the name box.
    void Forminit(const QString& name);

    bool Accepted() const { return accepted_; }
    QString FolderName() const;

    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel

    QLabel* Label2;
    DialogLineEdit* edfolder;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;

private:
    void FormCreate(QWidget* mainWindow);

    bool accepted_ = false;
};

}  // namespace qm::app
