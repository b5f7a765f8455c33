#include "import_filter.h"

#include <QStringList>

#include "vault/image_files.h"

namespace qm::app {
namespace {

QString DefaultPatterns() {
    QStringList patterns;
    for (std::string_view ext : qm::ImportableExtensions()) {
        patterns << QStringLiteral("*") + QString::fromLatin1(ext.data(), qsizetype(ext.size()));
    }
    return patterns.join(QLatin1Char(';'));
}

}  // namespace

const std::vector<ImportFilterEntry>& ImportFilterEntries() {
    static const std::vector<ImportFilterEntry> entries = {
        {QStringLiteral(
             "Common Graphic Files (*.tif;*.gif;*.jpg;*.pcx;*.bmp;*.ico;*.cur;*.png;*.wmf;*.emf;*.tga;"
             "*.pxm;*.wbmp;*.jp2;*.j2k;*.dcx;*.crw;*.psd;*.iev;*.lyr;*.all;*.avi;*.mpg;*.wmv)"),
         // Whatever the folder import takes: the classic thirteen first.
         DefaultPatterns()},
        {QStringLiteral("TIFF Bitmap (*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif)"),
         QStringLiteral("*.tif;*.tiff;*.fax;*.g3n;*.g3f;*.xif")},
        {QStringLiteral("CompuServe Bitmap (*.gif)"), QStringLiteral("*.gif")},
        {QStringLiteral("JPEG Bitmap (*.jpg;*.jpeg;*.jpe;*.jif)"),
         QStringLiteral("*.jpg;*.jpeg;*.jpe;*.jif")},
        {QStringLiteral("PaintBrush (*.pcx)"), QStringLiteral("*.pcx")},
        {QStringLiteral("Windows Bitmap (*.bmp;*.dib;*.rle)"), QStringLiteral("*.bmp;*.dib;*.rle")},
        {QStringLiteral("Portable Network Graphics (*.png)"), QStringLiteral("*.png")},
        {QStringLiteral("Windows Metafile (*.wmf)"), QStringLiteral("*.wmf")},
        {QStringLiteral("Targa Bitmap (*.tga;*.targa;*.vda;*.icb;*.vst;*.pix)"),
         QStringLiteral("*.tga;*.targa;*.vda;*.icb;*.vst;*.pix")},
        {QStringLiteral("Portable Pixmap, GrayMap, BitMap (*.pxm;*.ppm;*.pgm;*.pbm)"),
         QStringLiteral("*.pxm;*.ppm;*.pgm;*.pbm")},
        {QStringLiteral("Wireless Bitmap (*.wbmp)"), QStringLiteral("*.wbmp")},
        {QStringLiteral("JPEG2000 (*.jp2)"), QStringLiteral("*.jp2")},
        {QStringLiteral(
             "Camera RAW (*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2)"),
         QStringLiteral("*.crw;*.cr2;*.nef;*.raw;*.pef;*.raf;*.x3f;*.bay;*.orf;*.srf;*.mrw;*.dcr;*.sr2")},
        {QStringLiteral("Photoshop PSD (*.psd)"), QStringLiteral("*.psd")},
        // An addition to the classic fourteen entries.
        {QStringLiteral("Modern photos (*.heic;*.heif;*.avif;*.webp;*.jxl)"),
         QStringLiteral("*.heic;*.heif;*.avif;*.webp;*.jxl")},
    };
    return entries;
}

QString ImportFilter() {
    QStringList filters;
    for (const ImportFilterEntry& entry : ImportFilterEntries()) {
        // Qt reads a filter's patterns from its last parentheses, separated
        // by spaces, and matches them in the case they are written: each
        // comes in lower and in upper case.
        const QString lower = QString(entry.patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters << entry.description + QStringLiteral(" (") + lower + QLatin1Char(' ') + lower.toUpper() +
                       QLatin1Char(')');
    }
    return filters.join(QStringLiteral(";;"));
}

}  // namespace qm::app
