/*
 * Shows pictures as a scrollable grid of fixed-size cells that the widget places itself:
 * CellOrigin puts item i at its row and column (mirrored when Mirrored() holds), ItemAt maps a
 * point back to an item, and ItemsIn turns a rectangle of content into a range of items. The
 * selection lives in the grid's own per-item flags, its selection order and a byte total.
 * SelectionTouched folds any number of changes into one queued SelectionChanged and copies them
 * into Qt's selection model, while selectionChanged takes changes made through that model back.
 * Every change of content, size or scroll ends in ViewMoved, which hands the range kept round the
 * view to the model and the delegate. A left press sets the current item, anchor and selection, or
 * starts a rubber band from empty space; a drag starts only if BeginDrag was called during that
 * press.
 */
#include "thumbnail_grid.h"

#include "window_look.h"

#include "platform/paths.h"

#include <QAccessible>
#include <QFontInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QToolTip>

#include <algorithm>
#include <cstdlib>

namespace qm::app {
namespace {

// The shadow's extent, used with kSelectionWidth to grow a cell's rectangle to everything its
// painting touches.
constexpr int kShadow = ThumbnailDelegate::kShadow;
// A screen reader hears each item whose selection changed up to this many;
// beyond, only that the selection changed.
constexpr int kAnnouncedSelectionChanges = 32;

}  // namespace

// The model and the delegate are children of the grid, and the delegate paints from the same model
// the view shows.
ThumbnailGrid::ThumbnailGrid(QWidget* parent)
    : QListView(parent), model_(new PictureListModel(this)), delegate_(new ThumbnailDelegate(*model_, this)) {
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The grid scrolls to an item only where it says so.
    setAutoScroll(false);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::PreventContextMenu);
    // Always there, so that showing it never changes the width the columns
    // were counted for.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Captions a little smaller than the text round them (8 points beside 9).
    QFont captionFont = AppFont();
    // Starts from the size the font actually resolved to, so a font given in pixels still scales
    // by 8/9.
    captionFont.setPointSizeF(QFontInfo(captionFont).pointSizeF() * 8 / 9);
    delegate_->SetCaptionFont(captionFont);
    delegate_->SetColours(GridColoursFor(palette()));
    // paintEvent fills every exposed rectangle with the background itself, so Qt need not erase
    // the viewport first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

ThumbnailGrid::~ThumbnailGrid() = default;

// Called after every change of content, scroll position, size or layout. It limits the model and
// the caption cache to KeptRange, so memory follows the view and not the item count.
void ThumbnailGrid::ViewMoved() {
    const auto [first, last] = KeptRange();
    model_->KeepOnly(first, last);
    delegate_->ForgetOutside(first, last);
    emit ViewChanged();
}

int ThumbnailGrid::AppendItem(const QString& topText, const QString& bottomText, const qm::ItemTag& tag,
                              const QImage& picture) {
    Item item;
    item.topText = topText;
    item.bottomText = bottomText;
    item.tag = tag;
    std::vector<Item> one;
    one.push_back(std::move(item));
    // The model takes a vector, so the single item is wrapped in a vector of one.
    model_->Append(std::move(one));
    // selected_ must stay exactly Count() long, because IsSelected and MarkSelected index it by
    // row.
    selected_.push_back(0);
    const int index = Count() - 1;
    // The scroll range is updated before SetPicture asks KeptRange whether the new row is near the
    // view.
    UpdateScrollBars();
    SetPicture(index, picture);
    viewport()->update(
        ItemRect(index).adjusted(-kSelectionWidth, -kSelectionWidth, kShadow + 1, kShadow + 1));
    ViewMoved();
    return index;
}

NewGridItems::NewGridItems(std::vector<qm::ItemTag>&& tags) {
    items_.reserve(tags.size());
    // Each item starts with only its tag, and empty captions and picture.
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
    // The items' vector is moved out, so the NewGridItems is empty afterwards.
    model_->Append(std::move(items.items_));
    // New rows start unselected, and rows already there keep their flags.
    selected_.resize(std::size_t(Count()), 0);
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SetDetails(int index, const QString& topText, const QString& bottomText,
                               const qm::ItemTag& tag, qint64 byteSize) {
    // Out-of-range rows are ignored.
    if (index < 0 || index >= Count()) return;
    if (IsSelected(index)) {
        // Negative sizes count as 0 on both sides, and the difference is taken before the model
        // gets the new details. Example: an old size of -1 and a new one of 2048 add 2048 to the
        // selected total.
        selectedBytes_ += std::max<qint64>(0, byteSize) - std::max<qint64>(0, ByteSize(index));
        SelectionTouched();
    }
    // The captions may have changed, so their cached elision is dropped and redone on the next
    // paint.
    delegate_->Forget(index);
    model_->SetDetails(index, Item{topText, bottomText, tag, byteSize});
}

void ThumbnailGrid::SetPicture(int index, const QImage& picture, const QImage& fitted) {
    if (index < 0 || index >= Count()) return;
    const auto [first, last] = KeptRange();
    // A row outside KeptRange gets null images instead, so full pictures are held only for rows
    // near the view.
    const bool kept = index >= first && index <= last;
    model_->SetPicture(index, kept ? picture : QImage(), kept ? fitted : QImage());
}

void ThumbnailGrid::Clear() {
    delegate_->ForgetAll();
    model_->Clear();
    selected_.clear();
    // SelectionChanged is posted only if there was a selection to lose.
    if (!selectionOrder_.empty()) SelectionTouched();
    selectionOrder_.clear();
    selectedBytes_ = 0;
    banding_ = false;
    // The current item, anchor and deferred press all refer to rows, so they are reset with the
    // rows.
    current_ = -1;
    anchor_ = -1;
    deferredSelectOnly_ = -1;
    ++generation_;
    // The scroll values are reset before the range shrinks, and the empty grid then shows its hint
    // from the top.
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SetSelected(int index, bool selected) {
    // Out-of-range rows and rows that already have the wanted state are ignored. This keeps
    // selectionOrder_ free of duplicates and keeps the byte total exact.
    if (index < 0 || index >= Count() || IsSelected(index) == selected) return;
    MarkSelected(index, selected);
    SelectionTouched();
    viewport()->update();
}

// A precondition is that the row's flag differs from selected, as SetSelected and selectionChanged
// check. On deselection, find must locate the row in selectionOrder_.
void ThumbnailGrid::MarkSelected(int index, bool selected) {
    selected_[std::size_t(index)] = selected ? 1 : 0;
    if (selected) {
        // selectionOrder_ keeps rows in the order they were selected, and selectedIndexes reports
        // them in that order.
        selectionOrder_.push_back(index);
    } else {
        selectionOrder_.erase(std::find(selectionOrder_.begin(), selectionOrder_.end(), index));
    }
    const qint64 bytes = ByteSize(index);
    // Rows of unknown or zero size (0 or less) add nothing to the total.
    if (bytes > 0) selectedBytes_ += selected ? bytes : -bytes;
}

void ThumbnailGrid::SelectionTouched() {
    // SelectAll of tens of thousands says so once.
    if (selectionSignalPosted_) return;
    // The flag stays set until the queued call runs, so every SetSelected in the same event-loop
    // turn shares one sync and one signal.
    selectionSignalPosted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared first, so selections made by SelectionChanged's receivers post a new call.
            selectionSignalPosted_ = false;
            SyncSelectionModel();
            emit SelectionChanged();
        },
        Qt::QueuedConnection);
}

// Copies the flags into the selection model as runs of consecutive rows. Example: selected rows 2,
// 3, 4 and 7 become the ranges [2, 4] and [7, 7].
void ThumbnailGrid::SyncSelectionModel() {
    QItemSelection runs;
    for (int first = 0; first < Count();) {
        if (!IsSelected(first)) {
            ++first;
            continue;
        }
        int last = first;
        while (last + 1 < Count() && IsSelected(last + 1)) ++last;
        runs.select(model_->index(first), model_->index(last));
        first = last + 1;
    }
    // While the model is being set, selectionChanged must not copy the change back into the flags
    // it came from.
    const QScopedValueRollback<bool> syncing(syncingSelection_, true);
    selectionModel()->select(runs, QItemSelectionModel::ClearAndSelect);
}

void ThumbnailGrid::SelectAll() {
    for (int i = 0; i < Count(); ++i) SetSelected(i, true);
}

void ThumbnailGrid::DeselectAll() {
    // Clears only the listed rows, without MarkSelected's search of the order list for each one.
    for (int index : selectionOrder_) selected_[std::size_t(index)] = 0;
    if (!selectionOrder_.empty()) SelectionTouched();
    selectionOrder_.clear();
    selectedBytes_ = 0;
    viewport()->update();
}

void ThumbnailGrid::SetCurrentIndex(int index) {
    // Any out-of-range index means no current item.
    SetCurrent((index >= 0 && index < Count()) ? index : -1);
    viewport()->update();
}

void ThumbnailGrid::SetCurrent(int index) {
    current_ = index;
    // Keeps currentChanged from overwriting current_ while the selection model reports this
    // change.
    const QScopedValueRollback<bool> setting(settingCurrent_, true);
    // NoUpdate moves the model's current index without touching its selection, which the grid
    // manages itself.
    selectionModel()->setCurrentIndex(model_->index(index), QItemSelectionModel::NoUpdate);
}

void ThumbnailGrid::SetThumbSize(int width, int height) {
    // Sizes of zero or less are ignored and leave the old cell size.
    if (width <= 0 || height <= 0) return;
    thumbWidth_ = width;
    thumbHeight_ = height;
    // Fitted pictures were made for the old picture area, so all of them are dropped.
    model_->DropFitted();
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SetGridWidth(int columns) {
    // Negative column counts become 0.
    columns = std::max(0, columns);
    if (columns == gridWidth_) return;
    gridWidth_ = columns;
    // One row runs sideways, so it needs the horizontal bar instead.
    setHorizontalScrollBarPolicy(SingleRow() ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    // Back in a grid the content never scrolls sideways, so a value left over from the single row
    // is cleared.
    if (!SingleRow()) horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
    ViewMoved();
}

int ThumbnailGrid::ClientWidth() const {
    return viewport()->width();
}

int ThumbnailGrid::Columns() const {
    // With one row every item is a column, and at least one even when the grid is empty.
    return SingleRow() ? std::max(1, Count()) : gridWidth_;
}

// Returns the top-left of a cell in content coordinates, before scrolling. Example: with 4
// columns, item 6 lies in column 2 of row 1, so left = kHorizBorder + 2 * (thumbWidth_ +
// kHorizBorder).
QPoint ThumbnailGrid::CellOrigin(int index) const {
    const int column = SingleRow() ? index : index % gridWidth_;
    const int row = SingleRow() ? 0 : index / gridWidth_;
    const int left = kHorizBorder + column * (thumbWidth_ + kHorizBorder);
    // When mirrored, column 0 lies against the right edge of the client width.
    return {Mirrored() ? ClientWidth() - left - thumbWidth_ : left,
            kVertBorder + row * (thumbHeight_ + kVertBorder)};
}

QPoint ThumbnailGrid::ScrollOffset() const {
    return {horizontalScrollBar()->value(), verticalScrollBar()->value()};
}

QRect ThumbnailGrid::ItemRect(int index) const {
    return {CellOrigin(index) - ScrollOffset(), QSize(thumbWidth_, thumbHeight_)};
}

// The inverse of CellOrigin. A point in the gaps between cells, past the last column or past the
// last item gives -1.
int ThumbnailGrid::ItemAt(const QPoint& pos) const {
    QPoint p = pos + ScrollOffset();
    // Undoes CellOrigin's mirroring: a cell covering [W - left - w, W - left - 1] maps back onto
    // [left, left + w - 1].
    if (Mirrored()) p.setX(ClientWidth() - 1 - p.x());
    const int x = p.x() - kHorizBorder;
    const int y = p.y() - kVertBorder;
    if (x < 0 || y < 0) return -1;
    const int pitchX = thumbWidth_ + kHorizBorder;
    const int pitchY = thumbHeight_ + kVertBorder;
    // Example: with cells 100 wide and a border of 10, the pitch is 110. A content x of 225 gives
    // 215, and 215 % 110 = 105 lies in the gap, so no item.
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

// Moves each scroll bar as little as needed; if the cell is already fully in view, nothing moves.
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
        // bottom() is inclusive, hence the + 1 when the cell's lower edge is aligned with the
        // view's.
        vertical->setValue(outer.bottom() + 1 - view.height());
    }
    // Only one row scrolls sideways, because in a grid the horizontal range is 0.
    if (SingleRow()) {
        QScrollBar* horizontal = horizontalScrollBar();
        if (outer.left() < horizontal->value()) {
            horizontal->setValue(outer.left());
        } else if (outer.right() >= horizontal->value() + view.width()) {
            horizontal->setValue(outer.right() + 1 - view.width());
        }
    }
}

// Arms a drag for the current left press only, and only if no drag or band is already running.
// mouseMoveEvent starts it once the pointer has moved threshold pixels on either axis.
void ThumbnailGrid::BeginDrag(int threshold) {
    if (!leftDown_ || dragPending_ || dragging_ || banding_) return;
    dragPending_ = true;
    dragThreshold_ = threshold;
}

void ThumbnailGrid::UpdateScrollBars() {
    const QSize view = viewport()->size();
    const int pitchX = thumbWidth_ + kHorizBorder;
    const int pitchY = thumbHeight_ + kVertBorder;
    // Rows round up: 10 items in 4 columns make 3 rows, and an empty grid has none.
    const int rows = Count() == 0 ? 0 : (SingleRow() ? 1 : (Count() + gridWidth_ - 1) / gridWidth_);
    const int contentHeight = kVertBorder + rows * pitchY;
    QScrollBar* vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, contentHeight - view.height()));
    vertical->setPageStep(std::max(1, view.height()));
    // The arrows and the wheel scroll a quarter of a cell's pitch at a time.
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

int ThumbnailGrid::CaptionWidth() const {
    // Three pixels are kept free on each side of the captions. Cells narrower than 6 pixels give a
    // width of 0.
    return std::max(0, thumbWidth_ - 6);
}

QString ThumbnailGrid::ShownTopText(int index) const {
    // Uses the delegate's cache, so the text is the same as the text painted at this width.
    return delegate_->Shown(index, CaptionWidth()).top;
}

QString ThumbnailGrid::ShownBottomText(int index) const {
    return delegate_->Shown(index, CaptionWidth()).bottom;
}

QSize ThumbnailGrid::FitArea() const {
    // In device pixels, so pictures fitted to this size stay sharp on high-density screens.
    return delegate_->PictureArea(QRect(QPoint(), QSize(thumbWidth_, thumbHeight_))).size() *
           devicePixelRatioF();
}

// Returns the first and last item whose line of cells reaches into area grown by margin. The range
// is empty (last < first) for an empty grid, an area that lies in a gap, or an area past the end.
std::pair<int, int> ThumbnailGrid::ItemsIn(const QRect& area, int margin) const {
    if (Count() == 0) return {0, -1};
    // The first and last line of cells (rows, or columns in one row) that
    // reach into [from, to]: a line whose cells end in the gap before from,
    // or start in the gap after to, is out.
    const auto lines = [](int from, int to, int border, int size) {
        // Rounds toward minus infinity, because areas grown by a margin can start above or left of
        // the content.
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
    // Lines here are rows, so the row range becomes whole rows of items, cut at the last item.
    return {firstRow * gridWidth_, std::min(Count() - 1, (lastRow + 1) * gridWidth_ - 1)};
}

std::pair<int, int> ThumbnailGrid::VisibleRange() const {
    return ItemsIn(viewport()->rect().translated(ScrollOffset()), 0);
}

std::pair<int, int> ThumbnailGrid::KeptRange() const {
    const QRect view = viewport()->rect().translated(ScrollOffset());
    const int screen = SingleRow() ? view.width() : view.height();
    const int pitch = SingleRow() ? thumbWidth_ + kHorizBorder : thumbHeight_ + kVertBorder;
    // Keeps one screen of cells, or at least kMinMarginRows lines if that is more, before and
    // after the view. Pictures and captions are ready there before scrolling reveals them.
    return ItemsIn(view, std::max(screen, kMinMarginRows * pitch));
}

bool ThumbnailGrid::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = ItemAt(help->pos());
        const QString text = index >= 0 ? ToolTipText(index) : QString();
        if (text.isEmpty()) {
            QToolTip::hideText();
            // No tooltip over gaps or items without text. The event is still reported as handled,
            // so the base view shows none of its own.
            event->ignore();
        } else {
            // Passing the cell's rectangle makes the tooltip close once the pointer leaves the
            // cell.
            QToolTip::showText(help->globalPos(), text, viewport(), ItemRect(index));
        }
        return true;
    }
    return QAbstractItemView::viewportEvent(event);
}

