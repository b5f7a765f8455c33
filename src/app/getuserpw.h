#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QPushButton;

namespace qm::app {

class DialogLineEdit;
class Prompts;

// "Initial Configuration": the first start chooses the password, typed twice.
class Tgetuserpwfrm : public QDialog {
    Q_OBJECT
public:
    Tgetuserpwfrm(QWidget* mainWindow, Prompts& prompts);
    ~Tgetuserpwfrm() override;

    // True once OK's checks have passed; read after the modal loop.
    bool Accepted() const { return accepted_; }
    // The chosen password (the text of edpw1) as UTF-8 bytes.
    std::string Password() const;

    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel

    QLabel* Label1;
    QLabel* Label3;
    DialogLineEdit* edpw1;
    QLabel* Label2;
    DialogLineEdit* edpw2;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton1;

private:
    void FormCreate(QWidget* mainWindow);

    Prompts& prompts_;
    bool accepted_ = false;
};

}  // namespace qm::app
