#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QPushButton;

namespace qm::app {

class DialogLineEdit;
class Prompts;

// "Enter your password": asked at every start once a password is stored.
// OK passes only when check (the vault session's unlock) takes the typed
// password.
class Taskpwfrm : public QDialog {
    Q_OBJECT
public:
    using PasswordCheck = std::function<bool(const std::string& password)>;

    Taskpwfrm(QWidget* mainWindow, Prompts& prompts, PasswordCheck check);
    ~Taskpwfrm() override;

    // True once OK's checks have passed; read after the modal loop.
    bool Accepted() const { return accepted_; }

    void SpeedButton1Click();  // OK
    void SpeedButton2Click();  // Cancel

    QLabel* Label1;
    DialogLineEdit* edpw1;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton1;

private:
    void FormCreate(QWidget* mainWindow);

    Prompts& prompts_;
    PasswordCheck check_;
    bool accepted_ = false;
};

}  // namespace qm::app
