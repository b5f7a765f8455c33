// The viewer as a browser of the folder: keys and the wheel for the next
// and previous picture, the first and the last, zoom, the fit, full screen
// and the slideshow; its title; deleting and locking from it; the grid on
// the picture last shown; the neighbours prepared in the background;
// pictures sized upright, a truncated one shown in part; the modern photo
// formats.
#include "image_view.h"
#include "image_viewer.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "unlock_dialog.h"
#include "vault_lock_controller.h"
#include "viewer_pictures.h"

#include "imaging/picture.h"
#include "vault/vault_session.h"

#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <filesystem>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::Edit;
using qm::app::test::Exists;
using qm::app::test::ImportThroughMenu;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::MakePicture;
using qm::app::test::ReadFileBytes;
using qm::app::test::TestPrompts;
using qm::app::test::WhenShown;
using qm::app::test::WriteFileBytes;

namespace fs = std::filesystem;

namespace {

void Press(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(widget, Qt::Key(key), modifiers);
}

// One notch of the wheel over the view at pos: away from the user (up) for
// a positive notches.
void Wheel(ImageView* view, const QPointF& pos, int notches,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWheelEvent wheel(pos, view->mapToGlobal(pos), {}, QPoint(0, 120 * notches), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(view, &wheel);
}

QString Title(const QString& name, int position, int count) {
    return QStringLiteral("Image Viewer \u2014 %1 (%2 of %3)").arg(name).arg(position).arg(count);
}

// The selected items' top texts.
QStringList SelectedNames(const ThumbnailGrid& grid) {
    QStringList names;
    for (int index : grid.SelectedIndices()) names << grid.TopText(index);
    return names;
}

}  // namespace

class ViewerTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    void keysBrowseTheFolder() {
        const std::string source = fs::path(dir().path()).parent_path().string() + "/source";
        MainWindow& window = StartShown();
        // Listed in the order of their stamps: the order imported.
        const std::vector<QSize> sizes = {{300, 200}, {200, 300}, {120, 80}, {400, 100}};
        std::vector<std::string> files;
        for (std::size_t i = 0; i < sizes.size(); ++i)
            files.push_back(
                MakePicture(source + "/p" + std::to_string(i) + ".png", sizes[i].width(), sizes[i].height()));
        ImportThroughMenu(window, files);
        QCOMPARE(window.Grid().Count(), 4);
        window.Grid().SetCurrentIndex(1);

