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
// OK passes only when the verifier text of the typed password equals the
// stored one.
class Taskpwfrm : public QDialog {
    Q_OBJECT
public:
    using EncryptedText = std::function<std::string(const std::string& password)>;

    Taskpwfrm(QWidget* mainWindow, Prompts& prompts, EncryptedText encryptedText, std::string userKey);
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
    EncryptedText encryptedText_;
    std::string userKey_;
    bool accepted_ = false;
};

}  // namespace qm::app
