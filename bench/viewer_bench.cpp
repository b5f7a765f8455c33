// The viewer's opening of a camera-sized picture, timed through the window
// (on the offscreen platform unless another is chosen), printed as text:
//
//   viewer_bench [--rounds N]
//
// A vault holds a few photo-like 4000 x 3000 JPEG files (12 megapixels,
// made in memory). Each round opens the viewer on the first picture, as
// Return in the grid does, and times it to the picture painted in the
// viewer: decryption, decoding at the size shown and the first paint. Then
// Right, to the next picture, which the viewer has been preparing in the
// background meanwhile: time to its paint. Medians and slowest, in ms.

// libvips (glib) first: Qt defines "signals" as a word of its own.
#include "photo_maker.h"

#include "bench_prompts.h"
#include "image_view.h"
#include "image_viewer.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "platform/allocator.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "temp_dir.h"
#include "thumbnail_grid.h"

#include "vault/import.h"
#include "vault/layout.h"
#include "vault/vault.h"
#include "vault/vault_key.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using qm::bench::BenchPrompts;
using qm::test::TempDir;

constexpr const char* kPassword = "benchmark";

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double Slowest(const std::vector<double>& times) {
    return *std::max_element(times.begin(), times.end());
}

// The time from start until the viewer has painted a picture, then (once
// the neighbour has had time to be prepared, as a person looks at the
// picture) until Right has painted the next one. The viewer is then closed.
struct Round {
    double openMs = -1;
    double nextMs = -1;
};

Round TimeOneRound(qm::app::PictureGridController& pictures, int pauseMs) {
    Round round;
    QElapsedTimer clock;
    bool waitingForNext = false;
    QTimer findViewer;
    findViewer.setInterval(0);
    QObject::connect(&findViewer, &QTimer::timeout, [&] {
        auto* viewer = qobject_cast<qm::app::ImageViewer*>(QApplication::activeModalWidget());
        if (viewer == nullptr) return;
        findViewer.stop();
        QObject::connect(viewer->View(), &qm::app::ImageView::PicturePainted, viewer, [&, viewer] {
            if (round.openMs < 0) {
                round.openMs = clock.nsecsElapsed() / 1e6;
                QTimer::singleShot(pauseMs, viewer, [&, viewer] {
                    waitingForNext = true;
                    clock.restart();
                    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
                    QCoreApplication::sendEvent(viewer, &right);
                    viewer->View()->repaint();
                });
            } else if (waitingForNext && round.nextMs < 0 && viewer->CurrentIndex() == 1 &&
                       !viewer->View()->Picture().isNull()) {
                round.nextMs = clock.nsecsElapsed() / 1e6;
                QTimer::singleShot(0, viewer, &QDialog::accept);
            }
        });
    });
    findViewer.start();
    clock.start();
    pictures.ViewCurrent();
    return round;
}

}  // namespace

int main(int argc, char** argv) {
    qm::platform::TuneAllocatorForPictures();  // as the programs run
    int rounds = 9;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else {
            std::fprintf(stderr, "usage: viewer_bench [--rounds N]\n");
            return 2;
        }
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    BenchPrompts prompts;
    qm::app::QuillmoorApplication app(argc, argv, prompts);

    TempDir temp;
    const std::string dataDir = temp / "Quillmoor";
    qm::PrepareDataDir(dataDir);
    const std::string userKey =
        qm::PasswordVerifier(dataDir, qm::kDefaultVerifierPhrase).SetUserPassword(kPassword);
    std::vector<std::string> files;
    double megabytes = 0;
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> jpeg = qm::bench::MakePhotoJpeg(4000, 3000, i + 1);
        if (jpeg.empty()) return 2;
        files.push_back(temp / ("photo" + std::to_string(i) + ".jpg"));
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg.data()), std::streamsize(jpeg.size()));
        megabytes += double(jpeg.size()) / 1e6;
    }
    {
        qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
        qm::ImportImages(vault, qm::VaultKey(userKey), files, qm::VaultRootPath(dataDir));
    }

    qm::VaultSession session(dataDir);
    session.Open(qm::Vault::Access::Write);
    session.Unlock(kPassword);
    qm::app::MainWindow window(session, prompts);
    window.Start();
    window.show();
    while (!window.Pictures().ListingComplete())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    window.Grid().SetCurrentIndex(0);

    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize bound = qm::app::ViewerDecodeBound();
    std::printf(
        "platform %s, work area %dx%d, decoded within %dx%d; 3 photo-like 4000x3000 JPEG (%.1f MB each)\n",
        qPrintable(QGuiApplication::platformName()), screen->availableGeometry().width(),
        screen->availableGeometry().height(), bound.width(), bound.height(), megabytes / 3);

    TimeOneRound(window.Pictures(), 400);  // warm-up: the libraries start
    std::vector<double> open;
    std::vector<double> next;
    for (int i = 0; i < rounds; ++i) {
        window.Grid().SetCurrentIndex(0);
        const Round round = TimeOneRound(window.Pictures(), 400);
        if (round.openMs < 0 || round.nextMs < 0) {
            std::fprintf(stderr, "the viewer did not paint the pictures\n");
            return 1;
        }
        open.push_back(round.openMs);
        next.push_back(round.nextMs);
    }
    std::printf(
        "open the viewer on a 12 MP JPEG (decrypt + decode + paint): median %.1f ms, slowest %.1f ms\n",
        Median(open), Slowest(open));
    std::printf("Right to the next picture, prepared meanwhile:          median %.1f ms, slowest %.1f ms\n",
                Median(next), Slowest(next));
    std::printf("(%d rounds)\n", rounds);
    return 0;
}
