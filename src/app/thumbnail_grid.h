#pragma once

#include "picture_list_model.h"
#include "thumbnail_delegate.h"

#include "vault/record.h"

#include <QFontMetrics>
#include <QImage>
#include <QListView>
#include <QString>

#include <utility>
#include <vector>

namespace qm::app {

// The thumbnail grid: a view of the folder's pictures (PictureListModel),
// each painted by ThumbnailDelegate in a cell of ThumbWidth x ThumbHeight
// with 8-pixel gaps, GridWidth columns (0: all cells in one row), mirrored
// under a right-to-left layout; the whole file name and the picture's
// upright size are in the cell's tool tip. It paints only the cells in view,
// so it holds tens of thousands of items, and it keeps decoded pictures only
// for the kept range, the cells in view and a margin round them: a picture
// set for an item outside it is dropped, and pictures whose items leave it
// are wiped and dropped (ViewChanged says when to fetch them again). Until
// its picture comes a cell is drawn empty. Several items can be selected
// with the mouse (click, Ctrl+click, Shift+click), the keyboard, and a
// rubber band dragged from empty space; the grid remembers the order in
// which they were selected. An empty grid may show a hint.
//
// It lays its cells out itself, but is a QListView to the accessibility
// bridge: a screen reader sees each picture as a list item named by its
// file name, and hears the current item and the selection change. The
// selection model follows the grid's own selection once per turn of the
// event loop (as SelectionChanged does), so that selecting tens of
// thousands stays cheap; a selection made through it (by an assistive
// tool) is taken over.
class NewGridItems;

class ThumbnailGrid : public QListView {
    Q_OBJECT
public:
    static constexpr int kHorizBorder = 8;
    static constexpr int kVertBorder = 8;
    static constexpr int kSelectionWidth = ThumbnailDelegate::kSelectionWidth;

    // Rows kept round the view at least, above and below it; a screenful
    // when that is more.
    static constexpr int kMinMarginRows = 2;

    explicit ThumbnailGrid(QWidget* parent = nullptr);
    ~ThumbnailGrid() override;

    // Items.
    int AppendItem(const QString& topText, const QString& bottomText, const qm::ItemTag& tag,
                   const QImage& picture = QImage());
    // Appends the items (taking them): a listing shows its names at once
    // and fills the items in as they are read.
    void AppendItems(NewGridItems&& items);
    void AppendItems(std::vector<qm::ItemTag>&& tags);
    // Sets (or replaces) an item's picture, kept only while the item is in
    // the kept range; ignored for an index out of range. fitted: the picture
    // already fitted to FitArea, if it was made elsewhere.
    void SetPicture(int index, const QImage& picture, const QImage& fitted = QImage());
    // Sets an item's texts, tag and the imported file's size in bytes (-1:
    // unknown); ignored out of range.
    void SetDetails(int index, const QString& topText, const QString& bottomText, const qm::ItemTag& tag,
                    qint64 byteSize);
    // Removes every item; nothing is selected afterwards.
    void Clear();
    int Count() const { return model_->Count(); }
    // Goes up at every Clear, so that a picture made for an earlier filling
    // can be recognised and dropped.
    quint64 Generation() const { return generation_; }
    const qm::ItemTag& Tag(int index) const { return model_->At(index).tag; }
    QString TopText(int index) const { return model_->At(index).topText; }
    QString BottomText(int index) const { return model_->At(index).bottomText; }
    qint64 ByteSize(int index) const { return model_->At(index).byteSize; }
    bool HasPicture(int index) const { return model_->HasPicture(index); }
    QImage Picture(int index) const { return model_->Picture(index); }
    // How many items hold a decoded picture now.
    int PicturesHeld() const { return model_->PicturesHeld(); }
    const PictureListModel& Pictures() const { return *model_; }

    // The area pictures are fitted into, in device pixels.
    QSize FitArea() const;

    // The captions' font: the desktop's, a little smaller.
    const QFont& CaptionFont() const { return delegate_->CaptionFont(); }
    // The captions as drawn at the present size, elided when too long.
    QString ShownTopText(int index) const;
    QString ShownBottomText(int index) const;
    // The item's tool tip: its file name, "W" "x" "H" upright (as its
    // thumbnail shows it) and the file's size, "cat.png — 640x480, 1.2 MB";
    // empty while its texts are not known.
    QString ToolTipText(int index) const { return model_->ToolTipText(index); }

    // Selection, in the order in which the items were selected.
    int SelectedCount() const { return static_cast<int>(selectionOrder_.size()); }
    int SelectedIndex(int i) const { return selectionOrder_.at(i); }
    const std::vector<int>& SelectedIndices() const { return selectionOrder_; }
    // The imported files' bytes of the selected items whose size is known.
    qint64 SelectedBytes() const { return selectedBytes_; }
    bool IsSelected(int index) const { return selected_.at(std::size_t(index)) != 0; }
    void SetSelected(int index, bool selected);
    void SelectAll();
    void DeselectAll();
    // The item last clicked or moved to with the keyboard; -1 when none.
    int CurrentIndex() const { return current_; }
    void SetCurrentIndex(int index);

