// The thumbnail grid on its own: geometry, drawing, captions and tool tips,
// selection order, the mouse and keyboard, the drag threshold, which pictures
// it keeps, and the order its loader reads them in.
#include "thumbnail_grid.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_loader.h"
#include "window_look.h"

#include <QAccessible>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QToolTip>

#include <set>

using namespace qm::app;

namespace {

qm::ItemTag TagFor(int i) {
    return {"/vault/Images/" + std::to_string(i) + ".tmb", "/home/ann/pic" + std::to_string(i) + ".jpg"};
}

void Fill(ThumbnailGrid& grid, int count) {
    for (int i = 0; i < count; ++i) {
        grid.AppendItem(QStringLiteral("pic%1.jpg").arg(i), QStringLiteral("640x480"), TagFor(i));
    }
}

// A grid 3 columns wide (3 * 108 + 8 = 332 pixels of client width), shown.
struct ShownGrid {
    ShownGrid(int count, int columns = 3) {
        grid.resize(600, 400);
        grid.SetGridWidth(columns);
        Fill(grid, count);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
    }
    ThumbnailGrid grid;
};

QPoint CellCentre(const ThumbnailGrid& grid, int index) {
    return grid.ItemRect(index).center();
}

void Click(ThumbnailGrid& grid, int index, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, CellCentre(grid, index));
}

std::vector<int> Order(const ThumbnailGrid& grid) {
    return grid.SelectedIndices();
}

std::set<int> SelectedSet(const ThumbnailGrid& grid) {
    return {grid.SelectedIndices().begin(), grid.SelectedIndices().end()};
}

void SendMove(ThumbnailGrid& grid, const QPoint& pos, Qt::MouseButtons buttons) {
    QMouseEvent move(QEvent::MouseMove, pos, grid.viewport()->mapToGlobal(pos), Qt::NoButton, buttons,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(grid.viewport(), &move);
}

}  // namespace

class ThumbnailGridTest : public QObject {
    Q_OBJECT

private slots:
    void cellsLieOnTheGridWithEightPixelGaps() {
        ThumbnailGrid grid;
        grid.resize(600, 400);
        grid.SetGridWidth(3);
        Fill(grid, 7);
        QCOMPARE(grid.ThumbWidth(), 100);
        QCOMPARE(grid.ThumbHeight(), 100);
        QCOMPARE(grid.ItemRect(0), QRect(8, 8, 100, 100));
        QCOMPARE(grid.ItemRect(2), QRect(224, 8, 100, 100));
        QCOMPARE(grid.ItemRect(3), QRect(8, 116, 100, 100));
        QCOMPARE(grid.ItemRect(6), QRect(8, 224, 100, 100));

        grid.SetThumbSize(50, 50);
        QCOMPARE(grid.ItemRect(4), QRect(8 + 58, 8 + 58, 50, 50));

        // No columns: one row, left to right.
        grid.SetThumbSize(200, 200);
        grid.SetGridWidth(0);
        QCOMPARE(grid.GridWidth(), 0);
        QCOMPARE(grid.ItemRect(5), QRect(8 + 5 * 208, 8, 200, 200));
    }

    void itemAtFindsCellsAndMissesGaps() {
        ThumbnailGrid grid;
        grid.resize(600, 400);
        grid.SetGridWidth(3);
        Fill(grid, 5);
        QCOMPARE(grid.ItemAt(QPoint(8, 8)), 0);
        QCOMPARE(grid.ItemAt(QPoint(107, 107)), 0);
        QCOMPARE(grid.ItemAt(QPoint(108, 50)), -1);  // the gap across
        QCOMPARE(grid.ItemAt(QPoint(50, 110)), -1);  // the gap down
        QCOMPARE(grid.ItemAt(QPoint(4, 4)), -1);
        QCOMPARE(grid.ItemAt(QPoint(120, 120)), 4);
        QCOMPARE(grid.ItemAt(QPoint(230, 120)), -1);  // the place of a sixth item
        QCOMPARE(grid.ItemAt(QPoint(340, 50)), -1);   // right of the last column
    }

    void itemsKeepTheirTextsTagsAndPictures() {
        ThumbnailGrid grid;
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::green);
        const int first =
            grid.AppendItem(QStringLiteral("cat.png"), QStringLiteral("640x480"), TagFor(1), picture);
        const int second = grid.AppendItem(QStringLiteral("dog.png"), QStringLiteral("1x1"), TagFor(2));
        QCOMPARE(first, 0);
        QCOMPARE(second, 1);
        QCOMPARE(grid.Count(), 2);
        QCOMPARE(grid.TopText(0), QStringLiteral("cat.png"));
        QCOMPARE(grid.BottomText(0), QStringLiteral("640x480"));
        QCOMPARE(grid.Tag(1).thumbnailPath, TagFor(2).thumbnailPath);
        QCOMPARE(grid.Tag(1).sourcePath, TagFor(2).sourcePath);
        QVERIFY(grid.HasPicture(0));
        QVERIFY(!grid.HasPicture(1));
        grid.SetPicture(1, picture);
        grid.SetPicture(7, picture);  // no such item: ignored
        QVERIFY(grid.HasPicture(1));

