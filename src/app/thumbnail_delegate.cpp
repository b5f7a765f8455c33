/*
 * Paints each cell of the picture grid. The cell gets a two-layer shadow, a selection frame,
 * caption bars above and below, the picture scaled between them, a border and a focus frame.
 * Colours come from GridColoursFor once, at construction, from the default palette. Elided
 * captions are cached per row with the width they were cut for. Scaled pictures are cached on the
 * model's Held entry and rebuilt only when their size or pixel ratio changes.
 */
#include "thumbnail_delegate.h"

#include "picture_list_model.h"
#include "wipe_image.h"

#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QStyleOptionViewItem>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace qm::app {
namespace {

// Relative sRGB luminance: each channel is linearised and then weighted. Black gives 0 and white
// gives 1. Mid grey at 0.5 per channel linearises to about 0.214.
double Luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

}  // namespace

// Ranges from 1 for equal luminance to 21 for black on white, which is 1.05 / 0.05. The order of a
// and b does not matter.
double ContrastRatio(const QColor& a, const QColor& b) {
    const double lighter = std::max(Luminance(a), Luminance(b));
    const double darker = std::min(Luminance(a), Luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

GridColours GridColoursFor(const QPalette& palette) {
    GridColours colours;
    const QColor base = palette.color(QPalette::Base);
    const QColor text = palette.color(QPalette::Text);
    // A near-white base with near-black text becomes pure white, with a black border and a red
    // selection. Any other palette, dark or high-contrast, is used as it is.
    if (Luminance(base) >= 0.9 && Luminance(text) <= 0.1) {
        colours.background = Qt::white;
        colours.border = Qt::black;
        colours.selection = Qt::red;
    } else {
        colours.background = base;
        colours.border = text;
        colours.selection = palette.color(QPalette::Highlight);
    }
    // The hint needs a contrast of at least 4.5, falling back to the text colour. If that also
    // fails, black or white is used. At luminance 0.18 black gives about 4.6 and white about 4.57,
    // so the threshold sits near their crossover.
    const QColor placeholder = palette.color(QPalette::PlaceholderText);
    colours.hint = ContrastRatio(placeholder, colours.background) >= 4.5 ? placeholder : text;
    if (ContrastRatio(colours.hint, colours.background) < 4.5)
        colours.hint = Luminance(colours.background) > 0.18 ? Qt::black : Qt::white;
    return colours;
}

// Text that fits is returned unchanged. Empty text, or a width too small even for the ellipsis,
// falls back to ordinary right elision.
QString ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    const int room = width - metrics.horizontalAdvance(ellipsis);
    if (room <= 0 || text.isEmpty()) return metrics.elidedText(text, Qt::ElideRight, width);
    // The end first, leaving room for one character of the start; then as
    // much of the start as fits beside it.
    const int firstWidth = metrics.horizontalAdvance(text.left(1));
    // Example with equal character widths: the text "IMG_0042.jpg" (12 characters) in a width of 9
    // characters. The room is 8 and the first character takes 1, so the tail grows to 7
    // ("042.jpg"). The remaining 1 holds the head "I", giving "I…042.jpg".
    qsizetype tail = 0;
    while (tail < text.size() - 1 &&
           metrics.horizontalAdvance(text.right(tail + 1)) <= std::max(0, room - firstWidth))
        ++tail;
    const int left = room - metrics.horizontalAdvance(text.right(tail));
    qsizetype head = 0;
    while (head + tail < text.size() - 1 && metrics.horizontalAdvance(text.left(head + 1)) <= left) ++head;
    return text.left(head) + ellipsis + text.right(tail);
}

ThumbnailDelegate::ThumbnailDelegate(PictureListModel& model, QObject* parent)
    : QAbstractItemDelegate(parent), model_(model), colours_(GridColoursFor(QPalette())) {}

void ThumbnailDelegate::SetCaptionFont(const QFont& font) {
    captionFont_ = font;
    ForgetAll();
}

int ThumbnailDelegate::CaptionHeight() const {
    return QFontMetrics(captionFont_).height() + 2;
}

// Example: a 100×120 cell with 16 px captions gives a 94×84 area. It is inset 3 px at the sides,
// starts 18 px from the top, and leaves 2 px next to each caption.
QRect ThumbnailDelegate::PictureArea(const QRect& cell) const {
    const int caption = CaptionHeight();
    return QRect(cell.left() + 3, cell.top() + caption + 2, cell.width() - 6,
                 cell.height() - 2 * caption - 4);
}

QSize ThumbnailDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    // Every cell has the size the grid gives it.
    return option.rect.size();
}

// operator[] creates a missing entry with a width that will not match. Texts are rebuilt only when
// the width differs, so new texts at the same row appear only after the cache is cleared, as
// SetCaptionFont does.
const ThumbnailDelegate::ShownTexts& ThumbnailDelegate::Shown(int row, int width) const {
    ShownTexts& shown = shown_[row];
    if (shown.width != width) {
        const PictureListModel::Item& item = model_.At(row);
        const QFontMetrics metrics(captionFont_);
        // Cut in the middle: a file name keeps its number and extension.
        shown.top = ElideKeepingEnd(item.topText, metrics, width);
        shown.bottom = metrics.elidedText(item.bottomText, Qt::ElideMiddle, width);
        shown.width = width;
    }
    return shown;
}

