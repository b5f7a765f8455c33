/*
 * Turns a drop's URL list into local file and folder paths, and paints the pixmap shown while
 * dragging. DroppedFrom keeps folders as they are, and keeps files only when their lower-cased
 * suffix is among the extensions gathered once from the import filter patterns. DragPicture draws
 * on a 76 x 76 transparent pixmap: a white card with the thumbnail centred in it, a second card
 * offset behind it for more than one picture, and a red count badge at the top right.
 */
#include "dropped_files.h"

#include "import_filter.h"
#include "window_look.h"

#include <QFileInfo>
#include <QMimeData>
#include <QPainter>
#include <QSet>
#include <QUrl>

namespace qm::app {
namespace {

// The extensions of the open-picture dialog's patterns ("*.jpg"), lower case.
const QSet<QString>& ImportableExtensions() {
    // Built once, on first use; patterns not of the form "*.ext" add nothing.
    static const QSet<QString> extensions = [] {
        QSet<QString> all;
        for (const ImportFilterEntry& entry : ImportFilterEntries()) {
            for (const QString& pattern : entry.patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                // "*.JPEG" yields "jpeg"; suffix() is the part after the last dot, so
                // "photo.x.JPEG" matches it.
                if (pattern.startsWith(QStringLiteral("*."))) all.insert(pattern.mid(2).toLower());
            }
        }
        return all;
    }();
    return extensions;
}

}  // namespace

DroppedFiles DroppedFrom(const QMimeData* data) {
    DroppedFiles dropped;
    // Null data or no URLs gives a result whose empty() is true.
    if (data == nullptr || !data->hasUrls()) return dropped;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile()) continue;
        const QFileInfo info(url.toLocalFile());
        // Remote URLs, paths that are neither folders nor files, and files with other extensions
        // are dropped without notice.
        if (info.isDir()) {
            dropped.folders.push_back(info.absoluteFilePath().toStdString());
        } else if (info.isFile() && ImportableExtensions().contains(info.suffix().toLower())) {
            dropped.files.push_back(info.absoluteFilePath().toStdString());
        }
    }
    return dropped;
}

QPixmap DragPicture(const QImage& thumbnail, int count) {
    constexpr int kSide = 64;
    // The extra 12 pixels hold the back card, shifted 5 right and 5 up, and the badge above the
    // card.
    QPixmap picture(kSide + 12, kSide + 12);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // Scaled to fit 64 x 64 with the aspect ratio kept: a 4000 x 3000 thumbnail becomes 64 x 48
    // and is drawn (64 - 48) / 2 = 8 pixels below the card's top.
    const QImage scaled = thumbnail.isNull()
                              ? QImage()
                              : thumbnail.scaled(kSide, kSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // More than one: a second card behind the first.
    const QRect card(0, 12, kSide, kSide);
    if (count > 1) {
        painter.setPen(QColor(0, 0, 0, 120));
        painter.setBrush(Qt::white);
        painter.drawRect(card.translated(5, -5).adjusted(0, 0, -1, -1));
    }
    painter.setPen(QColor(0, 0, 0, 160));
    painter.setBrush(Qt::white);
    painter.drawRect(card.adjusted(0, 0, -1, -1));
    if (!scaled.isNull()) {
        painter.drawImage(
            QPoint(card.x() + (kSide - scaled.width()) / 2, card.y() + (kSide - scaled.height()) / 2),
            scaled);
    }
    // The count, in a red badge at the top right.
    QFont font = AppFont();
    font.setBold(true);
    painter.setFont(font);
    const QString text = QString::number(count);
    // At least 22 wide, so one digit gives a circle of radius 11; longer counts stretch it into a
    // pill.
    const int width = std::max(22, painter.fontMetrics().horizontalAdvance(text) + 10);
    const QRect badge(picture.width() - width, 0, width, 22);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xd0, 0x20, 0x20));
    painter.drawRoundedRect(badge, 11, 11);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, text);
    painter.end();
    return picture;
}

}  // namespace qm::app