void ThumbnailGrid::paintEvent(QPaintEvent* event) {
    QPainter painter(viewport());
    painter.fillRect(event->rect(), Colours().background);
    if (Count() == 0) {
        if (!emptyHint_.isEmpty()) {
            painter.setPen(Colours().hint);
            // Inset 16 pixels on every side so the wrapped hint never touches the edges.
            painter.drawText(viewport()->rect().adjusted(16, 16, -16, -16),
                             Qt::AlignCenter | Qt::TextWordWrap, emptyHint_);
        }
        return;
    }

    // Cells just outside the view may still have their frame or shadow inside it, so they are
    // painted too.
    const int margin = kSelectionWidth + kShadow;
    const auto [first, last] = ItemsIn(viewport()->rect().translated(ScrollOffset()), margin);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The state common to all cells, without selection and focus, which each cell then gets on its
    // own.
    const QStyle::State plain = option.state & ~(QStyle::State_Selected | QStyle::State_HasFocus);
    const bool focused = hasFocus();
    for (int i = first; i <= last; ++i) {
        const QRect cell = ItemRect(i);
        // Skips cells whose painting, frame and shadow included, misses the exposed area.
        if (!cell.adjusted(-margin, -margin, margin, margin).intersects(event->rect())) continue;
        option.rect = cell;
        option.state = plain;
        if (IsSelected(i)) option.state |= QStyle::State_Selected;
        // Only the current item of a focused grid gets the focus frame.
        if (i == current_ && focused) option.state |= QStyle::State_HasFocus;
        delegate_->paint(&painter, option, model_->index(i));
    }
    if (banding_) {
        const QRect band = RubberBand();
        QColor fill = palette().color(QPalette::Highlight);
        painter.setPen(fill);
        // The band's outline is opaque and its fill is a translucent highlight.
        fill.setAlpha(60);
        painter.setBrush(fill);
        // Shrunk by one pixel so the outline stays inside the band's rectangle.
        painter.drawRect(band.adjusted(0, 0, -1, -1));
    }
}