// Keeps rows first to last inclusive and drops the cached captions of every other row.
void ThumbnailDelegate::ForgetOutside(int first, int last) const {
    std::erase_if(shown_, [&](const auto& entry) { return entry.first < first || entry.first > last; });
}

// Returns null when the model holds no picture for the row, or when the scaled size is empty. The
// size is in device pixels. Example: a 94×84 area at ratio 2 is a 188×168 box, and a 400×300
// picture fits it as 188×141.
const QImage* ThumbnailDelegate::FittedPicture(int row, const QSize& area, qreal ratio) const {
    PictureListModel::Held* held = model_.HeldAt(row);
    if (held == nullptr) return nullptr;
    const QSize wanted = held->picture.size().scaled(area * ratio, Qt::KeepAspectRatio);
    if (wanted.isEmpty()) return nullptr;
    if (held->fitted.size() != wanted || held->fitted.devicePixelRatio() != ratio) {
        // The previous scaled copy is wiped before it is replaced.
        WipeImage(held->fitted);
        held->fitted = held->picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        held->fitted.setDevicePixelRatio(ratio);
    }
    return &held->fitted;
}

void ThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    const int row = index.row();
    const QRect& cell = option.rect;
    // Photo-like: each cell lies on the background with a soft shadow, two
    // layers whose parts outside the cell are filled (the cell covers the
    // rest). Under a right-to-left layout the shadow falls to the left.
    const bool mirrored = option.direction == Qt::RightToLeft;
    // Both strips of each layer have alpha 36. Where the kShadow and kShadow - 1 layers overlap,
    // the shadow is darker, giving a soft edge.
    for (int offset : {kShadow, kShadow - 1}) {
        const QColor shadow(0, 0, 0, 36);
        const int side = mirrored ? cell.left() - offset : cell.right() + 1;
        painter->fillRect(QRect(side, cell.top() + offset, offset, cell.height()), shadow);
        painter->fillRect(QRect(mirrored ? cell.left() : cell.left() + offset, cell.bottom() + 1,
                                cell.width() - offset, offset),
                          shadow);
    }
    // Filled before the background, so only a kSelectionWidth frame around the cell stays visible.
    if (option.state & QStyle::State_Selected) {
        painter->fillRect(cell.adjusted(-kSelectionWidth, -kSelectionWidth, kSelectionWidth, kSelectionWidth),
                          colours_.selection);
    }
    painter->fillRect(cell, colours_.background);

    const int caption = CaptionHeight();
    const QRect top(cell.left(), cell.top(), cell.width(), caption);
    const QRect bottom(cell.left(), cell.bottom() + 1 - caption, cell.width(), caption);
    painter->fillRect(top, option.palette.color(QPalette::Button));
    painter->fillRect(bottom, option.palette.color(QPalette::Button));
    painter->setFont(captionFont_);
    painter->setPen(option.palette.color(QPalette::ButtonText));
    // The width subtracts the 3 px insets of both caption rectangles and is clamped at 0 for very
    // narrow cells.
    const ShownTexts& shown = Shown(row, std::max(0, cell.width() - 6));
    painter->drawText(top.adjusted(3, 0, -3, 0), Qt::AlignCenter, shown.top);
    painter->drawText(bottom.adjusted(3, 0, -3, 0), Qt::AlignCenter, shown.bottom);

    const QRect area = PictureArea(cell);
    if (area.width() > 0 && area.height() > 0) {
        // The picture is scaled for the device's pixel ratio, so it stays sharp on high-density
        // screens.
        const qreal ratio = painter->device()->devicePixelRatioF();
        if (const QImage* fitted = FittedPicture(row, area.size(), ratio)) {
            // The picture is centred by its device-independent size. At ratio 2 an image 188×141
            // pixels wide occupies about 94×71.
            const QSize size = fitted->deviceIndependentSize().toSize();
            const QPoint at(area.left() + (area.width() - size.width()) / 2,
                            area.top() + (area.height() - size.height()) / 2);
            painter->drawImage(at, *fitted);
        }
    }

    painter->setPen(colours_.border);
    painter->setBrush(Qt::NoBrush);
    // A 1 px pen drawRect reaches one pixel past the right and bottom edges, hence the -1.
    painter->drawRect(cell.adjusted(0, 0, -1, -1));

    if (option.state & QStyle::State_HasFocus) {
        // The frame lies one pixel outside the picture area. It is drawn only when the view's
        // widget supplies a style.
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = area.adjusted(-1, -1, 1, 1);
        focus.backgroundColor = colours_.background;
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : nullptr;
        if (style != nullptr) style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
}

}  // namespace qm::app
