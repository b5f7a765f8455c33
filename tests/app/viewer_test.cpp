// The viewer as a browser of the folder: keys for the next and previous
// picture, the first and the last, zoom, the fit, full screen; the
// neighbours prepared in the background; pictures sized upright; the
// modern photo formats.
#include "image_view.h"
#include "image_viewer.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_grid.h"
#include "viewer_pictures.h"

#include "imaging/picture.h"

#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <filesystem>

using namespace qm::app;
using qm::app::test::Action;
using qm::app::test::ImportThroughMenu;
using qm::app::test::kEventTimeoutMs;
using qm::app::test::MakePicture;
using qm::app::test::TestPrompts;
using qm::app::test::WhenShown;

namespace fs = std::filesystem;

namespace {

void Press(QWidget* widget, int key) {
    QTest::keyClick(widget, Qt::Key(key));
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

        // The wheel does nothing; a click closes.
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