void ThumbnailGrid::SetEmptyHint(const QString& hint) {
    emptyHint_ = hint;
    viewport()->update();
}

QRect ThumbnailGrid::RubberBand() const {
    if (!banding_) return {};
    // The band is held in content coordinates, so it stays on the same cells while scrolling; it
    // is drawn in viewport coordinates.
    return QRect(bandStart_, bandEnd_).normalized().translated(-ScrollOffset());
}

void ThumbnailGrid::DragBand(const QPoint& pos) {
    // Past the edge of the view, the grid scrolls along.
    QScrollBar* vertical = verticalScrollBar();
    // Scrolls by as far as the pointer is beyond the edge, so the band grows faster the further
    // out the pointer goes.
    if (pos.y() < 0) vertical->setValue(vertical->value() + pos.y());
    if (pos.y() > viewport()->height())
        vertical->setValue(vertical->value() + pos.y() - viewport()->height());
    // Taken after the scroll, so the band's end follows the new offset.
    bandEnd_ = pos + ScrollOffset();
    const QRect band = QRect(bandStart_, bandEnd_).normalized();
    std::vector<int> wanted;
    const auto [first, last] = ItemsIn(band, 0);
    for (int i = first; i <= last; ++i) {
        // In a grid ItemsIn returns whole rows, so each cell is tested against the band to drop
        // the columns it misses.
        if (QRect(CellOrigin(i), QSize(thumbWidth_, thumbHeight_)).intersects(band)) wanted.push_back(i);
    }
    // The items selected before the band (kept with Ctrl) first, then the band's.
    DeselectAll();
    for (int index : selectionBeforeBand_) SetSelected(index, true);
    for (int index : wanted) SetSelected(index, true);
    viewport()->update();
}

