// Figures for the desktop program, timed through the window itself (on the
// offscreen platform unless another is chosen), printed as plain text:
//
//   app_bench list [--runs N] [--size S] [COUNT...]
//                                at thumbnail size S (100; 150 and 200 show
//                                the large thumbnails' cache, which the
//                                folders have in full),
//                                a click on a folder of COUNT pictures (200,
//                                2000 and 20000 by default), N times (5) after
//                                a warm-up, with the medians: the click's own
//                                time on the GUI thread, the time to the first
//                                painted thumbnail, to the first screenful and
//                                to the complete listing, and the resident set
//                                size at its peak and once the listing is
//                                complete; then scrolling through the folder
//   app_bench import [COUNT]     imports COUNT (40) camera-sized JPEG files
//                                through the import handler: pictures per
//                                second, beside the vault's own import
//
// Both report the longest pause of the event loop meanwhile: the longest
// interval between two ticks of a 5-ms timer.

#include "bench_prompts.h"
#include "folder_tree_panel.h"
#include "main_window.h"
#include "picture_grid_controller.h"
#include "platform/allocator.h"
#include "prompts.h"
#include "quillmoor_application.h"
#include "temp_dir.h"
#include "thumbnail_grid.h"

#include "vault/catalogue.h"
#include "vault/folder_ops.h"
#include "vault/import.h"
#include "vault/large_thumbnails.h"
#include "vault/layout.h"
#include "vault/vault.h"
#include "vault/vault_key.h"
#include "vault/vault_session.h"
#include "vault/verifier.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using qm::bench::BenchPrompts;
using qm::test::TempDir;

// The longest interval between two ticks of a 5-ms timer while it runs.
class LoopWatch {
public:
    LoopWatch() {
        QObject::connect(&timer_, &QTimer::timeout,
                         [this] { longest_ = std::max(longest_, clock_.restart()); });
    }
    void Start() {
        longest_ = 0;
        clock_.start();
        timer_.start(5);
    }
    double LongestMs() {
        timer_.stop();
        return static_cast<double>(std::max(longest_, clock_.elapsed()));
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 longest_ = 0;
};

// Watches the grid's paint events: when the first one draws a thumbnail,
// and when the first one draws every cell in view with its thumbnail. Each
// paint is let through first, so the times are those of finished paints.
class PaintWatch : public QObject {
public:
    PaintWatch(qm::app::ThumbnailGrid* grid, const QElapsedTimer& clock) : grid_(grid), clock_(clock) {
        grid_->viewport()->installEventFilter(this);
    }
    double firstMs = -1;
    double screenMs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || inside_) return false;
        const auto [first, last] = grid_->VisibleRange();
        bool any = false;
        bool all = last >= first;
        for (int i = first; i <= last; ++i) {
            const bool has = grid_->HasPicture(i);
            any = any || has;
            all = all && has;
        }
        inside_ = true;
        QCoreApplication::sendEvent(watched, event);
        inside_ = false;
        const double now = clock_.nsecsElapsed() / 1e6;
        if (any && firstMs < 0) firstMs = now;
        if (all && screenMs < 0) screenMs = now;
        return true;
    }

private:
    qm::app::ThumbnailGrid* grid_;
    const QElapsedTimer& clock_;
    bool inside_ = false;
};

// A camera-like picture: a gradient with noise, so that it compresses as a
// photograph does.
void MakePhoto(const std::string& path, int width, int height, int seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 160, 200));
    gradient.setColorAt(1, QColor::fromHsv(seed * 91 % 360, 120, 90));
    painter.fillRect(image.rect(), gradient);
    painter.end();
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int n = int(random.bounded(24)) - 12;
            const QRgb p = line[x];
            line[x] = qRgb(std::clamp(qRed(p) + n, 0, 255), std::clamp(qGreen(p) + n, 0, 255),
                           std::clamp(qBlue(p) + n, 0, 255));
        }
    }
    image.save(QString::fromStdString(path), "JPEG", 90);
}

constexpr const char* kPassword = "benchmark";

// A vault with its password chosen; returns its key.
std::string PrepareVault(const std::string& dataDir) {
    qm::PrepareDataDir(dataDir);
    return qm::PasswordVerifier(dataDir, qm::kDefaultVerifierPhrase).SetUserPassword(kPassword);
}

// The session opened and unlocked, as the password gate leaves it.
void Unlock(qm::VaultSession& session) {
    session.Open(qm::Vault::Access::Write);
    session.Unlock(kPassword);
}

