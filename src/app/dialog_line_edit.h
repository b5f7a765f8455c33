#pragma once

#include <QLineEdit>
#include <QString>

namespace qm::app {

// The edit field of the small dialogs: Enter and Escape become signals and
// never reach the dialog (no default button, no built-in cancel), and typed
// characters of a refused set are dropped.
class DialogLineEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit DialogLineEdit(QWidget* parent = nullptr);

    // Printable ASCII characters (codes 32 to 127) that typing must not insert;
    // control characters and characters above 127 always pass.
    void SetRefusedCharacters(const QString& characters) { refused_ = characters; }
    // Shows every character as "*".
    void SetPasswordMode();

signals:
    void EnterPressed();
    void EscapePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Refuses(QChar c) const;

    QString refused_;
};

// The characters that a folder name may not be typed with.
inline const QString kRefusedFolderNameCharacters = QStringLiteral("\"*/:<>?\\|");

}  // namespace qm::app
