#pragma once

#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace qm::app {

class DialogLineEdit;

// "Create New Folder": asks for the name of a folder made inside the one
// whose tree path it shows.
class Tnewfolderfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tnewfolderfrm(QWidget* mainWindow);

    // Shows where the new folder will be made (a tree path).
    void Forminit(const QString& treePath);

    bool Accepted() const { return accepted_; }
    QString FolderName() const;

    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel

    QLabel* Label1;
    QLabel* lblroot;
    QLabel* Label2;
    DialogLineEdit* edfolder;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;

private:
    void FormCreate(QWidget* mainWindow);

    bool accepted_ = false;
};

}  // namespace qm::app
