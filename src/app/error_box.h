#pragma once

#include "vault/progress.h"

#include <QString>

#include <exception>
#include <functional>
#include <string_view>

class QWidget;

namespace qm::app {

class Prompts;

// The text of the default error box: the message with a full stop appended
// when its last character sorts above "." (a letter or a digit, say), and
// unchanged when it ends in ".", "!", ")", a space and the like.
QString ErrorBoxText(std::string_view message);

// The default error box: caption "Quillmoor", the error icon, OK.
void ShowErrorBox(Prompts& prompts, QWidget* parent, std::string_view message);

// What an operation could not do (its failures, then its warnings), in one
// error box however many pictures it concerns; nothing when there is none.
// what names the operation: "Importing pictures".
void ShowProblems(Prompts& prompts, QWidget* parent, const QString& what, const qm::OperationResult& result);

// Runs action; an error it raises is shown in the default error box and the
// caller goes on. Returns false when an error was shown.
bool RunReportingErrors(Prompts& prompts, QWidget* parent, const std::function<void()>& action);

// The one way the handlers of the window and its parts run: an error a
// handler raises is shown in the default error box over the window, and the
// event loop goes on. A class whose handlers report so derives from this.
class GuardedHandlers {
protected:
    // widget is the window or any widget in it: its window is looked up when
    // a handler runs, so a part may be put into the window after it is made.
    GuardedHandlers(Prompts& prompts, const QWidget* widget) : prompts_(prompts), widget_(widget) {}
    ~GuardedHandlers() = default;

    void Guarded(const std::function<void()>& handler) const;

private:
    Prompts& prompts_;
    const QWidget* widget_;
};

}  // namespace qm::app
