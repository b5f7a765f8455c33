#include "thumbnail_grid.h"

#include "window_look.h"

#include "platform/paths.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace qm::app {
namespace {

constexpr int kShadow = 3;

}  // namespace

QString ElideKeepingEnd(const QString& text, const QFontMetrics& metrics, int width) {
    if (metrics.horizontalAdvance(text) <= width) return text;
    const QString ellipsis(QChar(0x2026));
    const int room = width - metrics.horizontalAdvance(ellipsis);
    if (room <= 0 || text.isEmpty()) return metrics.elidedText(text, Qt::ElideRight, width);
    // The end first, leaving room for one character of the start; then as
    // much of the start as fits beside it.
    const int firstWidth = metrics.horizontalAdvance(text.left(1));
    qsizetype tail = 0;
    while (tail < text.size() - 1 &&
           metrics.horizontalAdvance(text.right(tail + 1)) <= std::max(0, room - firstWidth))
        ++tail;
    const int left = room - metrics.horizontalAdvance(text.right(tail));
    qsizetype head = 0;
    while (head + tail < text.size() - 1 && metrics.horizontalAdvance(text.left(head + 1)) <= left) ++head;
    return text.left(head) + ellipsis + text.right(tail);
}

QString UprightSizeText(const QString& storedSize, const QSize& upright) {
    const QStringList parts = storedSize.split(QLatin1Char('x'));
    if (parts.size() != 2 || upright.isEmpty()) return storedSize;
    bool widthOk = false;
    bool heightOk = false;
    const qulonglong width = parts[0].toULongLong(&widthOk);
    const qulonglong height = parts[1].toULongLong(&heightOk);
    if (!widthOk || !heightOk || width == height) return storedSize;
    // A thumbnail a few pixels off square says nothing about the turn.
    const bool storedWide = width > height;
    if (std::abs(upright.width() - upright.height()) <= 1) return storedSize;
    const bool shownWide = upright.width() > upright.height();
    return storedWide == shownWide ? storedSize : parts[1] + QLatin1Char('x') + parts[0];
}

