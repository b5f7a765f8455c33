#pragma once

#include <QApplication>

namespace qm::app {

class Prompts;

// The application object. Handlers report their own errors through
// RunReportingErrors; whatever still escapes an event handler lands here and
// is shown in the default error box, and the event loop goes on.
class QuillmoorApplication : public QApplication {
    Q_OBJECT
public:
    QuillmoorApplication(int& argc, char** argv, Prompts& prompts);

    bool notify(QObject* receiver, QEvent* event) override;

    Prompts& prompts() { return prompts_; }

private:
    Prompts& prompts_;
};

}  // namespace qm::app
