#include "quillmoor_application.h"

#include "error_box.h"
#include "icons.h"
#include "version.h"

#include <exception>

namespace qm::app {

QuillmoorApplication::QuillmoorApplication(int& argc, char** argv, Prompts& prompts)
    : QApplication(argc, argv), prompts_(prompts) {
    // The application title, which is also the caption of the error box.
    setApplicationName(QString::fromUtf8(qm::version::ProductName));
    setApplicationVersion(QString::fromUtf8(qm::version::FileVersion));
    setWindowIcon(ProgramIcon());
}

bool QuillmoorApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowErrorBox(prompts_, activeWindow(), e.what());
    }
    return false;
}

}  // namespace qm::app
