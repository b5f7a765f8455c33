/*
 * Shows errors through Prompts. ErrorBoxText finishes a message with a full stop, and ShowErrorBox
 * uses the product name as the caption. ShowProblems merges an operation's failures and warnings
 * into one capped list. RunReportingErrors catches a std::exception raised by an action and shows
 * it, and GuardedHandlers::Guarded runs handlers through it over the widget's window.
 */
#include "error_box.h"

#include "prompts.h"
#include "version.h"

#include <QCoreApplication>
#include <QWidget>

namespace qm::app {

QString ErrorBoxText(std::string_view message) {
    QString text = QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    // Compared as the last byte: any byte of a multi-byte UTF-8 character sorts
    // above ".", as the character itself does.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') text += QLatin1Char('.');
    return text;
}

void ShowErrorBox(Prompts& prompts, QWidget* parent, std::string_view message) {
    prompts.ShowError(parent, QString::fromUtf8(qm::version::ProductName), ErrorBoxText(message));
}

void ShowProblems(Prompts& prompts, QWidget* parent, const QString& what, const qm::OperationResult& result) {
    if (result.failures.empty() && result.warnings.empty()) return;
    // A long list is cut short: the box must still fit on the screen.
    constexpr std::size_t kShown = 20;
    QString text;
    if (!result.failures.empty()) {
        text += QCoreApplication::translate("qm::app::ErrorBox", "%1: %2 of %3 could not be done:\n")
                    .arg(what)
                    .arg(result.failures.size())
                    .arg(result.total);
    }
    std::size_t shown = 0;
    for (const auto* list : {&result.failures, &result.warnings}) {
        for (const qm::Problem& problem : *list) {
            // shown counts across both lists, so failures use up the 20 places first: with 25
            // failures and 3 warnings, 20 failures are listed and the tail reads "... and 8 more".
            if (shown++ >= kShown) break;
            text += QStringLiteral("\n%1: %2")
                        .arg(QString::fromStdString(problem.path), QString::fromStdString(problem.reason));
        }
    }
    const std::size_t all = result.failures.size() + result.warnings.size();
    if (all > kShown)
        text += QCoreApplication::translate("qm::app::ErrorBox", "\n... and %1 more").arg(all - kShown);
    // trimmed removes the leading newline when there are no failures and the text starts with a
    // problem line.
    prompts.ShowError(parent, ErrorTitle(), text.trimmed());
}

bool RunReportingErrors(Prompts& prompts, QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(prompts, parent, e.what());
    }
    return false;
}

void GuardedHandlers::Guarded(const std::function<void()>& handler) const {
    RunReportingErrors(prompts_, widget_->window(), handler);
}

}  // namespace qm::app