void ThumbnailGrid::resizeEvent(QResizeEvent* event) {
    QAbstractItemView::resizeEvent(event);
    UpdateScrollBars();
    // The viewport's width, not the widget's, since the vertical bar is always shown.
    emit ClientWidthChanged(ClientWidth());
    ViewMoved();
}

// Ignores the scroll deltas and repaints everything: CellOrigin and ItemRect read the scroll
// values directly, so nothing is moved pixel by pixel.
void ThumbnailGrid::scrollContentsBy(int, int) {
    viewport()->update();
    ViewMoved();
}

void ThumbnailGrid::SelectOnly(int index) {
    DeselectAll();
    SetSelected(index, true);
}

// Inclusive at both ends, in either direction; from == to selects one item. to must be reachable
// from from, because the loop stops only on it.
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
            SetCurrent(-1);
        }
    } else if (shift && anchor_ >= 0 && anchor_ < Count()) {
        SelectRange(anchor_, index, control);
        SetCurrent(index);
    } else if (control) {
        // Control toggles the item, and it becomes the new anchor.
        SetSelected(index, !IsSelected(index));
        SetCurrent(anchor_ = index);
    } else if (IsSelected(index)) {
        // Keep the selection until the release, so that it can be dragged.
        deferredSelectOnly_ = index;
        SetCurrent(anchor_ = index);
    } else {
        SelectOnly(index);
        SetCurrent(anchor_ = index);
    }
    viewport()->update();
}

