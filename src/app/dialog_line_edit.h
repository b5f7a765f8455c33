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

    // Characters for which refuses answers true are dropped as they are
    // typed (pasted text is left alone).
    using CharacterRule = bool (*)(char32_t c);
    void SetRefusedCharacters(CharacterRule refuses) { refuses_ = refuses; }
    // Shows every character as "*".
    void SetPasswordMode();
    // Overwrites the typed text where the field holds it, then empties the
    // field: a password does not linger in freed memory.
    void Wipe();

signals:
    void EnterPressed();
    void EscapePressed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    CharacterRule refuses_ = nullptr;
};

}  // namespace qm::app
