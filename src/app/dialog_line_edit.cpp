/*
 * A QLineEdit that turns Return, Enter and Escape into signals, filters typed text through
 * refuses_, and can overwrite its text before clearing it. keyPressEvent decides for each key
 * event: those three keys stop there, refused characters are removed, and everything else goes to
 * QLineEdit unchanged.
 */
#include "dialog_line_edit.h"

#include "platform/secure_memory.h"

#include <QKeyEvent>

namespace qm::app {

DialogLineEdit::DialogLineEdit(QWidget* parent) : QLineEdit(parent) {}

void DialogLineEdit::SetPasswordMode() {
    setEchoMode(QLineEdit::Password);
    // The password character of the style varies; these fields show "*".
    setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
}

void DialogLineEdit::Wipe() {
    // text() shares the field's own buffer: burnt in place, the characters
    // are gone before the field lets go of it.
    const QString shared = text();
    if (!shared.isEmpty()) {
        qm::platform::SecureFill(const_cast<QChar*>(shared.constData()), 0,
                                 sizeof(QChar) * static_cast<std::size_t>(shared.size()));
    }
    clear();
}

void DialogLineEdit::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            event->accept();
            emit EnterPressed();
            return;
        case Qt::Key_Escape:
            event->accept();
            emit EscapePressed();
            return;
        default: break;
    }
    const QString text = event->text();
    // Keys that carry no text, such as arrows or Backspace, skip the filter.
    if (refuses_ != nullptr && !text.isEmpty()) {
        QString kept;
        for (QChar c : text) {
            if (!refuses_(c.unicode())) kept += c;
        }
        // Every character was refused: the key is swallowed and nothing is inserted.
        if (kept.isEmpty()) {
            event->accept();
            return;
        }
        if (kept != text) {
            // A copy of the event carrying only the kept text; a key producing "ab" with "b"
            // refused inserts "a".
            QKeyEvent filtered(event->type(), event->key(), event->modifiers(), kept, event->isAutoRepeat(),
                               static_cast<ushort>(event->count()));
            QLineEdit::keyPressEvent(&filtered);
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

}  // namespace qm::app