// Only the left button selects or starts a band. MousePressed is emitted for every button after
// the grid has handled the press, so its receiver sees the new selection and, with leftDown_
// already set, may call BeginDrag.
void ThumbnailGrid::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::LeftButton) {
        leftDown_ = true;
        pressPos_ = pos;
        dragPending_ = false;
        dragHappened_ = false;
        afterDoubleClick_ = false;
        // Resets the state of the previous press before PressOn sets it anew.
        deferredSelectOnly_ = -1;
        const int index = ItemAt(pos);
        PressOn(index, event->modifiers());
        // From empty space, a drag draws a rubber band.
        if (index < 0) {
            banding_ = true;
            bandStart_ = bandEnd_ = pos + ScrollOffset();
            // Copied so DragBand can rebuild the selection on every move as this plus the band's
            // items.
            selectionBeforeBand_ = selectionOrder_;
        }
    }
    event->accept();
    emit MousePressed(event->button(), event->modifiers(), pos);
}

void ThumbnailGrid::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    emit MouseMoved(event->buttons(), event->modifiers(), pos);
    // While a band is drawn, moves only resize it and never start a drag.
    if (banding_ && (event->buttons() & Qt::LeftButton)) {
        DragBand(pos);
        return;
    }
    if (!dragPending_ || !leftDown_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPoint moved = pos - pressPos_;
    // The distance is the larger of the two axes. Example: a move of (3, -5) against a threshold
    // of 4 starts the drag.
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < dragThreshold_) return;
    dragPending_ = false;
    // dragging_ is set only while DragStarted runs, so a BeginDrag from its receivers is refused.
    dragging_ = true;
    dragHappened_ = true;
    // The press on a selected item started a drag, so the selection it would have reduced stays
    // whole.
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
    // A press on a selected item that did not turn into a drag now selects that item alone.
    if (deferredSelectOnly_ >= 0 && !dragHappened_) SelectOnly(deferredSelectOnly_);
    deferredSelectOnly_ = -1;
    // A click needs a press this grid saw, no drag and no double click. A started drag has already
    // cleared leftDown_.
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
        // Unlike mousePressEvent, PressOn is not called, so selection and current item stay as the
        // first click left them.
        leftDown_ = true;
        pressPos_ = pos;
        afterDoubleClick_ = true;
    }
    emit MousePressed(event->button(), event->modifiers(), pos);
    if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