ThumbnailGrid::ThumbnailGrid(QWidget* parent) : QAbstractScrollArea(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Always there, so that showing it never changes the width the columns
    // were counted for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    captionFont_ = AppFont();
    captionFont_.setPointSize(8);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

ThumbnailGrid::~ThumbnailGrid() {
    for (auto& [index, held] : held_) Drop(held);
}

void ThumbnailGrid::Drop(Held& held) {
    WipeImage(held.picture);
    WipeImage(held.fitted);
}

void ThumbnailGrid::ViewMoved() {
    const auto [first, last] = KeptRange();
    const auto outside = [first = first, last = last](int index) { return index < first || index > last; };
    for (auto held = held_.begin(); held != held_.end();) {
        if (outside(held->first)) {
            Drop(held->second);
            held = held_.erase(held);
        } else {
            ++held;
        }
    }
    std::erase_if(shown_, [&](const auto& entry) { return outside(entry.first); });
    emit ViewChanged();
}

int ThumbnailGrid::AppendItem(const QString& topText, const QString& bottomText, const qm::ItemTag& tag,
                              const QImage& picture) {
    Item item;
    item.topText = topText;
    item.bottomText = bottomText;
    item.tag = tag;
    items_.push_back(std::move(item));
    const int index = Count() - 1;
    UpdateScrollBars();
    SetPicture(index, picture);
    viewport()->update(
        ItemRect(index).adjusted(-kSelectionWidth, -kSelectionWidth, kShadow + 1, kShadow + 1));
    ViewMoved();
    return index;
}

NewGridItems::NewGridItems(std::vector<qm::ItemTag>&& tags) {
    items_.reserve(tags.size());
    for (qm::ItemTag& tag : tags) items_.emplace_back().tag = std::move(tag);
}

NewGridItems::NewGridItems(const std::string& folder, const std::vector<std::string>& names) {
    items_.reserve(names.size());
    for (const std::string& name : names)
        items_.emplace_back().tag.thumbnailPath = qm::platform::JoinPath(folder, name);
}

void ThumbnailGrid::AppendItems(std::vector<qm::ItemTag>&& tags) {
    AppendItems(NewGridItems(std::move(tags)));
}

void ThumbnailGrid::AppendItems(NewGridItems&& items) {
    if (items_.empty()) {
        // Tens of thousands of fresh items cost the GUI thread nothing.
        items_ = std::move(items.items_);
    } else {
        items_.insert(items_.end(), std::make_move_iterator(items.items_.begin()),
                      std::make_move_iterator(items.items_.end()));
    }
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SetDetails(int index, const QString& topText, const QString& bottomText,
                               const qm::ItemTag& tag, qint64 byteSize) {
    if (index < 0 || index >= Count()) return;
    Item& item = items_[index];
    item.topText = topText;
    item.bottomText = bottomText;
    item.tag = tag;
    if (item.selected) {
        selectedBytes_ += std::max<qint64>(0, byteSize) - std::max<qint64>(0, item.byteSize);
        SelectionTouched();
    }
    item.byteSize = byteSize;
    shown_.erase(index);
    viewport()->update(ItemRect(index));
}

void ThumbnailGrid::SetPicture(int index, const QImage& picture, const QImage& fitted) {
    if (index < 0 || index >= Count()) return;
    if (const auto old = held_.find(index); old != held_.end()) {
        Drop(old->second);
        held_.erase(old);
    }
    const auto [first, last] = KeptRange();
    if (!picture.isNull() && index >= first && index <= last) held_[index] = Held{picture, fitted};
    viewport()->update(ItemRect(index));
}

void ThumbnailGrid::Clear() {
    for (auto& [index, held] : held_) Drop(held);
    held_.clear();
    shown_.clear();
    items_.clear();
    if (!selectionOrder_.empty()) SelectionTouched();
    selectionOrder_.clear();
    selectedBytes_ = 0;
    banding_ = false;
    current_ = -1;
    anchor_ = -1;
    deferredSelectOnly_ = -1;
    ++generation_;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SetSelected(int index, bool selected) {
    if (index < 0 || index >= Count()) return;
    Item& item = items_[index];
    if (item.selected == selected) return;
    item.selected = selected;
    if (selected) {
        selectionOrder_.push_back(index);
    } else {
        selectionOrder_.erase(std::find(selectionOrder_.begin(), selectionOrder_.end(), index));
    }
    if (item.byteSize > 0) selectedBytes_ += selected ? item.byteSize : -item.byteSize;
    SelectionTouched();
    viewport()->update();
}

void ThumbnailGrid::SelectionTouched() {
    // SelectAll of tens of thousands says so once.
    if (selectionSignalPosted_) return;
    selectionSignalPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            selectionSignalPosted_ = false;
            emit SelectionChanged();
        },
        Qt::QueuedConnection);
}

void ThumbnailGrid::SelectAll() {
    for (int i = 0; i < Count(); ++i) SetSelected(i, true);
}

void ThumbnailGrid::DeselectAll() {
    for (int index : selectionOrder_) items_[index].selected = false;
    if (!selectionOrder_.empty()) SelectionTouched();
    selectionOrder_.clear();
    selectedBytes_ = 0;
    viewport()->update();
}

void ThumbnailGrid::SetCurrentIndex(int index) {
    current_ = (index >= 0 && index < Count()) ? index : -1;
    viewport()->update();
}

void ThumbnailGrid::SetThumbSize(int width, int height) {
    if (width <= 0 || height <= 0) return;
    thumbWidth_ = width;
    thumbHeight_ = height;
    for (auto& [index, held] : held_) WipeImage(held.fitted);
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SetGridWidth(int columns) {
    columns = std::max(0, columns);
    if (columns == gridWidth_) return;
    gridWidth_ = columns;
    // One row runs sideways, so it needs the horizontal bar instead.
    setHorizontalScrollBarPolicy(SingleRow() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    if (!SingleRow()) horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

int ThumbnailGrid::ClientWidth() const {
    return viewport()->width();
}

int ThumbnailGrid::Columns() const {
    return SingleRow() ? std::max(1, Count()) : gridWidth_;
}

QPoint ThumbnailGrid::CellOrigin(int index) const {
    const int column = SingleRow() ? index : index % gridWidth_;
    const int row = SingleRow() ? 0 : index / gridWidth_;
    return {kHorizBorder + column * (thumbWidth_ + kHorizBorder),
            kVertBorder + row * (thumbHeight_ + kVertBorder)};
}

QPoint ThumbnailGrid::ScrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect ThumbnailGrid::ItemRect(int index) const {
    return {CellOrigin(index) - ScrollOffset(), QSize(thumbWidth_, thumbHeight_)};
}

int ThumbnailGrid::ItemAt(const QPoint& pos) const {
    const QPoint p = pos + ScrollOffset();
    const int x = p.x() - kHorizBorder;
    const int y = p.y() - kVertBorder;
    if (x < 0 || y < 0) return -1;
    const int pitchX = thumbWidth_ + kHorizBorder;
    const int pitchY = thumbHeight_ + kVertBorder;
    if (x % pitchX >= thumbWidth_ || y % pitchY >= thumbHeight_) return -1;
    const int column = x / pitchX;
    const int row = y / pitchY;
    int index;
    if (SingleRow()) {
        if (row != 0) return -1;
        index = column;
    } else {
        if (column >= gridWidth_) return -1;
        index = row * gridWidth_ + column;
    }
    return index < Count() ? index : -1;
}

void ThumbnailGrid::EnsureVisible(int index) {
    if (index < 0 || index >= Count()) return;
    const QRect cell(CellOrigin(index), QSize(thumbWidth_, thumbHeight_));
    // With the gaps round it, so that the first row scrolls fully home.
    const QRect outer = cell.adjusted(-kHorizBorder, -kVertBorder, kHorizBorder, kVertBorder);
    const QSize view = viewport()->size();
    QScrollBar* vertical = verticalScrollBar();
    if (outer.top() < vertical->value()) {
        vertical->setValue(outer.top());
    } else if (outer.bottom() >= vertical->value() + view.height()) {
        vertical->setValue(outer.bottom() + 1 - view.height());
    }
    if (SingleRow()) {
        QScrollBar* horizontal = horizontalScrollBar();
        if (outer.left() < horizontal->value()) {
            horizontal->setValue(outer.left());
        } else if (outer.right() >= horizontal->value() + view.width()) {
            horizontal->setValue(outer.right() + 1 - view.width());
        }
    }
}

void ThumbnailGrid::BeginDrag(int threshold) {
    if (!leftDown_ || dragPending_ || dragging_ || banding_) return;
    dragPending_ = true;
    dragThreshold_ = threshold;
}

void ThumbnailGrid::UpdateScrollBars() {
    const QSize view = viewport()->size();
    const int pitchX = thumbWidth_ + kHorizBorder;
    const int pitchY = thumbHeight_ + kVertBorder;
    const int rows = Count() == 0 ? 0 : (SingleRow() ? 1 : (Count() + gridWidth_ - 1) / gridWidth_);
    const int contentHeight = kVertBorder + rows * pitchY;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, contentHeight - view.height()));
    vertical->setPageStep(std::max(1, view.height()));
    vertical->setSingleStep(std::max(1, pitchY / 4));
    QScrollBar* horizontal = horizontalScrollBar();
    if (SingleRow()) {
        const int contentWidth = kHorizBorder + Count() * pitchX;
        horizontal->setRange(0, std::max(0, contentWidth - view.width()));
        horizontal->setPageStep(std::max(1, view.width()));
        horizontal->setSingleStep(std::max(1, pitchX / 4));
    } else {
        horizontal->setRange(0, 0);
    }
}

int ThumbnailGrid::CaptionHeight() const {
    return QFontMetrics(captionFont_).height() + 2;
}

int ThumbnailGrid::CaptionWidth() const {
    return std::max(0, thumbWidth_ - 6);
}

const ThumbnailGrid::ShownTexts& ThumbnailGrid::Shown(int index) const {
    const Item& item = items_.at(index);
    ShownTexts& shown = shown_[index];
    const int width = CaptionWidth();
    if (shown.width != width) {
        const QFontMetrics metrics(captionFont_);
        // Cut in the middle: a file name keeps its number and extension.
        shown.top = ElideKeepingEnd(item.topText, metrics, width);
        shown.bottom = metrics.elidedText(item.bottomText, Qt::ElideMiddle, width);
        shown.width = width;
    }
    return shown;
}

QString ThumbnailGrid::ShownTopText(int index) const {
    return Shown(index).top;
}

QString ThumbnailGrid::ShownBottomText(int index) const {
    return Shown(index).bottom;
}

QImage ThumbnailGrid::Picture(int index) const {
    const auto held = held_.find(index);
    return held != held_.end() ? held->second.picture : QImage();
}

QString ThumbnailGrid::ToolTipText(int index) const {
    const Item& item = items_.at(index);
    if (item.topText.isEmpty() && item.byteSize < 0) return {};
    QStringList details;
    if (!item.bottomText.isEmpty()) {
        // The thumbnail shows the picture upright; the header has it as stored.
        const auto held = held_.find(index);
        details << (held != held_.end() ? UprightSizeText(item.bottomText, held->second.picture.size())
                                        : item.bottomText);
    }
    // Powers of 1000 and a point, whatever the system's language: "1.2 MB".
    if (item.byteSize >= 0)
        details << QLocale::c().formattedDataSize(item.byteSize, 1, QLocale::DataSizeSIFormat);
    if (details.isEmpty()) return item.topText;
    return item.topText + QStringLiteral(" \u2014 ") + details.join(QStringLiteral(", "));
}

QSize ThumbnailGrid::FitArea() const {
    return PictureArea(QRect(QPoint(), QSize(thumbWidth_, thumbHeight_))).size() * devicePixelRatioF();
}

QRect ThumbnailGrid::PictureArea(const QRect& cell) const {
    const int caption = CaptionHeight();
    return QRect(cell.left() + 3, cell.top() + caption + 2, cell.width() - 6,
                 cell.height() - 2 * caption - 4);
}

const QImage* ThumbnailGrid::FittedPicture(int index, const QSize& area) {
    Held& item = held_.at(index);
    const qreal ratio = devicePixelRatioF();
    const QSize wanted = item.picture.size().scaled(area * ratio, Qt::KeepAspectRatio);
    if (wanted.isEmpty()) return nullptr;
    if (item.fitted.size() != wanted || item.fitted.devicePixelRatio() != ratio) {
        WipeImage(item.fitted);
        item.fitted = item.picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        item.fitted.setDevicePixelRatio(ratio);
    }
    return &item.fitted;
}

void ThumbnailGrid::PaintCell(QPainter& painter, int index, const QRect& cell) {
    const Item& item = items_[index];
    // Photo-like: each cell lies on the white background with a soft shadow,
    // two layers whose parts outside the cell are filled (the cell covers
    // the rest).
    for (int offset : {kShadow, kShadow - 1}) {
        const QColor shadow(0, 0, 0, 36);
        painter.fillRect(QRect(cell.right() + 1, cell.top() + offset, offset, cell.height()), shadow);
        painter.fillRect(QRect(cell.left() + offset, cell.bottom() + 1, cell.width() - offset, offset),
                         shadow);
    }
    if (item.selected) {
        painter.fillRect(cell.adjusted(-kSelectionWidth, -kSelectionWidth, kSelectionWidth, kSelectionWidth),
                         Qt::red);
    }
    painter.fillRect(cell, Qt::white);

    const int caption = CaptionHeight();
    const QRect top(cell.left(), cell.top(), cell.width(), caption);
    const QRect bottom(cell.left(), cell.bottom() + 1 - caption, cell.width(), caption);
    const QColor face = palette().color(QPalette::Button);
    painter.fillRect(top, face);
    painter.fillRect(bottom, face);
    painter.setFont(captionFont_);
    painter.setPen(palette().color(QPalette::ButtonText));
    const ShownTexts& shown = Shown(index);
    painter.drawText(top.adjusted(3, 0, -3, 0), Qt::AlignCenter, shown.top);
    painter.drawText(bottom.adjusted(3, 0, -3, 0), Qt::AlignCenter, shown.bottom);

    const QRect area = PictureArea(cell);
    if (HasPicture(index) && area.width() > 0 && area.height() > 0) {
        if (const QImage* fitted = FittedPicture(index, area.size())) {
            const QSize size = fitted->deviceIndependentSize().toSize();
            const QPoint at(area.left() + (area.width() - size.width()) / 2,
                            area.top() + (area.height() - size.height()) / 2);
            painter.drawImage(at, *fitted);
        }
    }

    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(cell.adjusted(0, 0, -1, -1));

    if (index == current_ && hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = area.adjusted(-1, -1, 1, 1);
        focus.backgroundColor = Qt::white;
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

std::pair<int, int> ThumbnailGrid::ItemsIn(const QRect& area, int margin) const {
    if (items_.empty()) return {0, -1};
    // The first and last line of cells (rows, or columns in one row) that
    // reach into [from, to]: a line whose cells end in the gap before from,
    // or start in the gap after to, is out.
    const auto lines = [](int from, int to, int border, int size) {
        const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
        const int pitch = size + border;
        return std::pair{std::max(0, floorDiv(from - border - size, pitch) + 1),
                         floorDiv(to - border, pitch)};
    };
    if (SingleRow()) {
        const auto [first, last] =
            lines(area.left() - margin, area.right() + margin, kHorizBorder, thumbWidth_);
        return {first, std::min(Count() - 1, last)};
    }
    const auto [firstRow, lastRow] =
        lines(area.top() - margin, area.bottom() + margin, kVertBorder, thumbHeight_);
    return {firstRow * gridWidth_, std::min(Count() - 1, (lastRow + 1) * gridWidth_ - 1)};
}

std::pair<int, int> ThumbnailGrid::VisibleRange() const {
    return ItemsIn(viewport()->rect().translated(ScrollOffset()), 0);
}

std::pair<int, int> ThumbnailGrid::KeptRange() const {
    const QRect view = viewport()->rect().translated(ScrollOffset());
    const int screen = SingleRow() ? view.width() : view.height();
    const int pitch = SingleRow() ? thumbWidth_ + kHorizBorder : thumbHeight_ + kVertBorder;
    return ItemsIn(view, std::max(screen, kMinMarginRows * pitch));
}

bool ThumbnailGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = ItemAt(help->pos());
        const QString text = index >= 0 ? ToolTipText(index) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, viewport(), ItemRect(index));
        }
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ThumbnailGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (items_.empty()) {
        if (!emptyHint_.isEmpty()) {
            painter.setPen(palette().color(QPalette::PlaceholderText));
            painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16),
                             Qt::AlignCenter | Qt::TextWordWrap, emptyHint_);
        }
        return;
    }

    const int margin = kSelectionWidth + kShadow;
    const auto [first, last] = ItemsIn(viewport()->rect().translated(ScrollOffset()), margin);
    for (int i = first; i <= last; ++i) {
        const QRect cell = ItemRect(i);
        if (cell.adjusted(-margin, -margin, margin, margin).intersects(event->rect()))
            PaintCell(painter, i, cell);
    }
    if (banding_) {
        const QRect band = RubberBand();
        QColor fill = palette().color(QPalette::Highlight);
        painter.setPen(fill);
        fill.setAlpha(60);
        painter.setBrush(fill);
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

void ThumbnailGrid::SetEmptyHint(const QString& hint) {
    emptyHint_ = hint;
    viewport()->update();
}

QRect ThumbnailGrid::RubberBand() const {
    if (!banding_) return {};
    return QRect(bandStart_, bandEnd_).normalized().translated(-ScrollOffset());
}

void ThumbnailGrid::DragBand(const QPoint& pos) {
    // Past the edge of the view, the grid scrolls along.
    QScrollBar* vertical = verticalScrollBar();
    if (pos.y() < 0) vertical->setValue(vertical->value() + pos.y());
    if (pos.y() > viewport()->height())
        vertical->setValue(vertical->value() + pos.y() - viewport()->height());
    bandEnd_ = pos + ScrollOffset();
    const QRect band = QRect(bandStart_, bandEnd_).normalized();
    std::vector<int> wanted;
    const auto [first, last] = ItemsIn(band, 0);
    for (int i = first; i <= last; ++i) {
        if (QRect(CellOrigin(i), QSize(thumbWidth_, thumbHeight_)).intersects(band)) wanted.push_back(i);
    }
    // The items selected before the band (kept with Ctrl) first, then the band's.
    DeselectAll();
    for (int index : selectionBeforeBand_) SetSelected(index, true);
    for (int index : wanted) SetSelected(index, true);
    viewport()->update();
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    emit ClientWidthChanged(ClientWidth());
    ViewMoved();
}

void ThumbnailGrid::scrollContentsBy(int, int) {
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SelectOnly(int index) {
    DeselectAll();
    SetSelected(index, true);
}

void ThumbnailGrid::SelectRange(int from, int to, bool keepOthers) {
    if (!keepOthers) DeselectAll();
    const int step = from <= to ? 1 : -1;
    for (int i = from;; i += step) {
        SetSelected(i, true);
        if (i == to) break;
    }
}

void ThumbnailGrid::PressOn(int index, Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers & Qt::ControlModifier;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (index < 0) {
        if (!control && !shift) {
            DeselectAll();
            current_ = -1;
        }
    } else if (shift && anchor_ >= 0 && anchor_ < Count()) {
        SelectRange(anchor_, index, control);
        current_ = index;
    } else if (control) {
        SetSelected(index, !IsSelected(index));
        current_ = anchor_ = index;
    } else if (IsSelected(index)) {
        // Keep the selection until the release, so that it can be dragged.
        deferredSelectOnly_ = index;
        current_ = anchor_ = index;
    } else {
        SelectOnly(index);
        current_ = anchor_ = index;
    }
    viewport()->update();
}

void ThumbnailGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        leftDown_ = true;
        pressPos_ = pos;
        dragPending_ = false;
        dragHappened_ = false;
        afterDoubleClick_ = false;
        deferredSelectOnly_ = -1;
        const int index = ItemAt(pos);
        PressOn(index, event->modifiers());
        // From empty space, a drag draws a rubber band.
        if (index < 0) {
            banding_ = true;
            bandStart_ = bandEnd_ = pos + ScrollOffset();
            selectionBeforeBand_ = selectionOrder_;
        }
    }
    event->accept();
    emit MousePressed(event->button(), event->modifiers(), pos);
}

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit MouseMoved(event->buttons(), event->modifiers(), pos);
    if (banding_ && (event->buttons() & Qt::LeftButton)) {
        DragBand(pos);
        return;
    }
    if (!dragPending_ || !leftDown_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint moved = pos - pressPos_;
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < dragThreshold_) return;
    dragPending_ = false;
    dragging_ = true;
    dragHappened_ = true;
    deferredSelectOnly_ = -1;
    emit DragStarted();
    dragging_ = false;
    // The drag has taken this press: no further drag until the next one.
    leftDown_ = false;
}

