#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace qm::app {

// Every message box and file or folder dialog of the program goes through
// this, so that a test can answer them without a modal loop.
class Prompts {
public:
    virtual ~Prompts() = default;

    // A box with the error icon and one OK button.
    virtual void ShowError(QWidget* parent, const QString& title, const QString& text) = 0;
    // A box with the warning icon and one OK button.
    virtual void ShowWarning(QWidget* parent, const QString& title, const QString& text) = 0;
    // A question with the buttons Yes and No; true for Yes.
    virtual bool AskYesNo(QWidget* parent, const QString& title, const QString& text) = 0;
    // An existing folder, or an empty string when the user cancels.
    virtual QString ChooseFolder(QWidget* parent, const QString& title) = 0;
    // Existing files (several may be chosen), or none when the user cancels.
    virtual QStringList ChooseFiles(QWidget* parent, const QString& title, const QString& filter) = 0;
    // "Recovery key": the vault's recovery key, selectable, with the advice
    // to write it down; OK (the default button) closes it.
    virtual void ShowRecoveryKey(QWidget* parent, const QString& recoveryKey) = 0;
};

// The captions of the three kinds of message.
QString ErrorTitle();
QString WarningTitle();
QString ConfirmTitle();

// What the window says when a picture operation is asked for while the
// vault holds no key (its password could not be given or stored).
QString VaultLockedMessage();

// Where the open-picture and folder dialogs start: the user's Pictures
// folder (the home folder when there is none), then the folder last used
// during the run: the one the chosen files lie in, or the chosen folder.
class DialogStartFolder {
public:
    QString Get() const;
    void RememberFiles(const QStringList& files);
    void RememberFolder(const QString& folder);

private:
    QString last_;
};

// The real thing: QMessageBox and QFileDialog. Each box and dialog is
// centred over its parent window (over the work area when it has none) by
// the frame the window manager gives it, and the boxes offer a close
// button only.
class MessageBoxPrompts : public Prompts {
public:
    void ShowError(QWidget* parent, const QString& title, const QString& text) override;
    void ShowWarning(QWidget* parent, const QString& title, const QString& text) override;
    bool AskYesNo(QWidget* parent, const QString& title, const QString& text) override;
    QString ChooseFolder(QWidget* parent, const QString& title) override;
    QStringList ChooseFiles(QWidget* parent, const QString& title, const QString& filter) override;
    void ShowRecoveryKey(QWidget* parent, const QString& recoveryKey) override;

    const DialogStartFolder& StartFolder() const { return startFolder_; }

private:
    DialogStartFolder startFolder_;
};

}  // namespace qm::app