void ThumbnailGrid::MoveCurrent(int index, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::ShiftModifier) {
        // With no valid anchor, the range starts at the current item, or at the target if there is
        // none.
        if (anchor_ < 0 || anchor_ >= Count()) anchor_ = current_ >= 0 ? current_ : index;
        SelectRange(anchor_, index, modifiers & Qt::ControlModifier);
    } else if (!(modifiers & Qt::ControlModifier)) {
        SelectOnly(index);
        anchor_ = index;
    }
    SetCurrent(index);
    EnsureVisible(index);
    viewport()->update();
}

void ThumbnailGrid::keyPressEvent(QKeyEvent* event) {
    const int count = Count();
    if (count == 0) {
        // An empty grid passes keys straight to the scroll area, past the item view's own
        // handling.
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Select-all is tested before the switch, so it works whatever key the platform maps it to.
    if (event->matches(QKeySequence::SelectAll)) {
        SelectAll();
        return;
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    const int from = current_;
    CursorAction action;
    switch (event->key()) {
        // Left and right as the cells lie on the screen.
        case Qt::Key_Left: action = Mirrored() ? MoveRight : MoveLeft; break;
        case Qt::Key_Right: action = Mirrored() ? MoveLeft : MoveRight; break;
        case Qt::Key_Up: action = MoveUp; break;
        case Qt::Key_Down: action = MoveDown; break;
        case Qt::Key_Home: action = MoveHome; break;
        case Qt::Key_End: action = MoveEnd; break;
        case Qt::Key_PageUp: action = MovePageUp; break;
        case Qt::Key_PageDown: action = MovePageDown; break;
        case Qt::Key_Space:
            // Ctrl+Space toggles the current item and makes it the anchor. Space alone only ever
            // adds the current item.
            if (from >= 0 && (modifiers & Qt::ControlModifier)) {
                SetSelected(from, !IsSelected(from));
                anchor_ = from;
            } else if (from >= 0) {
                SetSelected(from, true);
            }
            return;
        // Other keys bypass QAbstractItemView, so its own key handling does not run.
        default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    const QModelIndex to = moveCursor(action, modifiers);
    // An invalid index, such as Up from the first row, leaves the current item and selection as
    // they are.
    if (to.isValid()) MoveCurrent(to.row(), modifiers);
}

QModelIndex ThumbnailGrid::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers) {
    const int count = Count();
    const int across = Columns();
    const int pitchY = thumbHeight_ + kVertBorder;
    // A page is as many items as whole rows fit in the viewport, and at least one row. Example: 4
    // columns and 3 rows in view give 12.
    const int page = across * std::max(1, viewport()->height() / pitchY);
    const int from = current_;
    int to = -1;
    switch (cursorAction) {
        case MoveLeft:
        // Left and right step through the item order, so they wrap onto the row before or after.
        // With no current item, every step goes to the first item.
        case MovePrevious: to = from < 0 ? 0 : from - 1; break;
        case MoveRight:
        case MoveNext: to = from < 0 ? 0 : from + 1; break;
        case MoveUp: to = from < 0 ? 0 : from - across; break;
        case MoveDown: to = from < 0 ? 0 : from + across; break;
        case MoveHome: to = 0; break;
        case MoveEnd: to = count - 1; break;
        case MovePageUp: to = std::max(0, from - page); break;
        case MovePageDown: to = std::min(count - 1, from + page); break;
    }
    // Steps that leave [0, count - 1], such as Up from the top row or Right from the last item,
    // give an invalid index, so the key does nothing.
    if (to < 0 || to >= count) return {};
    return model_->index(to);
}

// ---- The item views' interface

QRect ThumbnailGrid::visualRect(const QModelIndex& index) const {
    // Gives an empty rectangle for an invalid or out-of-range index, and ItemRect for any other.
    if (!index.isValid() || index.row() >= Count()) return {};
    return ItemRect(index.row());
}

void ThumbnailGrid::scrollTo(const QModelIndex& index, ScrollHint) {
    if (index.isValid()) EnsureVisible(index.row());
}

QModelIndex ThumbnailGrid::indexAt(const QPoint& point) const {
    const int index = ItemAt(point);
    return index >= 0 ? model_->index(index) : QModelIndex();
}

int ThumbnailGrid::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

int ThumbnailGrid::verticalOffset() const {
    return verticalScrollBar()->value();
}

bool ThumbnailGrid::isIndexHidden(const QModelIndex&) const {
    return false;
}

// Called by the item view's own selection machinery. The rectangle is in viewport coordinates and
// is moved into content coordinates first.
void ThumbnailGrid::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (command & QItemSelectionModel::Clear) DeselectAll();
    const QRect area = rect.normalized().translated(ScrollOffset());
    const auto [first, last] = ItemsIn(area, 0);
    for (int i = first; i <= last; ++i) {
        // Only cells the rectangle actually touches, not the whole rows ItemsIn returns.
        if (!QRect(CellOrigin(i), QSize(thumbWidth_, thumbHeight_)).intersects(area)) continue;
        if (command & QItemSelectionModel::Toggle)
            SetSelected(i, !IsSelected(i));
        else if (command & (QItemSelectionModel::Select | QItemSelectionModel::Deselect))
            SetSelected(i, bool(command & QItemSelectionModel::Select));
    }
}

QRegion ThumbnailGrid::visualRegionForSelection(const QItemSelection&) const {
    // The grid paints its own selection; whatever is in view may show it.
    return QRegion(viewport()->rect());
}

QModelIndexList ThumbnailGrid::selectedIndexes() const {
    QModelIndexList indexes;
    indexes.reserve(SelectedCount());
    // In selection order, not row order.
    for (int index : selectionOrder_) indexes.append(model_->index(index));
    return indexes;
}

void ThumbnailGrid::doItemsLayout() {
    // The cells lie where CellOrigin says; only the scroll range follows.
    QAbstractItemView::doItemsLayout();
}

void ThumbnailGrid::updateGeometries() {
    // The scroll ranges are set before the base class takes the new geometry.
    UpdateScrollBars();
    QAbstractItemView::updateGeometries();
}

void ThumbnailGrid::reset() {
    QAbstractItemView::reset();
}

void ThumbnailGrid::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                const QList<int>& roles) {
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void ThumbnailGrid::rowsInserted(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsInserted(parent, start, end);
}

void ThumbnailGrid::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QAbstractItemView::rowsAboutToBeRemoved(parent, start, end);
}