void ThumbnailGrid::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (banding_) {
        banding_ = false;
        selectionBeforeBand_.clear();
        viewport()->update();
    }
    if (deferredSelectOnly_ >= 0 && !dragHappened_) SelectOnly(deferredSelectOnly_);
    deferredSelectOnly_ = -1;
    const bool click = leftDown_ && !dragHappened_ && !afterDoubleClick_;
    leftDown_ = false;
    dragPending_ = false;
    afterDoubleClick_ = false;
    if (click) emit Clicked();
}

void ThumbnailGrid::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    // The first click has already selected; the second press only views.
    if (event->button() == Qt::LeftButton) {
        leftDown_ = true;
        pressPos_ = pos;
        afterDoubleClick_ = true;
    }
    emit MousePressed(event->button(), event->modifiers(), pos);
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void ThumbnailGrid::MoveCurrent(int index, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) {
        if (anchor_ < 0 || anchor_ >= Count()) anchor_ = current_ >= 0 ? current_ : index;
        SelectRange(anchor_, index, modifiers & Qt::ControlModifier);
    } else if (!(modifiers & Qt::ControlModifier)) {
        SelectOnly(index);
        anchor_ = index;
    }
    current_ = index;
    EnsureVisible(index);
    viewport()->update();
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
    const int count = Count();
    if (count == 0) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int across = Columns();
    const int pitchY = thumbHeight_ + kVertBorder;
    const int page = across * std::max(1, viewport()->height() / pitchY);
    const int from = current_;
    int to = -1;
    switch (event->key()) {
        case Qt::Key_Left: to = from < 0 ? 0 : from - 1; break;
        case Qt::Key_Right: to = from < 0 ? 0 : from + 1; break;
        case Qt::Key_Up: to = from < 0 ? 0 : from - across; break;
        case Qt::Key_Down: to = from < 0 ? 0 : from + across; break;
        case Qt::Key_Home: to = 0; break;
        case Qt::Key_End: to = count - 1; break;
        case Qt::Key_PageUp: to = std::max(0, from - page); break;
        case Qt::Key_PageDown: to = std::min(count - 1, from + page); break;
        case Qt::Key_Space:
            if (from >= 0 && (modifiers & Qt::ControlModifier)) {
                SetSelected(from, !IsSelected(from));
                anchor_ = from;
            } else if (from >= 0) {
                SetSelected(from, true);
            }
            return;
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    if (to < 0 || to >= count) return;
    MoveCurrent(to, modifiers);
}

}  // namespace qm::app