// Fills the vault folder with count pictures: a few imported, then their
// pairs copied under further stamps (a record's content does not depend on
// its name or folder).
void FillFolder(const std::string& userKey, const std::string& folder, std::size_t count,
                const TempDir& temp) {
    std::vector<std::string> sources;
    for (int i = 0; i < 8; ++i) {
        sources.push_back(temp / ("seed" + std::to_string(i) + ".jpg"));
        MakePhoto(sources.back(), 640, 480, i);
    }
    const std::string stagingData = temp / "staging-data";
    const std::string staging = qm::VaultRootPath(stagingData);
    {
        qm::Vault vault = qm::Vault::Open(stagingData, qm::Vault::Access::Write);
        qm::ImportImages(vault, qm::VaultKey(userKey), sources, staging);
    }
    // The folder's data folder: the vault root is two levels up.
    const std::string dataDir = fs::path(folder).parent_path().parent_path().string();
    std::vector<std::string> stamps;
    for (const auto& entry : fs::directory_iterator(staging)) {
        if (entry.path().extension() == ".dat") stamps.push_back(entry.path().stem().string());
    }
    for (std::size_t i = 0; i < count; ++i) {
        const std::string from = staging + "/" + stamps[i % stamps.size()];
        const std::string to =
            folder + "/" + std::to_string(133000000000000000LL + static_cast<long long>(i));
        fs::copy_file(from + ".tmb", to + ".tmb");
        fs::copy_file(from + ".dat", to + ".dat");
        // The same record: its large thumbnail serves it too.
        const std::string entry = qm::LargeThumbnailPath(dataDir, to + ".dat");
        fs::create_directories(fs::path(entry).parent_path());
        fs::copy_file(qm::LargeThumbnailPath(stagingData, from + ".dat"), entry);
    }
    fs::remove_all(stagingData);
}

QTreeWidgetItem* NodeNamed(QTreeWidget* tree, const QString& name) {
    for (QTreeWidgetItemIterator it(tree); *it != nullptr; ++it) {
        if ((*it)->text(0) == name) return *it;
    }
    return nullptr;
}

void ShowWindow(qm::app::MainWindow& window) {
    window.resize(1000, 700);
    window.show();
    QElapsedTimer wait;
    wait.start();
    while (!window.isVisible() && wait.elapsed() < 2000) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The process's resident set size now and at its peak since the last
// ResetPeakRss, in MiB (from /proc/self/status).
struct Rss {
    double nowMiB = 0;
    double peakMiB = 0;
};

Rss ReadRss() {
    Rss rss;
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        const auto kib = [&] { return std::strtod(line.c_str() + line.find(':') + 1, nullptr) / 1024.0; };
        if (line.rfind("VmRSS:", 0) == 0) rss.nowMiB = kib();
        if (line.rfind("VmHWM:", 0) == 0) rss.peakMiB = kib();
    }
    return rss;
}