// Selection changes made by SyncSelectionModel arrive here too; they skip the copy back, but they
// are still announced to assistive tools.
void ThumbnailGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
    // A selection made through the selection model (by an assistive tool)
    // becomes the grid's own.
    if (!syncingSelection_) {
        for (const QItemSelectionRange& range : deselected) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                // Rows are checked first because MarkSelected requires a real change.
                if (IsSelected(row)) MarkSelected(row, false);
            }
        }
        for (const QItemSelectionRange& range : selected) {
            for (int row = range.top(); row <= range.bottom(); ++row) {
                if (!IsSelected(row)) MarkSelected(row, true);
            }
        }
        SelectionTouched();
        viewport()->update();
    }
    if (!QAccessible::isActive()) return;
    // Each item that changed, while they are few; then that the selection did.
    int told = 0;
    // Additions and removals share one count, so at most kAnnouncedSelectionChanges items are
    // announced each time.
    for (const auto& [ranges, kind] : {std::pair{&selected, QAccessible::SelectionAdd},
                                       std::pair{&deselected, QAccessible::SelectionRemove}}) {
        for (const QItemSelectionRange& range : *ranges) {
            for (int row = range.top(); row <= range.bottom() && told < kAnnouncedSelectionChanges;
                 ++row, ++told) {
                QAccessibleEvent item(this, kind);
                item.setChild(row);
                QAccessible::updateAccessibility(&item);
            }
        }
    }
    // Sent every time, even after single items were announced.
    QAccessibleEvent within(this, QAccessible::SelectionWithin);
    QAccessible::updateAccessibility(&within);
}

void ThumbnailGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    // When SetCurrent caused this change, current_ already holds the row and is kept.
    if (!settingCurrent_) current_ = current.isValid() ? current.row() : -1;
    QAbstractItemView::currentChanged(current, previous);
    AnnounceCurrent();
}

void ThumbnailGrid::AnnounceCurrent() {
    // Announced only while assistive tools listen, the grid has focus and there is a current item.
    if (!QAccessible::isActive() || !hasFocus() || current_ < 0) return;
    QAccessibleEvent focus(this, QAccessible::Focus);
    focus.setChild(current_);
    QAccessible::updateAccessibility(&focus);
}

// ---- Events the list view would lay out its own cells for

bool ThumbnailGrid::event(QEvent* event) {
    // Calls QAbstractItemView's version directly and skips QListView's, like the other overrides
    // below.
    return QAbstractItemView::event(event);
}

void ThumbnailGrid::changeEvent(QEvent* event) {
    QAbstractItemView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // Colours come from the palette, so a switch between light and dark palettes repaints with
        // the new ones.
        delegate_->SetColours(GridColoursFor(palette()));
        viewport()->update();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // Cells are placed on every paint, so a repaint is enough for a new direction.
        viewport()->update();
    }
}

void ThumbnailGrid::focusInEvent(QFocusEvent* event) {
    // The current item stays as it was: none until one is clicked or moved to.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
    AnnounceCurrent();
}

void ThumbnailGrid::focusOutEvent(QFocusEvent* event) {
    // QAbstractScrollArea's handler is used here too, skipping the item view's focus handling; the
    // repaint drops the focus frame.
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void ThumbnailGrid::wheelEvent(QWheelEvent* event) {
    QAbstractItemView::wheelEvent(event);
}

void ThumbnailGrid::timerEvent(QTimerEvent* event) {
    QAbstractItemView::timerEvent(event);
}

void ThumbnailGrid::dragMoveEvent(QDragMoveEvent* event) {
    QAbstractItemView::dragMoveEvent(event);
}

void ThumbnailGrid::dragLeaveEvent(QDragLeaveEvent* event) {
    QAbstractItemView::dragLeaveEvent(event);
}

void ThumbnailGrid::dropEvent(QDropEvent* event) {
    QAbstractItemView::dropEvent(event);
}

// Empty, so the item view never starts its own drag.
void ThumbnailGrid::startDrag(Qt::DropActions) {
    // The controller runs the drags (DragStarted).
}

void ThumbnailGrid::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
}

QSize ThumbnailGrid::viewportSizeHint() const {
    return QAbstractItemView::viewportSizeHint();
}

}  // namespace qm::app
