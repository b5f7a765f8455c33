/*
 * Installs two translators, each owned by the application object: the program's own from its
 * resources, else the English file for its plural forms, and Qt's from its library's translations
 * path. A translator that does not load is never installed.
 */
#include "translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qm::app {

void InstallTranslations() {
    QCoreApplication* app = QCoreApplication::instance();
    const QLocale locale = QLocale::system();
    // The program carries its translations as resources (translations/*.ts).
    auto* ours = new QTranslator(app);
    // The locale form tries the system's UI languages in order, looking for files named like
    // quillmoor_<language> under the resource prefix.
    if (ours->load(locale, QStringLiteral("quillmoor"), QStringLiteral("_"), QStringLiteral(":/i18n")) ||
        ours->load(QStringLiteral(":/i18n/quillmoor_en.qm"))) {
        QCoreApplication::installTranslator(ours);
    }
    auto* qt = new QTranslator(app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(qt);
    }
}

}  // namespace qm::app
