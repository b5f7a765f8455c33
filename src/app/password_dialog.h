#pragma once

#include <QDialog>
#include "window_geometry.h"

#include <QRect>
#include <QSize>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace qm::app {

class DialogLineEdit;
class Prompts;

// What the two password dialogs share: the frame and font of the small
// dialogs, placed centred over the main window's frame (where the window
// will appear, when it is not shown yet); password fields that show "*";
// OK and Cancel buttons with their pictures, reached with Tab; Escape in any
// field cancels; each field named by the label above it (its buddy); the
// refusal of an empty field; and the typed password handed on as its UTF-8
// bytes, wiped afterwards. The outcome is the dialog's result: Accepted
// only when OK's checks have passed.
class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    ~PasswordDialog() override;

protected:
    PasswordDialog(const CentreTarget& mainWindowFrame, Prompts& prompts, const QString& objectName,
                   const QString& caption, const QSize& clientSize, QWidget* parent);

    QLabel* AddLabel(const QString& text, const QPoint& pos, bool bold = false);
    // A field named by label, which gives the focus to it.
    DialogLineEdit* AddPasswordField(const QString& objectName, const QRect& geometry, QLabel* label);
    // OK (which runs Confirm) and Cancel, side by side with Cancel on the left.
    void AddButtons(const QRect& cancelGeometry, const QRect& okGeometry);
    // Puts the dialog in its place; once the dialog has its final size.
    void CentreOverMainWindow();

    void changeEvent(QEvent* event) override;

    // OK's checks; accept() when they pass.
    virtual void Confirm() = 0;

    // False, after "Please enter a password!" and with the focus on field,
    // when field is empty.
    bool RequireFilled(DialogLineEdit* field);
    // Runs use on the field's text as UTF-8 bytes, which are wiped afterwards,
    // also when use raises.
    static void WithPassword(const DialogLineEdit* field, const std::function<void(const std::string&)>& use);

    Prompts& prompts() const { return prompts_; }
    // Design coordinates scaled for the dialog's font.
    QRect Scaled(const QRect& rect) const;
    QSize Scaled(const QSize& size) const;

private:
    Prompts& prompts_;
    double scale_;
    FramePlacer* placer_;
    std::vector<DialogLineEdit*> fields_;
};

}  // namespace qm::app