        QStringList failures;
        auto expect = [&](ImageViewer* viewer, int index, const char* after) {
            QTRY_COMPARE_WITH_TIMEOUT(viewer->View()->OwnSize(), sizes[std::size_t(index)], kEventTimeoutMs);
            if (viewer->CurrentIndex() != index)
                failures << QStringLiteral("after %1: picture %2, not %3")
                                .arg(after)
                                .arg(viewer->CurrentIndex())
                                .arg(index);
            // The window takes each picture's size, as the first.
            if (viewer->size() != sizes[std::size_t(index)])
                failures << QStringLiteral("after %1: window %2x%3")
                                .arg(after)
                                .arg(viewer->width())
                                .arg(viewer->height());
        };
        bool ran = false;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            ran = true;
            expect(viewer, 1, "opening");
            // The neighbours are prepared without being asked for; the rest are not.
            QTRY_VERIFY_WITH_TIMEOUT(viewer->Pictures()->Ready(2) != nullptr, kEventTimeoutMs);
            QTRY_VERIFY_WITH_TIMEOUT(viewer->Pictures()->Ready(0) != nullptr, kEventTimeoutMs);
            QVERIFY(viewer->Pictures()->Ready(3) == nullptr);
            Press(viewer, Qt::Key_Right);
            expect(viewer, 2, "Right");
            Press(viewer, Qt::Key_Space);
            expect(viewer, 3, "Space");
            Press(viewer, Qt::Key_Right);  // the last stays
            expect(viewer, 3, "Right at the end");
            Press(viewer, Qt::Key_Left);
            expect(viewer, 2, "Left");
            Press(viewer, Qt::Key_Backspace);
            expect(viewer, 1, "Backspace");
            Press(viewer, Qt::Key_End);
            expect(viewer, 3, "End");
            Press(viewer, Qt::Key_Home);
            expect(viewer, 0, "Home");
            // Only the picture on show and its neighbours are kept.
            QVERIFY(viewer->Pictures()->Ready(3) == nullptr);
            Press(viewer, Qt::Key_Escape);
        });
        // Return in the grid opens it on the current picture.
        window.Grid().setFocus();
        QTest::keyClick(&window.Grid(), Qt::Key_Return);
        QVERIFY(ran);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        QCOMPARE(TestPrompts().Count(), 1);  // the file dialog only
    }

    // The wheel pages, Ctrl+wheel zooms about the pointer, the title follows;
    // Escape leaves full screen before it closes; the grid then selects the
    // picture last shown.
    void wheelTitleEscapeAndTheGridAfter() {
        const std::string source = fs::path(dir().path()).parent_path().string() + "/wheel";
        MainWindow& window = StartShown();
        std::vector<std::string> files;
        for (int i = 0; i < 4; ++i)
            files.push_back(MakePicture(source + "/p" + std::to_string(i) + ".png", 300, 200));
        ImportThroughMenu(window, files);
        window.Grid().SetCurrentIndex(1);
        window.Grid().SetSelected(0, true);

        QStringList failures;
        auto check = [&](bool ok, const QString& what) {
            if (!ok) failures << what;
        };
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            ImageView* view = viewer->View();
            QTRY_VERIFY_WITH_TIMEOUT(!view->Picture().isNull(), 5000);
            check(viewer->windowTitle() == Title("p1.png", 2, 4), viewer->windowTitle());
            // Towards the user: the next picture; away: the previous one.
            Wheel(view, QPointF(20, 20), -1);
            check(viewer->CurrentIndex() == 2, QStringLiteral("wheel down"));
            check(viewer->windowTitle() == Title("p2.png", 3, 4), viewer->windowTitle());
            Wheel(view, QPointF(20, 20), 1);
            check(viewer->CurrentIndex() == 1, QStringLiteral("wheel up"));
            Wheel(view, QPointF(20, 20), -2);
            check(viewer->CurrentIndex() == 3, QStringLiteral("two notches"));
            QTRY_COMPARE_WITH_TIMEOUT(view->OwnSize(), QSize(300, 200), 5000);

            // Ctrl+wheel: the point under the pointer stays where it is.
            const QPointF pointer(60, 50);
            const QRect before = view->PictureRect();
            const QPointF under = (pointer - QPointF(before.topLeft())) / view->ShownScale();
            Wheel(view, pointer, 1, Qt::ControlModifier);
            check(viewer->CurrentIndex() == 3, QStringLiteral("Ctrl+wheel paged"));
            check(qFuzzyCompare(view->ShownScale(), ImageViewer::kZoomStep), QStringLiteral("zoom"));
            const QRect after = view->PictureRect();
            const QPointF moved = QPointF(after.topLeft()) + under * view->ShownScale() - pointer;
            check(std::abs(moved.x()) <= 1 && std::abs(moved.y()) <= 1,
                  QStringLiteral("point moved by %1,%2").arg(moved.x()).arg(moved.y()));
            check(viewer->windowTitle() == Title("p3.png", 4, 4) + QStringLiteral(" \u2014 125%"),
                  viewer->windowTitle());
            Press(viewer, Qt::Key_0);
            check(viewer->windowTitle() == Title("p3.png", 4, 4), viewer->windowTitle());
            Press(viewer, Qt::Key_Left);

            // Full screen on a dark background; Escape comes out of it first.
            check(view->Background() == QColor(Qt::white), QStringLiteral("window background"));
            Press(viewer, Qt::Key_F11);
            QTRY_VERIFY(viewer->isFullScreen());
            check(view->Background().lightness() < 64, QStringLiteral("full-screen background"));
            Press(viewer, Qt::Key_Escape);
            QTRY_VERIFY(!viewer->isFullScreen());
            check(viewer->isVisible(), QStringLiteral("closed from full screen"));
            check(view->Background() == QColor(Qt::white), QStringLiteral("background after"));
            Press(viewer, Qt::Key_Escape);
            check(!viewer->isVisible(), QStringLiteral("Escape did not close"));
        });
        window.Pictures().ViewCurrent();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        // The grid is on the picture last shown, alone selected, in view.
        QCOMPARE(window.Grid().CurrentIndex(), 2);
        QCOMPARE(SelectedNames(window.Grid()), QStringList{QStringLiteral("p2.png")});
        QTRY_COMPARE(window.StatusText(), QStringLiteral("Images: 4 \u2014 1 selected (%1)")
                                              .arg(QLocale::c().formattedDataSize(
                                                  window.Grid().ByteSize(2), 1, QLocale::DataSizeSIFormat)));
    }

    // Delete in the viewer asks, deletes the picture on show and shows the
    // next; the grid lists what is left, on the picture last shown.
    void deleteFromTheViewer() {
        const std::string source = fs::path(dir().path()).parent_path().string() + "/del";
        MainWindow& window = StartShown();
        std::vector<std::string> files;
        for (int i = 0; i < 4; ++i)
            files.push_back(MakePicture(source + "/d" + std::to_string(i) + ".png", 64 + 16 * i, 48));
        ImportThroughMenu(window, files);
        const std::string record1 = window.Grid().Tag(1).RecordPath();
        const std::string record3 = window.Grid().Tag(3).RecordPath();
        window.Grid().SetCurrentIndex(1);
        TestPrompts().Reset();

        QStringList failures;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            QTRY_VERIFY_WITH_TIMEOUT(!viewer->View()->Picture().isNull(), 5000);
            // No: nothing goes.
            Press(viewer, Qt::Key_Delete);
            if (viewer->CurrentIndex() != 1 || viewer->Pictures()->Count() != 4) failures << "No deleted";
            // Yes: d1 goes, d2 shows in its place.
            TestPrompts().yesNoAnswers.push_back(true);
            Press(viewer, Qt::Key_Delete);
            QTRY_COMPARE_WITH_TIMEOUT(viewer->View()->OwnSize(), QSize(96, 48), 5000);
            if (viewer->windowTitle() != Title("d2.png", 2, 3)) failures << viewer->windowTitle();
            // The last one gone, the one before it shows.
            Press(viewer, Qt::Key_End);
            TestPrompts().yesNoAnswers.push_back(true);
            Press(viewer, Qt::Key_Delete);
            QTRY_COMPARE_WITH_TIMEOUT(viewer->View()->OwnSize(), QSize(96, 48), 5000);
            if (viewer->windowTitle() != Title("d2.png", 2, 2)) failures << viewer->windowTitle();
            viewer->close();
        });
        window.Pictures().ViewCurrent();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("; "))));
        // Each time the usual question, for one picture.
        QCOMPARE(TestPrompts().Count(), 3);
        QCOMPARE(TestPrompts().calls[0].text,
                 QStringLiteral("Are you sure you want to delete the 1 images?"));
        QVERIFY(!Exists(record1) && !Exists(record3));
        QTRY_COMPARE(window.Grid().Count(), 2);
        QTRY_COMPARE(SelectedNames(window.Grid()), QStringList{QStringLiteral("d2.png")});
        QTRY_COMPARE(window.Grid().TopText(0), QStringLiteral("d0.png"));
    }

    // Ctrl+L in the viewer closes it and locks the vault.
    void ctrlLLocksFromTheViewer() {
        const std::string source = fs::path(dir().path()).parent_path().string() + "/lock";
        MainWindow& window = StartShown();
        ImportThroughMenu(window, {MakePicture(source + "/l.png", 40, 30)});
        window.Grid().SetCurrentIndex(0);
        bool closed = false;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            Press(viewer, Qt::Key_L, Qt::ControlModifier);
            closed = !viewer->isVisible();
        });
        window.Pictures().ViewCurrent();
        QVERIFY(closed);
        QVERIFY(window.Locking().Locked());
        QVERIFY(!session().Unlocked());
        QVERIFY(window.Locking().UnlockPrompt() != nullptr);
        QTest::keyClicks(Edit(window.Locking().UnlockPrompt(), "passwordEdit"), qm::app::test::kPassword);
        QTest::keyClick(Edit(window.Locking().UnlockPrompt(), "passwordEdit"), Qt::Key_Return);
        QTRY_VERIFY(!window.Locking().Locked());
    }

    // F5 runs a slideshow, full screen, round and round; Escape ends it and
    // leaves full screen, and a second Escape closes.
    void slideshow() {
        auto pictures = std::make_unique<ViewerPictures>(
            std::vector<qm::ItemTag>{{"/a.tmb", "/s/a.png"}, {"/b.tmb", "/s/b.png"}, {"/c.tmb", "/s/c.png"}},
            [](const qm::ItemTag&, const QSize& bound) {
                ViewerPicture picture;
                picture.image = WipedOnRelease(qm::app::test::Decoded(60, 40));
                picture.size = QSize(60, 40);
                picture.bound = bound;
                return picture;
            },
            QSize(800, 600));
        ImageViewer viewer;
        viewer.Browse(std::move(pictures), 1);
        viewer.SetSlideInterval(20);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QVERIFY(!viewer.SlideshowRunning());
        // Every picture the slideshow goes to, as its title changes.
        std::vector<int> shown;
        connect(&viewer, &QWidget::windowTitleChanged, &viewer, [&] {
            if (shown.empty() || shown.back() != viewer.CurrentIndex())
                shown.push_back(viewer.CurrentIndex());
        });
        Press(&viewer, Qt::Key_F5);
        QVERIFY(viewer.SlideshowRunning());
        QTRY_VERIFY(viewer.isFullScreen());
        // On past the last to the first, and on again.
        QTRY_VERIFY(shown.size() >= 3);
        QCOMPARE((std::vector<int>(shown.begin(), shown.begin() + 3)), (std::vector<int>{2, 0, 1}));
        Press(&viewer, Qt::Key_Escape);
        QVERIFY(!viewer.SlideshowRunning());
        QTRY_VERIFY(!viewer.isFullScreen());
        QVERIFY(viewer.isVisible());
        Press(&viewer, Qt::Key_Escape);
        QVERIFY(!viewer.isVisible());
    }

    // A truncated JPEG shows its intact part with a note, at its own size.
    void aTruncatedPictureShowsInPart() {
        const std::string source = fs::path(dir().path()).parent_path().string() + "/cut";
        const std::string whole = MakePicture(source + "/cut.jpg", 320, 240);
        QByteArray bytes = ReadFileBytes(whole);
        WriteFileBytes(whole, bytes.left(bytes.size() * 7 / 10));
        MainWindow& window = StartShown();
        ImportThroughMenu(window, {whole});
        window.Grid().SetCurrentIndex(0);
        QString message;
        QString note;
        QSize own;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            message = viewer->View()->Message();
            note = viewer->View()->Note();
            own = viewer->View()->OwnSize();
            viewer->close();
        });
        window.Pictures().ViewCurrent();
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(note, ImageViewer::PartlyShownText());
        QCOMPARE(own, QSize(320, 240));
    }

    void zoomFitAndFullScreen() {
        ImageViewer viewer;
        qm::imaging::DecodedPicture picture;
        picture.width = picture.pixelWidth = 200;
        picture.height = picture.pixelHeight = 100;
        picture.pixels.assign(200 * 100 * 4, 0x80);
        viewer.SetPicture(picture);
        viewer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&viewer));
        QCOMPARE(viewer.size(), QSize(200, 100));
        QCOMPARE(viewer.View()->Zoom(), 0.0);
        QCOMPARE(viewer.View()->ShownScale(), 1.0);

        Press(&viewer, Qt::Key_Plus);
        QCOMPARE(viewer.View()->ShownScale(), ImageViewer::kZoomStep);
        QCOMPARE(viewer.View()->PictureRect().size(), QSize(250, 125));
        Press(&viewer, Qt::Key_Plus);
        QCOMPARE(viewer.View()->PictureRect().size(), QSize(313, 156));
        // Zoomed in, the window stays; a drag moves the picture, and is no click.
        QCOMPARE(viewer.size(), QSize(200, 100));
        const QRect before = viewer.View()->PictureRect();
        QTest::mousePress(viewer.View(), Qt::LeftButton, {}, QPoint(100, 50));
        QTest::mouseMove(viewer.View(), QPoint(130, 60));
        QTest::mouseRelease(viewer.View(), Qt::LeftButton, {}, QPoint(130, 60));
        QVERIFY(viewer.isVisible());
        QCOMPARE(viewer.View()->PictureRect().topLeft(), before.topLeft() + QPoint(30, 10));
        Press(&viewer, Qt::Key_Minus);
        Press(&viewer, Qt::Key_Minus);
        Press(&viewer, Qt::Key_Minus);
        QCOMPARE(viewer.View()->PictureRect().size(), QSize(160, 80));
        // 0: fitted to a window of the picture's size again.
        viewer.resize(500, 400);
        Press(&viewer, Qt::Key_0);
        QCOMPARE(viewer.View()->Zoom(), 0.0);
        QTRY_COMPARE(viewer.size(), QSize(200, 100));
        QCOMPARE(viewer.View()->PictureRect(), QRect(0, 0, 200, 100));

        // F11 fills the screen, fitted; again, back to the window.
        Press(&viewer, Qt::Key_F11);
        QTRY_VERIFY(viewer.isFullScreen());
        QTRY_COMPARE(viewer.geometry(), viewer.screen()->geometry());
        QCOMPARE(viewer.View()->PictureRect().width(), viewer.screen()->geometry().width());
        Press(&viewer, Qt::Key_F11);
        QTRY_VERIFY(!viewer.isFullScreen());
        QTRY_COMPARE(viewer.size(), QSize(200, 100));

        // With one picture the wheel has nothing to page to; a click closes.
        const QRect shown = viewer.View()->PictureRect();
        QWheelEvent wheel(QPointF(10, 10), viewer.View()->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, 120),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(viewer.View(), &wheel);
        QCOMPARE(viewer.View()->PictureRect(), shown);
        QTest::mouseClick(viewer.View(), Qt::LeftButton, {}, QPoint(100, 50));
        QVERIFY(!viewer.isVisible());
    }

    // A photo taken on its side opens in a window of its upright size.
    void uprightPicturesSizeTheWindow() {
        MainWindow& window = StartShown();
        ImportThroughMenu(window, {QM_TEST_DATA_DIR "/pictures/sample-rotated.jpg"});
        window.Grid().SetCurrentIndex(0);
        QSize client;
        QSize own;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            own = viewer->View()->OwnSize();
            client = viewer->size();
            viewer->close();
        });
        window.Pictures().ViewCurrent();
        QCOMPARE(own, QSize(30, 40));
        QCOMPARE(client, QSize(30, 40));
    }

    void modernPhotosShow_data() {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("HEIC") << QStringLiteral(".heic[Q=90]");
        QTest::newRow("AVIF") << QStringLiteral(".avif[compression=av1,Q=90]");
        QTest::newRow("WebP") << QStringLiteral(".webp[Q=90]");
        QTest::newRow("JPEG XL") << QStringLiteral(".jxl[Q=90]");
    }

    void modernPhotosShow() {
        QFETCH(QString, suffix);
        const QString vips = QStandardPaths::findExecutable(QStringLiteral("vips"));
        if (vips.isEmpty()) QSKIP("the vips program is not installed");
        const std::string source = fs::path(dir().path()).parent_path().string() + "/modern";
        const std::string png = MakePicture(source + "/photo.png", 96, 64);
        const QString target =
            QString::fromStdString(source + "/photo") + suffix.left(suffix.indexOf(QLatin1Char('[')));
        QProcess convert;
        convert.start(vips, {QStringLiteral("copy"), QString::fromStdString(png),
                             QString::fromStdString(source + "/photo") + suffix});
        if (!convert.waitForFinished(60000) || convert.exitCode() != 0 || !QFile::exists(target))
            QSKIP("libvips cannot write this format here");

        MainWindow& window = StartShown();
        ImportThroughMenu(window, {target.toStdString()});
        window.Grid().SetCurrentIndex(0);
        QSize own;
        QString message;
        WhenShown(QStringLiteral("imageViewer"), [&](QDialog* dialog) {
            auto* viewer = static_cast<ImageViewer*>(dialog);
            own = viewer->View()->OwnSize();
            message = viewer->View()->Message();
            viewer->close();
        });
        window.Pictures().ViewCurrent();
        QVERIFY2(message.isEmpty(), qPrintable(message));
        QCOMPARE(own, QSize(96, 64));
    }

    // Decoded pixels (straight RGBA) become premultiplied ARGB, the form the
    // screen takes without converting again, in a buffer of the viewer's own.
    void decodedPixelsBecomePremultiplied() {
        qm::imaging::DecodedPicture picture;
        picture.width = picture.pixelWidth = 2;
        picture.height = picture.pixelHeight = 1;
        picture.pixels = {200, 100, 50, 255, 200, 100, 50, 128};
        const QImage image = WipedOnRelease(picture);
        QCOMPARE(image.format(), QImage::Format_ARGB32_Premultiplied);
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(0));
        QCOMPARE(row[0], qRgba(200, 100, 50, 255));
        QCOMPARE(row[1], qRgba(100, 50, 25, 128));
        picture.pixelWidth = 0;
        QVERIFY(WipedOnRelease(picture).isNull());
    }
};

QM_APP_TEST_MAIN(ViewerTest)
#include "viewer_test.moc"
