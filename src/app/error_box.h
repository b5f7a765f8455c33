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

}  // namespace qm::app