    // Geometry.
    int ThumbWidth() const { return thumbWidth_; }
    int ThumbHeight() const { return thumbHeight_; }
    // Discards the pictures drawn at the old size.
    void SetThumbSize(int width, int height);
    int HorizBorder() const { return kHorizBorder; }
    int VertBorder() const { return kVertBorder; }
    int GridWidth() const { return gridWidth_; }
    void SetGridWidth(int columns);
    // The width that the columns are laid out in (without the scroll bar).
    int ClientWidth() const;
    // An item's cell in viewport coordinates, and the item at a point of it.
    QRect ItemRect(int index) const;
    int ItemAt(const QPoint& pos) const;
    // The first and last item whose cell lies (partly) in view; last < first
    // when none does. ViewChanged says when this may have changed.
    std::pair<int, int> VisibleRange() const;
    // The items whose pictures are kept: those in view and a margin of at
    // least kMinMarginRows rows (or a screenful) on either side.
    std::pair<int, int> KeptRange() const;
    void EnsureVisible(int index);
    // Drawn in an empty grid; none when empty.
    void SetEmptyHint(const QString& hint);
    QString EmptyHint() const { return emptyHint_; }
    // The colours it paints in, from its palette.
    const GridColours& Colours() const { return delegate_->Colours(); }
    // The rectangle of the rubber band being dragged (viewport coordinates);
    // empty when none is.
    QRect RubberBand() const;

    // Asks for a drag once the pointer has moved threshold pixels (across or
    // down) from where the left button went down, the button still held: then
    // DragStarted is emitted, and its receiver runs the drag. A request while
    // a drag is pending or under way, or without the left button, does nothing.
    void BeginDrag(int threshold);
    bool DragPending() const { return dragPending_; }

signals:
    void Clicked();  // a left click (press and release) on the grid
    void DoubleClicked();
    void MousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void MouseMoved(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void DragStarted();
    void ClientWidthChanged(int width);
    // Scrolled, resized, laid out anew or given items: other items may be in
    // view or kept, and pictures that left the kept range are gone.
    void ViewChanged();
    // The selection changed; once per turn of the event loop at most.
    void SelectionChanged();

public:
    // The item views' interface, on the grid's own layout.
    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = QAbstractItemView::EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    void reset() override;

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    QSize viewportSizeHint() const override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    QModelIndexList selectedIndexes() const override;
    void updateGeometries() override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                     const QList<int>& roles = QList<int>()) override;
    void rowsInserted(const QModelIndex& parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    friend class NewGridItems;
    using Item = PictureListModel::Item;

    bool SingleRow() const { return gridWidth_ == 0; }
    // Cells run from the right under a right-to-left layout (not in one row).
    bool Mirrored() const { return isRightToLeft() && !SingleRow(); }
    int Columns() const;
    QPoint CellOrigin(int index) const;  // in content coordinates
    QPoint ScrollOffset() const;
    std::pair<int, int> ItemsIn(const QRect& area, int margin) const;  // area in content coordinates
    int CaptionWidth() const;
    // Drops the pictures outside the kept range, then emits ViewChanged.
    void ViewMoved();
    void UpdateScrollBars();
    // Marks an item selected or not, without telling anyone yet.
    void MarkSelected(int index, bool selected);
    void SetCurrent(int index);
    // Gives the selection model the grid's selection, as runs of items.
    void SyncSelectionModel();
    // A screen reader hears which item has the focus.
    void AnnounceCurrent();
    void SelectOnly(int index);
    void SelectRange(int from, int to, bool keepOthers);
    void PressOn(int index, Qt::KeyboardModifiers modifiers);
    void MoveCurrent(int index, Qt::KeyboardModifiers modifiers);
    void SelectionTouched();
    void DragBand(const QPoint& pos);

    PictureListModel* model_;
    ThumbnailDelegate* delegate_;
    std::vector<char> selected_;  // one for each item
    std::vector<int> selectionOrder_;
    int current_ = -1;
    int anchor_ = -1;
    int thumbWidth_ = 100;
    int thumbHeight_ = 100;
    int gridWidth_ = 4;
    quint64 generation_ = 0;
    // The grid's own selection is being handed to the selection model.
    bool syncingSelection_ = false;
    bool settingCurrent_ = false;

    // Mouse state between press and release.
    QPoint pressPos_;
    bool leftDown_ = false;
    int deferredSelectOnly_ = -1;  // a plain press on a selected item: decided at release
    bool dragPending_ = false;
    bool dragging_ = false;
    bool dragHappened_ = false;
    bool afterDoubleClick_ = false;
    int dragThreshold_ = 0;
    qint64 selectedBytes_ = 0;
    bool selectionSignalPosted_ = false;
    QString emptyHint_;
    // A rubber band from bandStart_ (content coordinates) while banding_;
    // the selection before it, which Ctrl keeps.
    bool banding_ = false;
    QPoint bandStart_;
    QPoint bandEnd_;
    std::vector<int> selectionBeforeBand_;
};

// Grid items without texts or pictures yet, one per tag, made ready on any
// thread: a listing's worker makes tens of thousands of them, and the GUI
// thread only takes them over (ThumbnailGrid::AppendItems).
class NewGridItems {
public:
    NewGridItems() = default;
    explicit NewGridItems(std::vector<qm::ItemTag>&& tags);
    // One per thumbnail file name of folder.
    NewGridItems(const std::string& folder, const std::vector<std::string>& names);
    bool Empty() const { return items_.empty(); }

private:
    friend class ThumbnailGrid;
    std::vector<PictureListModel::Item> items_;
};

}  // namespace qm::app
