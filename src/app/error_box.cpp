#include "error_box.h"

#include "prompts.h"
#include "version.h"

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

bool RunReportingErrors(Prompts& prompts, QWidget* parent, const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& e) {
        ShowErrorBox(prompts, parent, e.what());
    }
    return false;
}

}  // namespace qm::app
