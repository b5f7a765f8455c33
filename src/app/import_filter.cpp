/*
 * Builds the picture dialog's name-filter list. A table of description and pattern pairs is built
 * once; its first entry takes its patterns from the folder import's extension list. ImportFilter
 * turns each entry into the QFileDialog form and translates the descriptions at that moment. The
 * descriptions are stored untranslated; QT_TRANSLATE_NOOP only marks them for extraction under the
 * context that ImportFilter later passes to translate.
 */
#include "import_filter.h"

#include <QStringList>

#include "vault/image_files.h"

#include <QCoreApplication>

namespace qm::app {
namespace {

// Puts a "*" before each importable extension, in the order ImportableExtensions gives them,
// joined by ";".
QString DefaultPatterns() {
    QStringList patterns;
    for (std::string_view ext : qm::ImportableExtensions()) {
        patterns << QStringLiteral("*") + QString::fromLatin1(ext.data(), qsizetype(ext.size()));
    }
    return patterns.join(QLatin1Char(';'));
}

}  // namespace

// A function-local static: the table is built on the first call, and the reference stays valid for
// the program's life.
const std::vector<ImportFilterEntry>& ImportFilterEntries() {
    static const std::vector<ImportFilterEntry> entries = {
        {QStringLiteral(QT_TRANSLATE_NOOP(
             "qm::app::ImportFilter",
             "Common Graphic Files (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;"
             "*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.avi;*.mpg;*.wmv)")),
         // Whatever the folder import takes: the classic thirteen first.
         DefaultPatterns()},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter",
                                          "TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)")),
         QStringLiteral("*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "CompuServe Bitmap (*.gif)")),
         QStringLiteral("*.gif")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)")),
         QStringLiteral("*.jpg;*.jpeg;*.jpe;*.jif")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "PaintBrush (*.pcx)")),
         QStringLiteral("*.pcx")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "Windows Bitmap (*.bmp;*.dib;*.rle)")),
         QStringLiteral("*.bmp;*.dib;*.rle")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "Portable Network Graphics (*.png)")),
         QStringLiteral("*.png")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "Windows Metafile (*.wmf)")),
         QStringLiteral("*.wmf")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter",
                                          "Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)")),
         QStringLiteral("*.tga;*.targa;*.vda;*.icb;*.vst;*.pix")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter",
                                          "Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)")),
         QStringLiteral("*.pxm;*.ppm;*.pgm;*.pbm")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "Wireless Bitmap (*.wbmp)")),
         QStringLiteral("*.wbmp")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "JPEG2000 (*.jp2)")),
         QStringLiteral("*.jp2")},
        {QStringLiteral(QT_TRANSLATE_NOOP(
             "qm::app::ImportFilter",
             "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)")),
         QStringLiteral("*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2")},
        {QStringLiteral(QT_TRANSLATE_NOOP("qm::app::ImportFilter", "Photoshop PSD (*.psd)")),
         QStringLiteral("*.psd")},
        // An addition to the classic fourteen entries.
        {QStringLiteral(
             QT_TRANSLATE_NOOP("qm::app::ImportFilter", "Modern photos (*.heic;*.heif;*.avif;*.webp;*.jxl)")),
         QStringLiteral("*.heic;*.heif;*.avif;*.webp;*.jxl")},
    };
    return entries;
}

// For example, patterns "*.jpg;*.jpeg" become "*.jpg *.jpeg". The entry then reads "JPEG Bitmap
// (*.jpg;*.jpeg;*.jpe;*.jif) (*.jpg *.jpeg *.JPG *.JPEG)", of which Qt reads only the last
// parentheses.
QString ImportFilter() {
    QStringList filters;
    for (const ImportFilterEntry& entry : ImportFilterEntries()) {
        // Qt reads a filter's patterns from its last parentheses, separated
        // by spaces, and matches them in the case they are written: each
        // comes in lower and in upper case.
        const QString lower = QString(entry.patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        // The context must match the one given to QT_TRANSLATE_NOOP; without a translation the
        // stored text comes back as is.
        const QString description =
            QCoreApplication::translate("qm::app::ImportFilter", entry.description.toUtf8().constData());
        filters << description + QStringLiteral(" (") + lower + QLatin1Char(' ') + lower.toUpper() +
                       QLatin1Char(')');
    }
    // Entries are separated by ";;", the separator QFileDialog splits filters on.
    return filters.join(QStringLiteral(";;"));
}

}  // namespace qm::app
