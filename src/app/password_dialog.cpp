/*
 * Implements the base of the password dialogs. The constructor fixes the frame, font, scaled size
 * and a placer aimed at the main window's frame. A subclass then adds labels, password fields and
 * buttons, and calls CentreOverMainWindow once its size is final. OK runs the subclass's Confirm,
 * which can use RequireFilled and WithPassword. Every field added is remembered so that the
 * destructor can wipe its text.
 */
#include "password_dialog.h"

#include "dialog_button.h"
#include "dialog_line_edit.h"
#include "icons.h"
#include "prompts.h"
#include "window_geometry.h"
#include "window_look.h"

#include "platform/secure_memory.h"

#include <QEvent>
#include <QLabel>

namespace qm::app {

PasswordDialog::PasswordDialog(const CentreTarget& mainWindowFrame, Prompts& prompts,
                               const QString& objectName, const QString& caption, const QSize& clientSize,
                               QWidget* parent)
    : QDialog(parent, SmallDialogFlags()),
      prompts_(prompts),
      scale_(DesignScale(AppFont())),
      placer_(new FramePlacer(*this, FramePlacer::Centred(*this, mainWindowFrame))) {
    setObjectName(objectName);
    setWindowTitle(caption);
    setFont(AppFont());
    setFixedSize(Scaled(clientSize));
}

QRect PasswordDialog::Scaled(const QRect& rect) const {
    return qm::app::Scaled(rect, scale_);
}

QSize PasswordDialog::Scaled(const QSize& size) const {
    return qm::app::Scaled(size, scale_);
}

PasswordDialog::~PasswordDialog() {
    // This body runs before QDialog's destructor deletes the child widgets, so every stored field
    // pointer is still alive while it is wiped.
    for (DialogLineEdit* field : fields_) field->Wipe();
}

QLabel* PasswordDialog::AddLabel(const QString& text, const QPoint& pos, bool bold) {
    auto* label = new QLabel(text, this);
    if (bold) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    // Only the position is scaled. adjustSize then sizes the label to its text in the possibly
    // bold font.
    label->move(qm::app::Scaled(pos, scale_));
    label->adjustSize();
    return label;
}

DialogLineEdit* PasswordDialog::AddPasswordField(const QString& objectName, const QRect& geometry,
                                                 QLabel* label) {
    auto* field = new DialogLineEdit(this);
    label->setBuddy(field);
    // Escape in any field rejects the dialog, just as Cancel does.
    connect(field, &DialogLineEdit::EscapePressed, this, &QDialog::reject);
    field->setObjectName(objectName);
    field->setGeometry(Scaled(geometry));
    field->SetPasswordMode();
    // Only the first field added takes the focus, so the order of the subclass's calls decides
    // where typing starts.
    if (fields_.empty()) field->setFocus();
    fields_.push_back(field);
    return field;
}

void PasswordDialog::AddButtons(const QRect& cancelGeometry, const QRect& okGeometry) {
    QPushButton* cancel = MakeDialogButton(this, tr("&Cancel"), CancelIcon());
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setGeometry(Scaled(cancelGeometry));
    QPushButton* ok = MakeDialogButton(this, tr("&OK"), OkIcon());
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setGeometry(Scaled(okGeometry));
    // Confirm is pure virtual, so OK closes the dialog only if the subclass's Confirm calls
    // accept().
    connect(ok, &QPushButton::clicked, this, [this] { Confirm(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void PasswordDialog::CentreOverMainWindow() {
    placer_->Place();
}

void PasswordDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // Shown before the main window, the dialog is the program's only window:
    // minimised by a window manager that offers it all the same, it would
    // leave nothing on the screen to come back to.
    if (event->type() == QEvent::WindowStateChange && (windowState() & Qt::WindowMinimized)) {
        // The restore is queued so that it runs after this state change has been fully handled,
        // not inside the event handler.
        QMetaObject::invokeMethod(
            this, [this] { showNormal(); }, Qt::QueuedConnection);
    }
}

bool PasswordDialog::RequireFilled(DialogLineEdit* field) {
    if (!field->text().isEmpty()) return true;
    prompts_.ShowError(this, ErrorTitle(), tr("Please enter a password!"));
    // The focus returns to the empty field, so the user can type straight away after closing the
    // error.
    field->setFocus();
    return false;
}

void PasswordDialog::WithPassword(const DialogLineEdit* field,
                                  const std::function<void(const std::string&)>& use) {
    // The UTF-8 copy is burnt as soon as the bytes are taken.
    QByteArray utf8 = field->text().toUtf8();
    std::string password(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // The byte array is zeroed right after it is copied. The field's own text is wiped by the
    // destructor.
    platform::SecureFill(utf8.data(), 0, static_cast<std::size_t>(utf8.size()));
    try {
        use(password);
    } catch (...) {
        // An exception from use still clears the copy before it travels on to the caller.
        platform::SecureWipe(password);
        throw;
    }
    platform::SecureWipe(password);
}

}  // namespace qm::app
