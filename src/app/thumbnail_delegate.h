#pragma once

#include <QAbstractItemDelegate>
#include <QColor>
#include <QFont>
#include <QFontMetrics>
#include <QString>

#include <unordered_map>

class QPalette;

namespace qm::app {

class PictureListModel;

// The colours of the grid. On the ordinary light palette it keeps its
// photo-like look, a white background, black cell borders and a red
// selection frame; any other palette (dark, high contrast) gives its own
// base, text and highlight colours, so that the cells read as the rest of
// the desktop does.
struct GridColours {
    QColor background;
    QColor border;
    QColor selection;
    QColor hint;  // the empty grid's hint, at a contrast of 4.5:1 at least
};
GridColours GridColoursFor(const QPalette& palette);

// The contrast ratio of two colours as the web's accessibility guidelines
// count it, from 1 (the same) to 21 (black on white).
double ContrastRatio(const QColor& a, const QColor& b);

// Paints one picture's cell of the thumbnail grid: the caption above (the
// file name, elided in the middle with "…" keeping its end) and below (the
// size), the picture fitted between them, a cell border, a soft shadow, a
// selection frame round a selected cell and the focus frame on the current
// one. The shadow and the frame lie outside the cell, in the gap round it.
// Captions are elided once per row and width and kept until Forget.
class ThumbnailDelegate : public QAbstractItemDelegate {
    Q_OBJECT
public:
    static constexpr int kSelectionWidth = 3;
    static constexpr int kShadow = 3;

    ThumbnailDelegate(PictureListModel& model, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    void SetCaptionFont(const QFont& font);
    const QFont& CaptionFont() const { return captionFont_; }
    int CaptionHeight() const;
    // The part of cell the picture is fitted into.
    QRect PictureArea(const QRect& cell) const;
    void SetColours(const GridColours& colours) { colours_ = colours; }
    const GridColours& Colours() const { return colours_; }

    // The captions of row as drawn in a cell width pixels wide.
    struct ShownTexts {
        int width = -1;
        QString top;
        QString bottom;
    };
    const ShownTexts& Shown(int row, int width) const;
    // Forgets the elided captions of one row, of those outside [first,
    // last], or of all.
    void Forget(int row) const { shown_.erase(row); }
    void ForgetOutside(int first, int last) const;
    void ForgetAll() const { shown_.clear(); }

private:
    const QImage* FittedPicture(int row, const QSize& area, qreal ratio) const;

    PictureListModel& model_;
    QFont captionFont_;
    GridColours colours_;
    mutable std::unordered_map<int, ShownTexts> shown_;
};

// text cut to width pixels in metrics with "…" in the middle, giving the end
// the larger part: a picture's number and extension stay ("fl…0012.jpg").
QString ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace qm::app