// Heap freed by the run before goes back to the system, and the peak starts
// again from what is resident now.
void ResetPeakRss() {
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The figures of one click on a folder.
struct ListRun {
    double clickMs = 0;     // the click's own time on the GUI thread
    double firstMs = 0;     // the first thumbnail painted
    double screenMs = 0;    // every cell in view painted with its thumbnail
    double completeMs = 0;  // the listing has read every entry
    double pauseMs = 0;     // the longest pause of the event loop meanwhile
    double peakMiB = 0;     // resident set size: the peak from the click on
    double afterMiB = 0;    // and once the listing is complete
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

// Runs the event loop until done; a timer wakes it now and then, so that a
// condition that no event announces is seen too.
void WaitUntil(const std::function<bool()>& done) {
    QTimer wake;
    wake.start(10);
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// What a click on the folder's node does, timed until the listing is complete.
ListRun ClickAndWait(qm::app::FolderTreePanel& tree, qm::app::PictureGridController& pictures,
                     qm::app::ThumbnailGrid& grid, const std::string& root, const QString& node) {
    pictures.ListFolder(root);  // start from the (empty) root
    WaitUntil([&] { return pictures.ListingComplete(); });
    QCoreApplication::processEvents();
    tree.setCurrentItem(NodeNamed(&tree, node));
    ResetPeakRss();
    QElapsedTimer clock;
    PaintWatch paints(&grid, clock);
    LoopWatch loop;
    loop.Start();
    clock.start();
    tree.ListSelected();
    ListRun run;
    run.clickMs = clock.nsecsElapsed() / 1e6;
    WaitUntil([&] { return pictures.ListingComplete() && paints.screenMs >= 0; });
    run.completeMs = clock.nsecsElapsed() / 1e6;
    run.pauseMs = loop.LongestMs();
    run.firstMs = paints.firstMs;
    run.screenMs = paints.screenMs;
    const Rss rss = ReadRss();
    run.peakMiB = rss.peakMiB;
    run.afterMiB = rss.nowMiB;
    return run;
}

int BenchList(const std::vector<std::size_t>& counts, int runs, int thumbSize) {
    TempDir temp;
    const std::string dataDir = temp / "Quillmoor";
    const std::string userKey = PrepareVault(dataDir);
    const std::string root = qm::VaultRootPath(dataDir);
    for (std::size_t count : counts) {
        const std::string name = "L" + std::to_string(count);
        {
            qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
            qm::CreateFolder(vault, root, name);
        }
        FillFolder(userKey, root + "/" + name, count, temp);
    }

    BenchPrompts prompts;
    qm::VaultSession session(dataDir);
    Unlock(session);
    qm::app::MainWindow window(session, prompts);
    window.Start();
    ShowWindow(window);
    qm::app::FolderTreePanel& tree = window.Folders();
    qm::app::PictureGridController& pictures = window.Pictures();
    qm::app::ThumbnailGrid& grid = window.Grid();
    pictures.SetThumbSize(thumbSize);
    std::printf("window 1000x700, grid %dx%d, %d columns of %dx%d (%s thumbnails)\n",
                grid.viewport()->width(), grid.viewport()->height(), grid.GridWidth(), thumbSize, thumbSize,
                thumbSize > 100 ? "large" : "stored");

    std::vector<std::pair<std::size_t, double>> afterMedians;
    for (std::size_t count : counts) {
        const QString node = QStringLiteral("L%1").arg(count);
        // A first click pays for what is loaded once (the JPEG reader, say);
        // it is printed, not counted.
        std::vector<ListRun> measured;
        for (int run = 0; run <= runs; ++run) {
            const ListRun r = ClickAndWait(tree, pictures, grid, root, node);
            std::printf(
                "list %5zu pictures (%s %d): click %.1f ms on the GUI thread, first thumbnail painted "
                "%.1f ms, first screen %.1f ms, complete %.1f ms; longest loop pause %.1f ms; RSS peak "
                "%.0f MiB, after %.0f MiB\n",
                count, run == 0 ? "warm-up" : "run", run, r.clickMs, r.firstMs, r.screenMs, r.completeMs,
                r.pauseMs, r.peakMiB, r.afterMiB);
            if (run > 0) measured.push_back(r);
        }
        const auto median = [&](double ListRun::*field) {
            std::vector<double> values;
            for (const ListRun& r : measured) values.push_back(r.*field);
            return Median(values);
        };
        std::printf(
            "MEDIAN list %5zu pictures: click %.1f ms, first thumbnail %.1f ms, first screen %.1f ms, "
            "complete %.1f ms, longest pause %.1f ms, RSS peak %.0f MiB, after %.0f MiB\n",
            count, median(&ListRun::clickMs), median(&ListRun::firstMs), median(&ListRun::screenMs),
            median(&ListRun::completeMs), median(&ListRun::pauseMs), median(&ListRun::peakMiB),
            median(&ListRun::afterMiB));
        afterMedians.emplace_back(count, median(&ListRun::afterMiB));

        // The part of the click that reads the folder: its names, paired.
        QElapsedTimer namesClock;
        namesClock.start();
        const std::size_t named = qm::PairedThumbnailNames(root + "/L" + std::to_string(count)).size();
        std::printf("list %5zu pictures: the folder's names take %.1f ms (%zu pairs)\n", count,
                    namesClock.nsecsElapsed() / 1e6, named);

        // Scrolling through the listed folder a screen at a time (at most 100
        // screens, spread evenly), each time until the screen is painted with
        // its thumbnails.
        QScrollBar* bar = grid.verticalScrollBar();
        const int screens = std::min(100, bar->maximum() / std::max(1, bar->pageStep()) + 1);
        std::vector<double> shownMs;
        LoopWatch loop;
        loop.Start();
        for (int i = 0; i < screens; ++i) {
            QElapsedTimer clock;
            PaintWatch paints(&grid, clock);
            clock.start();
            bar->setValue(screens == 1 ? 0 : int(qint64(bar->maximum()) * i / (screens - 1)));
            grid.viewport()->update();
            WaitUntil([&] { return paints.screenMs >= 0; });
            shownMs.push_back(paints.screenMs);
        }
        const double scrollPause = loop.LongestMs();
        const Rss scrolled = ReadRss();
        std::printf(
            "list %5zu pictures: scrolled through %d screens, each painted with its thumbnails after "
            "%.1f ms (median), %.1f ms at most; longest loop pause %.1f ms; RSS %.0f MiB\n",
            count, screens, Median(shownMs), *std::max_element(shownMs.begin(), shownMs.end()), scrollPause,
            scrolled.nowMiB);

        // A jump to the end straight after the click: the cells in view are
        // read first, whatever their place.
        pictures.ListFolder(root);
        WaitUntil([&] { return pictures.ListingComplete(); });
        tree.setCurrentItem(NodeNamed(&tree, node));
        tree.ListSelected();
        QElapsedTimer clock;
        PaintWatch paints(&grid, clock);
        clock.start();
        // The names may still be coming: the end is where the last item is.
        WaitUntil([&] { return grid.Count() == int(named); });
        bar->setValue(bar->maximum());
        WaitUntil([&] { return paints.screenMs >= 0; });
        std::printf(
            "list %5zu pictures: jump to the end at once, its screen painted %.1f ms later (listing %s)\n",
            count, paints.screenMs, pictures.ListingComplete() ? "complete" : "still going");
        WaitUntil([&] { return pictures.ListingComplete(); });
    }
    for (std::size_t i = 1; i < afterMedians.size(); ++i) {
        const auto [fewer, fewerMiB] = afterMedians[i - 1];
        const auto [more, moreMiB] = afterMedians[i];
        std::printf("RSS after a listing grows by %.1f KiB a picture from %zu to %zu pictures\n",
                    (moreMiB - fewerMiB) * 1024.0 / double(more - fewer), fewer, more);
    }
    return 0;
}

int BenchImport(std::size_t count) {
    TempDir temp;
    std::vector<std::string> files;
    QStringList list;
    double megabytes = 0;
    for (std::size_t i = 0; i < count; ++i) {
        files.push_back(temp / ("photo" + std::to_string(i) + ".jpg"));
        MakePhoto(files.back(), 3000, 2000, static_cast<int>(i));
        list << QString::fromStdString(files.back());
        megabytes += static_cast<double>(fs::file_size(files.back())) / 1e6;
    }
    const std::string dataDir = temp / "Quillmoor";
    const std::string userKey = PrepareVault(dataDir);

    // The vault's own import, for comparison.
    {
        qm::Vault vault = qm::Vault::Open(dataDir, qm::Vault::Access::Write);
        QElapsedTimer clock;
        clock.start();
        qm::ImportImages(vault, qm::VaultKey(userKey), files, temp / "direct");
        const double seconds = clock.nsecsElapsed() / 1e9;
        std::printf(
            "import %zu pictures (%.1f MB, 3000x2000 JPEG) through the vault: %.2f s = %.2f pictures/s\n",
            count, megabytes, seconds, static_cast<double>(count) / seconds);
    }

    BenchPrompts prompts;
    prompts.files = list;
    qm::VaultSession session(dataDir);
    Unlock(session);
    qm::app::MainWindow window(session, prompts);
    window.Start();
    ShowWindow(window);
    LoopWatch loop;
    loop.Start();
    QElapsedTimer clock;
    clock.start();
    window.ImportPictures();
    const double handlerSeconds = clock.nsecsElapsed() / 1e9;
    while (!window.Pictures().ListingComplete()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double seconds = clock.nsecsElapsed() / 1e9;
    std::printf(
        "import %zu pictures through the window: %.2f s = %.2f pictures/s (handler %.2f s, then the "
        "listing); longest loop pause %.1f ms; %d listed\n",
        count, seconds, static_cast<double>(count) / seconds, handlerSeconds, loop.LongestMs(),
        window.Grid().Count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    qm::platform::TuneAllocatorForPictures();  // as the programs run
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each figure as soon as it is known
    BenchPrompts prompts;
    qm::app::QuillmoorApplication app(argc, argv, prompts);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "list") {
        std::vector<std::size_t> counts;
        int runs = 5;
        int size = 100;
        for (int i = 2; i < argc; ++i) {
            if (std::string(argv[i]) == "--runs" && i + 1 < argc) {
                runs = std::max(1, std::stoi(argv[++i]));
            } else if (std::string(argv[i]) == "--size" && i + 1 < argc) {
                size = std::clamp(std::stoi(argv[++i]), 50, 200);
            } else {
                counts.push_back(std::stoul(argv[i]));
            }
        }
        if (counts.empty()) counts = {200, 2000, 20000};
        return BenchList(counts, runs, size);
    }
    if (mode == "import") return BenchImport(argc > 2 ? std::stoul(argv[2]) : 40);
    std::fprintf(stderr,
                 "usage: app_bench list [--runs N] [--size S] [COUNT...] | app_bench import [COUNT]\n");
    return 2;
}
