#include "quillmoor_application.h"

#include "error_box.h"
#include "icons.h"
#include "translations.h"
#include "version.h"

#include <QSettings>

#include <exception>

namespace qm::app {

QuillmoorApplication::QuillmoorApplication(int& argc, char** argv, Prompts& prompts)
    : QApplication(argc, argv), prompts_(prompts) {
    // The application title, which is also the caption of the error box.
    setApplicationName(QString::fromUtf8(qm::version::ProductName));
    setApplicationVersion(QString::fromUtf8(qm::version::FileVersion));
    setWindowIcon(ProgramIcon());
    InstallTranslations();
    // Qt's file dialog records the folders it visited in the user's shared
    // QtProject.conf and cannot be told not to. The program keeps nothing
    // through QSettings, so the user scope points where no file can be made:
    // the import and export folders are remembered nowhere outside the vault.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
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