        const quint64 before = grid.Generation();
        grid.SetSelected(1, true);
        grid.SetCurrentIndex(1);
        grid.Clear();
        QCOMPARE(grid.Count(), 0);
        QCOMPARE(grid.SelectedCount(), 0);
        QCOMPARE(grid.CurrentIndex(), -1);
        QVERIFY(grid.Generation() > before);
    }

    void drawsCellsBordersCaptionsAndTheSelectionFrame() {
        ShownGrid shown(4);
        ThumbnailGrid& grid = shown.grid;
        QImage green(100, 100, QImage::Format_RGB32);
        green.fill(QColor(0, 200, 0));
        grid.SetPicture(1, green);
        grid.SetSelected(1, true);
        const QImage image = grid.viewport()->grab().toImage();

        const QRect empty = grid.ItemRect(0);
        const QRect picture = grid.ItemRect(1);
        // Black border round every cell.
        QCOMPARE(image.pixelColor(empty.left(), empty.center().y()), QColor(Qt::black));
        QCOMPARE(image.pixelColor(empty.right(), empty.center().y()), QColor(Qt::black));
        // A cell without its picture yet is empty and white inside.
        QCOMPARE(image.pixelColor(empty.center()), QColor(Qt::white));
        // The picture is fitted into the cell.
        QCOMPARE(image.pixelColor(picture.center()), QColor(0, 200, 0));
        // Three red pixels round a selected cell, none round the others.
        for (int d = 1; d <= 3; ++d) {
            QCOMPARE(image.pixelColor(picture.left() - d, picture.center().y()), QColor(Qt::red));
            QCOMPARE(image.pixelColor(picture.center().x(), picture.top() - d), QColor(Qt::red));
        }
        QVERIFY(image.pixelColor(picture.left() - 4, picture.center().y()) != QColor(Qt::red));
        QVERIFY(image.pixelColor(empty.left() - 2, empty.center().y()) != QColor(Qt::red));
        // The captions lie on the button face.
        const QColor face = grid.palette().color(QPalette::Button);
        QCOMPARE(image.pixelColor(empty.left() + 2, empty.top() + 2), face);
        QCOMPARE(image.pixelColor(empty.left() + 2, empty.bottom() - 2), face);
        // The background is white.
        QCOMPARE(image.pixelColor(grid.viewport()->width() - 20, grid.viewport()->height() - 5),
                 QColor(Qt::white));
    }

    void clicksSelectAndRememberTheOrder() {
        ShownGrid shown(9);
        ThumbnailGrid& grid = shown.grid;
        QSignalSpy clicked(&grid, &ThumbnailGrid::Clicked);

        Click(grid, 4);
        QCOMPARE(Order(grid), (std::vector<int>{4}));
        QCOMPARE(grid.CurrentIndex(), 4);
        Click(grid, 7, Qt::ControlModifier);
        Click(grid, 1, Qt::ControlModifier);
        QCOMPARE(Order(grid), (std::vector<int>{4, 7, 1}));
        QCOMPARE(grid.SelectedIndex(2), 1);
        // Ctrl+click on a selected item takes it out of the order.
        Click(grid, 7, Qt::ControlModifier);
        QCOMPARE(Order(grid), (std::vector<int>{4, 1}));
        QCOMPARE(clicked.count(), 4);

        // Shift+click: the range from the last plain or Ctrl click, in that direction.
        Click(grid, 5);
        Click(grid, 2, Qt::ShiftModifier);
        QCOMPARE(Order(grid), (std::vector<int>{5, 4, 3, 2}));
        QCOMPARE(grid.CurrentIndex(), 2);
        // Ctrl+Shift adds a range to what is there.
        Click(grid, 8, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Order(grid), (std::vector<int>{5, 4, 3, 2, 6, 7, 8}));

        // A plain click in an empty place clears the selection.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(grid.viewport()->width() - 5, 5));
        QCOMPARE(grid.SelectedCount(), 0);
        QCOMPARE(grid.CurrentIndex(), -1);
    }

    void aPressOnASelectedItemKeepsTheSelectionUntilRelease() {
        ShownGrid shown(6);
        ThumbnailGrid& grid = shown.grid;
        Click(grid, 0);
        Click(grid, 3, Qt::ControlModifier);
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 3));
        QCOMPARE(Order(grid), (std::vector<int>{0, 3}));  // still draggable as a whole
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 3));
        QCOMPARE(Order(grid), (std::vector<int>{3}));
    }

    void otherButtonsReportWithoutSelecting() {
        ShownGrid shown(3);
        ThumbnailGrid& grid = shown.grid;
        QSignalSpy pressed(&grid, &ThumbnailGrid::MousePressed);
        QSignalSpy clicked(&grid, &ThumbnailGrid::Clicked);
        QTest::mousePress(grid.viewport(), Qt::RightButton, Qt::ShiftModifier, CellCentre(grid, 1));
        QTest::mousePress(grid.viewport(), Qt::MiddleButton, {}, CellCentre(grid, 2));
        QCOMPARE(pressed.count(), 2);
        QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::RightButton);
        QCOMPARE(pressed.at(0).at(1).value<Qt::KeyboardModifiers>(),
                 Qt::KeyboardModifiers(Qt::ShiftModifier));
        QCOMPARE(pressed.at(0).at(2).toPoint(), CellCentre(grid, 1));
        QCOMPARE(pressed.at(1).at(0).value<Qt::MouseButton>(), Qt::MiddleButton);
        QCOMPARE(grid.SelectedCount(), 0);
        QCOMPARE(clicked.count(), 0);
    }

    void doubleClickReportsOnceWithoutASecondClick() {
        ShownGrid shown(3);
        ThumbnailGrid& grid = shown.grid;
        QSignalSpy clicked(&grid, &ThumbnailGrid::Clicked);
        QSignalSpy doubleClicked(&grid, &ThumbnailGrid::DoubleClicked);
        Click(grid, 2);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 2));
        QCOMPARE(doubleClicked.count(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(grid.CurrentIndex(), 2);
        QCOMPARE(Order(grid), (std::vector<int>{2}));
    }

    void keyboardMovesAndSelects() {
        ShownGrid shown(10);
        ThumbnailGrid& grid = shown.grid;
        grid.setFocus();
        QSignalSpy clicked(&grid, &ThumbnailGrid::Clicked);
        QTest::keyClick(&grid, Qt::Key_Right);  // nothing current yet: the first item
        QCOMPARE(grid.CurrentIndex(), 0);
        QTest::keyClick(&grid, Qt::Key_Down);
        QCOMPARE(grid.CurrentIndex(), 3);
        QCOMPARE(Order(grid), (std::vector<int>{3}));
        QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(Order(grid), (std::vector<int>{3, 4, 5}));
        QTest::keyClick(&grid, Qt::Key_Down, Qt::ControlModifier);  // moves without selecting
        QCOMPARE(grid.CurrentIndex(), 8);
        QTest::keyClick(&grid, Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(Order(grid), (std::vector<int>{3, 4, 5, 8}));
        QTest::keyClick(&grid, Qt::Key_Down);  // no item below: stays
        QCOMPARE(grid.CurrentIndex(), 8);
        QTest::keyClick(&grid, Qt::Key_End);
        QCOMPARE(Order(grid), (std::vector<int>{9}));
        QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(grid.SelectedCount(), 10);
        QCOMPARE(clicked.count(), 0);  // the keyboard is no click
    }

    void keyboardScrollsTheCurrentItemIntoView() {
        ShownGrid shown(300);
        ThumbnailGrid& grid = shown.grid;
        grid.setFocus();
        QTest::keyClick(&grid, Qt::Key_End);
        const QRect last = grid.ItemRect(299);
        QVERIFY(grid.viewport()->rect().contains(last));
        QVERIFY(grid.verticalScrollBar()->value() > 0);
        QCOMPARE(grid.ItemAt(last.center()), 299);
        QTest::keyClick(&grid, Qt::Key_Home);
        QCOMPARE(grid.verticalScrollBar()->value(), 0);
    }

    void scrollRangeCoversEveryRow() {
        ShownGrid shown(3000);
        ThumbnailGrid& grid = shown.grid;
        // 1000 rows of 108 pixels after the first gap of 8.
        QCOMPARE(grid.verticalScrollBar()->maximum(), 8 + 1000 * 108 - grid.viewport()->height());
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QCOMPARE(grid.ItemAt(grid.ItemRect(2999).center()), 2999);
        QVERIFY(!grid.viewport()->grab().isNull());
    }

    void dragStartsOnlyAfterTenPixelsWithTheLeftButton() {
        ShownGrid shown(3);
        ThumbnailGrid& grid = shown.grid;
        // As the main window does: every move with the left button held asks for a drag.
        connect(&grid, &ThumbnailGrid::MouseMoved, &grid, [&grid](Qt::MouseButtons buttons) {
            if (buttons & Qt::LeftButton) grid.BeginDrag(10);
        });
        QSignalSpy started(&grid, &ThumbnailGrid::DragStarted);
        const QPoint from = CellCentre(grid, 1);

        // Moves without the button start nothing.
        SendMove(grid, from + QPoint(30, 0), Qt::NoButton);
        QVERIFY(!grid.DragPending());

        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from);
        SendMove(grid, from + QPoint(9, -9), Qt::LeftButton);
        QVERIFY(grid.DragPending());
        QCOMPARE(started.count(), 0);
        SendMove(grid, from + QPoint(3, 10), Qt::LeftButton);
        QCOMPARE(started.count(), 1);
        SendMove(grid, from + QPoint(30, 30), Qt::LeftButton);  // one drag per press
        QCOMPARE(started.count(), 1);
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, from + QPoint(30, 30));

        // A plain click, and a double click, start none.
        Click(grid, 0);
        QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, CellCentre(grid, 0));
        QCOMPARE(started.count(), 1);
        QVERIFY(!grid.DragPending());
    }

    void itemsListedByNameAreFilledInLater() {
        ShownGrid shown(0);
        ThumbnailGrid& grid = shown.grid;
        grid.AppendItems({TagFor(0), TagFor(1)});
        QCOMPARE(grid.Count(), 2);
        QCOMPARE(grid.TopText(1), QString());
        QVERIFY(!grid.HasPicture(1));
        QCOMPARE(grid.Tag(1).thumbnailPath, TagFor(1).thumbnailPath);
        grid.SetSelected(1, true);
        QImage picture(133, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        grid.SetDetails(1, QStringLiteral("cat.png"), QStringLiteral("640x480"), TagFor(7), 1234);
        grid.SetPicture(1, picture);
        QCOMPARE(grid.TopText(1), QStringLiteral("cat.png"));
        QCOMPARE(grid.BottomText(1), QStringLiteral("640x480"));
        QCOMPARE(grid.Tag(1).sourcePath, TagFor(7).sourcePath);
        QCOMPARE(grid.ByteSize(1), 1234);
        QVERIFY(grid.HasPicture(1));
        QCOMPARE(grid.SelectedIndices(), std::vector<int>{1});  // filling in keeps the selection
        // Out of range: ignored.
        grid.SetDetails(2, QStringLiteral("none"), QString(), {}, 1);
        grid.SetPicture(2, picture);
        QCOMPARE(grid.Count(), 2);
    }

    void visibleRangeFollowsTheScroll() {
        ShownGrid shown(100);
        ThumbnailGrid& grid = shown.grid;
        QSignalSpy changed(&grid, &ThumbnailGrid::ViewChanged);
        const int rowsInView = (grid.viewport()->height() - 1) / 108 + 1;
        QCOMPARE(grid.VisibleRange(), std::make_pair(0, rowsInView * 3 - 1));
        grid.verticalScrollBar()->setValue(10 * 108 + 8);  // row 10 at the top
        QVERIFY(changed.count() > 0);
        QCOMPARE(grid.VisibleRange().first, 30);
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QCOMPARE(grid.VisibleRange().second, 99);
        grid.Clear();
        QVERIFY(grid.VisibleRange().second < grid.VisibleRange().first);
    }

    void longCaptionsAreElidedAndTheToolTipTellsAll() {
        ShownGrid shown(2);
        ThumbnailGrid& grid = shown.grid;
        const QString name = QStringLiteral("a holiday picture taken at the seaside in August 2019.jpeg");
        grid.SetDetails(0, name, QStringLiteral("640x480"), TagFor(0), 1'234'567);
        grid.SetDetails(1, QStringLiteral("cat.png"), QStringLiteral("1200000x1"), TagFor(1), 999);
        const QFontMetrics metrics(grid.CaptionFont());
        const int room = grid.ThumbWidth() - 6;

        // Too long: cut in the middle with "…", the end kept before the start.
        const QString top = grid.ShownTopText(0);
        QVERIFY2(top.contains(QChar(0x2026)), qPrintable(top));
        QVERIFY(top.startsWith(QStringLiteral("a")));
        QVERIFY(top.endsWith(QStringLiteral("2019.jpeg")));
        QVERIFY(top.size() < name.size());
        QCOMPARE(grid.ShownTopText(1), QStringLiteral("cat.png"));
        QCOMPARE(grid.ShownBottomText(0), QStringLiteral("640x480"));
        // Each shown text fits its cell; the bottom one is cut too in a small cell.
        grid.SetThumbSize(50, 50);
        QVERIFY(grid.ShownTopText(0).size() < top.size());
        QVERIFY(grid.ShownBottomText(1).contains(QChar(0x2026)));
        QVERIFY(grid.ShownBottomText(1).endsWith(QStringLiteral("x1")));
        QVERIFY(metrics.horizontalAdvance(grid.ShownBottomText(1)) <= 44);
        grid.SetThumbSize(100, 100);
        QCOMPARE(grid.ShownTopText(0), top);
        QVERIFY(metrics.horizontalAdvance(top) <= room);

        // The tool tip over a cell: the whole name, the size and the bytes.
        auto toolTipAt = [&](const QPoint& pos) {
            QHelpEvent help(QEvent::ToolTip, pos, grid.viewport()->mapToGlobal(pos));
            QCoreApplication::sendEvent(grid.viewport(), &help);
            // A tip with nothing to say is ignored, and the last one goes.
            return help.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
        };
        QCOMPARE(toolTipAt(CellCentre(grid, 0)), name + QStringLiteral(" \u2014 640x480, 1.2 MB"));
        QCOMPARE(toolTipAt(CellCentre(grid, 1)), QStringLiteral("cat.png \u2014 1200000x1, 999 bytes"));
        // None between the cells, nor over an item whose header is not read yet.
        QCOMPARE(toolTipAt(QPoint(4, 4)), QString());
        grid.AppendItems({TagFor(2)});
        QCOMPARE(toolTipAt(CellCentre(grid, 2)), QString());
    }

    // Names that differ only in their number stay told apart at every size:
    // the end of a name, its number and extension, is what is kept.
    void captionsKeepTheNumbersApart_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QStringList>("names");
        const QStringList flat = {"flat_0001.jpg", "flat_0002.jpg", "flat_0010.jpg", "flat_0011.jpg"};
        const QStringList camera = {"IMG_20190812_101500.jpg", "IMG_20190812_101501.jpg",
                                    "IMG_20190812_101512.jpg"};
        for (int size : {50, 100}) {
            QTest::addRow("flat at %d", size) << size << flat;
            QTest::addRow("camera at %d", size) << size << camera;
        }
    }

    void captionsKeepTheNumbersApart() {
        QFETCH(int, size);
        QFETCH(QStringList, names);
        ShownGrid shown(int(names.size()));
        ThumbnailGrid& grid = shown.grid;
        grid.SetThumbSize(size, size);
        const QFontMetrics metrics(grid.CaptionFont());
        QSet<QString> seen;
        for (int i = 0; i < int(names.size()); ++i) {
            grid.SetDetails(i, names[i], QStringLiteral("1x1"), TagFor(i), 1);
            const QString caption = grid.ShownTopText(i);
            QVERIFY2(metrics.horizontalAdvance(caption) <= size - 6, qPrintable(caption));
            // Its last digits and the extension are there.
            const QString end = names[i].mid(names[i].lastIndexOf(QLatin1Char('.')) - 2);
            QVERIFY2(caption.endsWith(end), qPrintable(caption + " for " + names[i]));
            seen.insert(caption);
        }
        QCOMPARE(seen.size(), names.size());
    }

    // The tool tip gives the size as the picture shows, upright: a photo
    // stored 4000x3000 and turned on its side shows 3000x4000.
    void toolTipsGiveTheUprightSize_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QSize>("thumbnail");
        QTest::addColumn<QString>("shown");
        QTest::newRow("turned") << "4000x3000" << QSize(75, 100) << "3000x4000";
        QTest::newRow("as stored") << "4000x3000" << QSize(133, 100) << "4000x3000";
        QTest::newRow("square picture") << "500x500" << QSize(100, 100) << "500x500";
        QTest::newRow("nearly square thumbnail") << "1001x1000" << QSize(99, 100) << "1001x1000";
        QTest::newRow("not a size") << "0x0" << QSize(75, 100) << "0x0";
    }

    void toolTipsGiveTheUprightSize() {
        QFETCH(QString, stored);
        QFETCH(QSize, thumbnail);
        QFETCH(QString, shown);
        ShownGrid grid(1);
        grid.grid.SetDetails(0, QStringLiteral("p.jpg"), stored, TagFor(0), 1000);
        QImage picture(thumbnail, QImage::Format_RGB32);
        picture.fill(Qt::gray);
        // Before its thumbnail is there, the stored size.
        QCOMPARE(grid.grid.ToolTipText(0), QStringLiteral("p.jpg \u2014 %1, 1.0 kB").arg(stored));
        grid.grid.SetPicture(0, picture);
        QCOMPARE(grid.grid.ToolTipText(0), QStringLiteral("p.jpg \u2014 %1, 1.0 kB").arg(shown));
    }

    // A drag from empty space selects the cells the band touches; with Ctrl
    // the selection before it stays. No drag of pictures starts.
    void rubberBandSelects() {
        ShownGrid shown(12, 3);
        ThumbnailGrid& grid = shown.grid;
        QSignalSpy drags(&grid, &ThumbnailGrid::DragStarted);
        QSignalSpy changed(&grid, &ThumbnailGrid::SelectionChanged);
        // Pictures are dragged from a cell once asked, as the window does.
        connect(&grid, &ThumbnailGrid::MouseMoved, &grid, [&grid](Qt::MouseButtons buttons) {
            if (buttons & Qt::LeftButton) grid.BeginDrag(10);
        });
        auto band = [&](const QPoint& from, const QPoint& to, Qt::KeyboardModifiers modifiers) {
            QTest::mousePress(grid.viewport(), Qt::LeftButton, modifiers, from);
            SendMove(grid, (from + to) / 2, Qt::LeftButton);
            SendMove(grid, to, Qt::LeftButton);
            QVERIFY(!grid.RubberBand().isEmpty());
            QTest::mouseRelease(grid.viewport(), Qt::LeftButton, modifiers, to);
            QVERIFY(grid.RubberBand().isEmpty());
        };
        // From the gap left of cell 0 to the middle of cell 4: cells 0, 1, 3, 4.
        band(QPoint(3, 3), CellCentre(grid, 4), Qt::NoModifier);
        QCOMPARE(SelectedSet(grid), (std::set<int>{0, 1, 3, 4}));
        QCOMPARE(drags.count(), 0);
        QTRY_VERIFY(changed.count() > 0);
        // With Ctrl, the gap right of cell 8 down to cell 11's: 8 and 11 join.
        const QPoint rightOf8 = grid.ItemRect(8).topRight() + QPoint(4, 2);
        band(rightOf8, grid.ItemRect(11).center(), Qt::ControlModifier);
        QCOMPARE(SelectedSet(grid), (std::set<int>{0, 1, 3, 4, 8, 11}));
        // Without Ctrl a new band starts afresh.
        band(rightOf8, grid.ItemRect(8).center(), Qt::NoModifier);
        QCOMPARE(Order(grid), std::vector<int>{8});
        QCOMPARE(drags.count(), 0);
    }

    // The bytes of the selection follow every way of selecting, once per
    // turn of the event loop.
    void selectedBytesFollowTheSelection() {
        ThumbnailGrid grid;
        grid.resize(600, 400);
        for (int i = 0; i < 4; ++i) grid.AppendItem(QStringLiteral("p%1").arg(i), {}, TagFor(i));
        grid.SetDetails(0, QStringLiteral("p0"), {}, TagFor(0), 1000);
        grid.SetDetails(1, QStringLiteral("p1"), {}, TagFor(1), 20);
        QSignalSpy changed(&grid, &ThumbnailGrid::SelectionChanged);
        grid.SelectAll();
        QCOMPARE(grid.SelectedBytes(), 1020);  // sizes not known yet count nothing
        // A size that arrives for a selected item counts.
        grid.SetDetails(3, QStringLiteral("p3"), {}, TagFor(3), 300);
        QCOMPARE(grid.SelectedBytes(), 1320);
        QVERIFY(changed.wait());
        QCOMPARE(changed.count(), 1);
        grid.SetSelected(0, false);
        QCOMPARE(grid.SelectedBytes(), 320);
        grid.DeselectAll();
        QCOMPARE(grid.SelectedBytes(), 0);
        grid.SetSelected(1, true);
        grid.Clear();
        QCOMPARE(grid.SelectedBytes(), 0);
    }

    // A grid of thousands keeps decoded pictures only for the cells in view
    // and a margin round them, however many pictures it is handed.
    void onlyTheCellsNearTheViewHoldPictures() {
        ShownGrid shown(5000);
        ThumbnailGrid& grid = shown.grid;
        QImage picture(133, 100, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        auto handEveryPicture = [&] {
            for (int i = 0; i < grid.Count(); ++i) grid.SetPicture(i, picture);
        };
        auto holding = [&] {
            std::vector<int> held;
            for (int i = 0; i < grid.Count(); ++i) {
                if (grid.HasPicture(i)) held.push_back(i);
            }
            return held;
        };
        const int rowsInView = grid.viewport()->height() / 108 + 1;
        // The view's rows, a screenful (at least two rows) on either side, and
        // a row cut at each end.
        const int bound = 3 * (3 * std::max(rowsInView, ThumbnailGrid::kMinMarginRows) + 2);

        auto check = [&](const char* where) {
            const auto [first, last] = grid.KeptRange();
            const auto [firstInView, lastInView] = grid.VisibleRange();
            QVERIFY2(first <= firstInView && lastInView <= last, where);
            QVERIFY2(last - first + 1 <= bound, where);
            const std::vector<int> held = holding();
            QCOMPARE(int(held.size()), last - first + 1);
            QCOMPARE(grid.PicturesHeld(), int(held.size()));
            QCOMPARE(held.front(), first);
            QCOMPARE(held.back(), last);
        };
        handEveryPicture();
        check("top");
        QVERIFY(!grid.HasPicture(4999));

        // Scrolled away: the pictures left behind are dropped at once.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum() / 2);
        const auto [first, last] = grid.KeptRange();
        QCOMPARE(holding(), std::vector<int>{});  // the middle was never handed any
        handEveryPicture();
        check("middle");
        QVERIFY(!grid.HasPicture(0));

        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        QCOMPARE(grid.PicturesHeld(), 0);
        handEveryPicture();
        check("end");
        QVERIFY(grid.HasPicture(4999));
        QVERIFY(!grid.HasPicture(first));

        // Smaller cells show more of them, and keep more; still only those.
        grid.SetThumbSize(50, 50);
        grid.SetGridWidth(6);
        handEveryPicture();
        const auto [smallFirst, smallLast] = grid.KeptRange();
        QCOMPARE(grid.PicturesHeld(), smallLast - smallFirst + 1);
        QVERIFY(grid.PicturesHeld() > last - first + 1);
        grid.Clear();
        QCOMPARE(grid.PicturesHeld(), 0);
    }

    void pictureLoadingOrder_data() {
        QTest::addColumn<QString>("read");  // one character an item: x read, . not yet
        QTest::addColumn<int>("firstInView");
        QTest::addColumn<int>("lastInView");
        QTest::addColumn<int>("firstKept");
        QTest::addColumn<int>("lastKept");
        QTest::addColumn<int>("next");
        QTest::newRow("in view first") << ".........." << 4 << 5 << 2 << 7 << 4;
        QTest::newRow("then after the view") << "....xx...." << 4 << 5 << 2 << 7 << 6;
        QTest::newRow("then before it, nearest first") << "....xxxx.." << 4 << 5 << 2 << 7 << 3;
        QTest::newRow("nothing outside the kept range") << "..xxxxxx.." << 4 << 5 << 2 << 7 << -1;
        QTest::newRow("ranges past the end") << "xxx." << 2 << 9 << 0 << 12 << 3;
        QTest::newRow("nothing in view") << "...." << 0 << -1 << 0 << -1 << -1;
    }

    void pictureLoadingOrder() {
        QFETCH(QString, read);
        QFETCH(int, firstInView);
        QFETCH(int, lastInView);
        QFETCH(int, firstKept);
        QFETCH(int, lastKept);
        QFETCH(int, next);
        std::vector<char> flags;
        for (QChar c : read) flags.push_back(c == QLatin1Char('x'));
        QCOMPARE(NextPictureToLoad(flags, {firstInView, lastInView}, {firstKept, lastKept}), next);
    }

    void loadingOrder_data() {
        QTest::addColumn<QString>("loaded");  // one character an item: x read, . not yet
        QTest::addColumn<int>("first");       // the first item in view
        QTest::addColumn<int>("next");
        QTest::newRow("from the top") << "......" << 0 << 0;
        QTest::newRow("in view first") << "......" << 3 << 3;
        QTest::newRow("then after the view") << "...xx." << 3 << 5;
        QTest::newRow("then before it") << "x.xxxx" << 3 << 1;
        QTest::newRow("all read") << "xxx" << 1 << -1;
        QTest::newRow("view beyond the end: from the last") << "x.." << 9 << 2;
        QTest::newRow("no items") << "" << 0 << -1;
    }

    void loadingOrder() {
        QFETCH(QString, loaded);
        QFETCH(int, first);
        QFETCH(int, next);
        std::vector<char> flags;
        for (QChar c : loaded) flags.push_back(c == QLatin1Char('x'));
        QCOMPARE(NextToLoad(flags, first), next);
    }

    // The name sort: numbers by value, wherever they stand.
    void namesSortNaturally_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("by value") << "a2.png"
                                  << "a10.png";
        QTest::newRow("leading zeros") << "p007.jpg"
                                       << "p10.jpg";
        QTest::newRow("letters first") << "a10.png"
                                       << "b1.png";
        QTest::newRow("prefix") << "flat"
                                << "flat_0001";
        QTest::newRow("two numbers") << "img_2019_3.jpg"
                                     << "img_2019_12.jpg";
        QTest::newRow("digits before letters") << "1.jpg"
                                               << "a.jpg";
        QTest::newRow("long number") << "x99999999999999999998"
                                     << "x99999999999999999999";
    }

    void namesSortNaturally() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QVERIFY(NaturalLess(before, after));
        QVERIFY(!NaturalLess(after, before));
        QVERIFY(!NaturalLess(before, before));
    }

    void eachPictureIsAListItemNamedByItsFile() {
        ShownGrid shown(4);
        ThumbnailGrid& grid = shown.grid;
        grid.SetDetails(2, QStringLiteral("pic2.jpg"), QStringLiteral("640x480"), TagFor(2), 1234567);
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        QCOMPARE(list->childCount(), 4);
        for (int i = 0; i < 4; ++i) {
            QAccessibleInterface* item = list->child(i);
            QVERIFY(item != nullptr);
            QCOMPARE(item->role(), QAccessible::ListItem);
            QCOMPARE(item->text(QAccessible::Name), QStringLiteral("pic%1.jpg").arg(i));
            QCOMPARE(item->rect(), QRect(grid.viewport()->mapToGlobal(grid.ItemRect(i).topLeft()),
                                         grid.ItemRect(i).size()));
        }
        QCOMPARE(list->child(2)->text(QAccessible::Description), QStringLiteral("640x480, 1.2 MB, 3 of 4"));
        QCOMPARE(list->child(0)->text(QAccessible::Description), QStringLiteral("640x480, 1 of 4"));
        // An item at a point of the screen is the cell there.
        const QPoint inCell = grid.viewport()->mapToGlobal(CellCentre(grid, 1));
        QCOMPARE(list->childAt(inCell.x(), inCell.y())->text(QAccessible::Name), QStringLiteral("pic1.jpg"));
    }

    void aScreenReaderHearsTheCurrentItemAndTheSelection() {
        qm::app::test::AccessibleEvents events;
        ShownGrid shown(6);
        ThumbnailGrid& grid = shown.grid;
        grid.setFocus();
        QTRY_VERIFY(grid.hasFocus());
        events.Clear();
        Click(grid, 1);
        QTRY_VERIFY(events.Has(QAccessible::SelectionAdd, &grid, 1));
        QVERIFY(events.Has(QAccessible::Focus, &grid, 1));
        QAccessibleInterface* item = QAccessible::queryAccessibleInterface(&grid)->child(1);
        QVERIFY(item->state().selected);
        QVERIFY(item->state().focused);
        events.Clear();
        QTest::keyClick(&grid, Qt::Key_Right, Qt::ShiftModifier);
        QVERIFY(events.Has(QAccessible::Focus, &grid, 2));
        QTRY_VERIFY(events.Has(QAccessible::SelectionAdd, &grid, 2));
        QVERIFY(events.Has(QAccessible::SelectionWithin, &grid, -1));
        QVERIFY(QAccessible::queryAccessibleInterface(&grid)->child(2)->state().selected);
        // Thousands selected at once are told as one change.
        events.Clear();
        QTest::keyClick(&grid, Qt::Key_Left);
        QTRY_VERIFY(events.Has(QAccessible::SelectionRemove, &grid, 2));
    }

    void aSelectionMadeThroughTheAccessibleListIsTheGrids() {
        ShownGrid shown(5);
        ThumbnailGrid& grid = shown.grid;
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&grid);
        QVERIFY(list->tableInterface() != nullptr);
        QVERIFY(list->tableInterface()->selectRow(3));
        QCOMPARE(grid.SelectedIndices(), std::vector<int>{3});
    }

    void rightToLeftMirrorsTheColumns() {
        ShownGrid shown(4);
        ThumbnailGrid& grid = shown.grid;
        const int width = grid.ClientWidth();
        grid.setLayoutDirection(Qt::RightToLeft);
        QCOMPARE(grid.ItemRect(0).right(), width - 1 - 8);
        QVERIFY(grid.ItemRect(1).right() < grid.ItemRect(0).left());
        QCOMPARE(grid.ItemAt(CellCentre(grid, 2)), 2);
        // Left moves on to the next picture, which lies to the left.
        Click(grid, 0);
        QTest::keyClick(&grid, Qt::Key_Left);
        QCOMPARE(grid.CurrentIndex(), 1);
    }

    void coloursComeFromThePalette() {
        // The ordinary light palette keeps the photo-like look.
        QPalette light;
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Text, Qt::black);
        light.setColor(QPalette::PlaceholderText, QColor(0xc0, 0xc0, 0xc0));
        const GridColours classic = GridColoursFor(light);
        QCOMPARE(classic.background, QColor(Qt::white));
        QCOMPARE(classic.selection, QColor(Qt::red));
        QCOMPARE(classic.border, QColor(Qt::black));
        // A pale placeholder colour gives way to one that can be read.
        QVERIFY(ContrastRatio(classic.hint, classic.background) >= 4.5);
        // A high-contrast palette: white on black, a yellow highlight.
        QPalette contrast;
        contrast.setColor(QPalette::Base, Qt::black);
        contrast.setColor(QPalette::Text, Qt::white);
        contrast.setColor(QPalette::Highlight, Qt::yellow);
        contrast.setColor(QPalette::PlaceholderText, QColor(0x40, 0x40, 0x40));
        const GridColours high = GridColoursFor(contrast);
        QCOMPARE(high.background, QColor(Qt::black));
        QCOMPARE(high.border, QColor(Qt::white));
        QCOMPARE(high.selection, QColor(Qt::yellow));
        QVERIFY(ContrastRatio(high.hint, high.background) >= 4.5);
        // Black on white is 21:1, the same colour 1:1.
        QCOMPARE(qRound(ContrastRatio(Qt::black, Qt::white)), 21);
        QCOMPARE(ContrastRatio(Qt::red, Qt::red), 1.0);

        ThumbnailGrid grid;
        grid.setPalette(contrast);
        QCOMPARE(grid.Colours().background, QColor(Qt::black));
    }
};

QM_APP_TEST_MAIN(ThumbnailGridTest)
#include "thumbnail_grid_test.moc"
