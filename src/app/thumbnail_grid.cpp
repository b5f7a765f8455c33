#include "thumbnail_grid.h"

#include "window_look.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>
#include <cstdlib>

namespace qm::app {
namespace {

// Fitted pictures kept for redrawing, counted in pixels (about 48 MB).
constexpr int kFittedCacheCost = 12'000'000;
constexpr int kShadow = 3;

}  // namespace

ThumbnailGrid::ThumbnailGrid(QWidget* parent) : QAbstractScrollArea(parent), fitted_(kFittedCacheCost) {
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

int ThumbnailGrid::AppendItem(const QString& topText, const QString& bottomText, const qm::ItemTag& tag,
                              const QImage& picture) {
    Item item;
    item.topText = topText;
    item.bottomText = bottomText;
    item.tag = tag;
    item.picture = picture;
    items_.push_back(std::move(item));
    const int index = Count() - 1;
    UpdateScrollBars();
    viewport()->update(
        ItemRect(index).adjusted(-kSelectionWidth, -kSelectionWidth, kShadow + 1, kShadow + 1));
    return index;
}

void ThumbnailGrid::AppendItems(const std::vector<qm::ItemTag>& tags) {
    items_.reserve(items_.size() + tags.size());
    for (const qm::ItemTag& tag : tags) {
        Item item;
        item.tag = tag;
        items_.push_back(std::move(item));
    }
    UpdateScrollBars();
    viewport()->update();
    emit ViewChanged();
}

void ThumbnailGrid::SetItem(int index, const QString& topText, const QString& bottomText,
                            const qm::ItemTag& tag, const QImage& picture) {
    if (index < 0 || index >= Count()) return;
    Item& item = items_[index];
    item.topText = topText;
    item.bottomText = bottomText;
    item.tag = tag;
    item.picture = picture;
    fitted_.remove(index);
    viewport()->update(
        ItemRect(index).adjusted(-kSelectionWidth, -kSelectionWidth, kShadow + 1, kShadow + 1));
}

void ThumbnailGrid::SetPicture(int index, const QImage& picture) {
    if (index < 0 || index >= Count()) return;
    items_[index].picture = picture;
    fitted_.remove(index);
    viewport()->update(ItemRect(index));
}

void ThumbnailGrid::Clear() {
    items_.clear();
    selectionOrder_.clear();
    current_ = -1;
    anchor_ = -1;
    deferredSelectOnly_ = -1;
    fitted_.clear();
    ++generation_;
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    emit ViewChanged();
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
    viewport()->update();
}

void ThumbnailGrid::SelectAll() {
    for (int i = 0; i < Count(); ++i) SetSelected(i, true);
}

void ThumbnailGrid::DeselectAll() {
    for (int index : selectionOrder_) items_[index].selected = false;
    selectionOrder_.clear();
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
    fitted_.clear();
    UpdateScrollBars();
    viewport()->update();
    emit ViewChanged();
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
    emit ViewChanged();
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
    if (!leftDown_ || dragPending_ || dragging_) return;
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

QRect ThumbnailGrid::PictureArea(const QRect& cell) const {
    const int caption = CaptionHeight();
    return QRect(cell.left() + 3, cell.top() + caption + 2, cell.width() - 6,
                 cell.height() - 2 * caption - 4);
}

const QPixmap* ThumbnailGrid::FittedPicture(int index, const QSize& area) {
    const qreal ratio = devicePixelRatioF();
    const QSize wanted = items_[index].picture.size().scaled(area * ratio, Qt::KeepAspectRatio);
    if (const QPixmap* cached = fitted_.object(index); cached != nullptr && cached->size() == wanted) {
        return cached;
    }
    if (wanted.isEmpty()) return nullptr;
    auto* pixmap = new QPixmap(QPixmap::fromImage(
        items_[index].picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    pixmap->setDevicePixelRatio(ratio);
    const int cost = std::max(1, wanted.width() * wanted.height());
    if (!fitted_.insert(index, pixmap, cost)) return nullptr;
    return fitted_.object(index);
}

void ThumbnailGrid::PaintCell(QPainter& painter, int index, const QRect& cell) {
    const Item& item = items_[index];
    // Photo-like: each cell lies on the white background with a soft shadow.
    painter.fillRect(cell.translated(kShadow, kShadow), QColor(0, 0, 0, 36));
    painter.fillRect(cell.translated(kShadow - 1, kShadow - 1), QColor(0, 0, 0, 36));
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
    const QFontMetrics metrics(captionFont_);
    const int textWidth = cell.width() - 6;
    painter.drawText(top.adjusted(3, 0, -3, 0), Qt::AlignCenter,
                     metrics.elidedText(item.topText, Qt::ElideRight, textWidth));
    painter.drawText(bottom.adjusted(3, 0, -3, 0), Qt::AlignCenter,
                     metrics.elidedText(item.bottomText, Qt::ElideRight, textWidth));

    const QRect area = PictureArea(cell);
    if (!item.picture.isNull() && area.width() > 0 && area.height() > 0) {
        if (const QPixmap* pixmap = FittedPicture(index, area.size())) {
            const QSize shown = pixmap->deviceIndependentSize().toSize();
            const QPoint at(area.left() + (area.width() - shown.width()) / 2,
                            area.top() + (area.height() - shown.height()) / 2);
            painter.drawPixmap(at, *pixmap);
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
    const int pitchX = thumbWidth_ + kHorizBorder;
    const int pitchY = thumbHeight_ + kVertBorder;
    if (SingleRow()) {
        return {std::max(0, (area.left() - kHorizBorder - margin) / pitchX),
                std::min(Count() - 1, (area.right() + margin) / pitchX)};
    }
    const int firstRow = std::max(0, (area.top() - kVertBorder - margin) / pitchY);
    const int lastRow = (area.bottom() + margin) / pitchY;
    return {firstRow * gridWidth_, std::min(Count() - 1, (lastRow + 1) * gridWidth_ - 1)};
}

std::pair<int, int> ThumbnailGrid::VisibleRange() const {
    return ItemsIn(viewport()->rect().translated(ScrollOffset()), 0);
}

void ThumbnailGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Qt::white);
    if (items_.empty()) return;

    const int margin = kSelectionWidth + kShadow;
    const auto [first, last] = ItemsIn(viewport()->rect().translated(ScrollOffset()), margin);
    for (int i = first; i <= last; ++i) {
        const QRect cell = ItemRect(i);
        if (cell.adjusted(-margin, -margin, margin, margin).intersects(event->rect()))
            PaintCell(painter, i, cell);
    }
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
    emit ClientWidthChanged(ClientWidth());
    emit ViewChanged();
}

void ThumbnailGrid::scrollContentsBy(int, int) {
    viewport()->update();
    emit ViewChanged();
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
        PressOn(ItemAt(pos), event->modifiers());
    }
    event->accept();
    emit MousePressed(event->button(), event->modifiers(), pos);
}

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit MouseMoved(event->buttons(), event->modifiers(), pos);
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
