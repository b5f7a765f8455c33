// A large folder in the main window: listed by name from the loader's
// thread, every header read, and decoded thumbnails only near the view,
// read again from their files when the view comes back to them.
#include "main_window.h"
#include "picture_grid_controller.h"
#include "quillmoor_application.h"
#include "test_support.h"
#include "thumbnail_grid.h"

#include "vault/catalogue.h"
#include "vault/import.h"
#include "vault/vault_session.h"

#include <QImage>
#include <QScrollBar>

#include <filesystem>

using namespace qm::app;
using qm::app::test::MakeVaultFolder;
using qm::app::test::WaitForListing;

namespace fs = std::filesystem;

namespace {

// Fills folder with count pictures: three imported, then their pairs copied
// under further stamps (a record does not depend on its name).
void FillFolder(const std::string& dataDir, const std::string& folder, int count) {
    const std::string scratch = fs::path(dataDir).parent_path().string() + "/grid-listing-sources";
    fs::create_directories(scratch);
    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i) {
        QImage image(64 + 16 * i, 48, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(i * 100, 200, 200));
        files.push_back(scratch + "/p" + std::to_string(i) + ".png");
        QVERIFY(image.save(QString::fromStdString(files.back())));
    }
    {
        qm::VaultSession session(dataDir);
        session.Open(qm::Vault::Access::Write);
        QVERIFY(session.Unlock(qm::app::test::kPassword.toStdString()));
        qm::ImportImages(session.vault(), session.Key(), files, folder);
    }
    const std::vector<std::string> imported = qm::PairedThumbnailNames(folder);
    QCOMPARE(int(imported.size()), 3);
    for (int i = 3; i < count; ++i) {
        const std::string from = folder + "/" + imported[i % 3].substr(0, imported[i % 3].size() - 4);
        const std::string to = folder + "/" + std::to_string(134000000000000000LL + i);
        fs::copy_file(from + ".tmb", to + ".tmb");
        fs::copy_file(from + ".dat", to + ".dat");
    }
    fs::remove_all(scratch);
}

// The items holding a decoded picture are exactly those of the kept range.
void VerifyPicturesHeldNearTheView(const ThumbnailGrid& grid) {
    const auto [first, last] = grid.KeptRange();
    for (int i = 0; i < grid.Count(); ++i) {
        QVERIFY2(grid.HasPicture(i) == (i >= first && i <= last), qPrintable(QString::number(i)));
    }
    QCOMPARE(grid.PicturesHeld(), last - first + 1);
}

}  // namespace

class GridListingTest : public qm::app::test::AppTest {
    Q_OBJECT

private slots:
    void aLargeFolderIsListedByNameThenReadNearTheView() {
        MakeVaultFolder(dir().path(), root(), "Many");
        const std::string folder = root() + "/Many";
        FillFolder(dir().path(), folder, 300);
        MainWindow& window = StartShown();
        ThumbnailGrid& grid = window.Grid();

        // The click does not wait for the folder: the names come later.
        window.Pictures().ListFolder(folder);
        QCOMPARE(grid.Count(), 0);
        WaitForListing(window);

        // The folder's pairs in enumeration order, nothing selected, counted.
        const std::vector<std::string> names = qm::PairedThumbnailNames(folder);
        QCOMPARE(grid.Count(), 300);
        for (int i = 0; i < grid.Count(); ++i) QCOMPARE(grid.Tag(i).thumbnailPath, folder + "/" + names[i]);
        QCOMPARE(grid.SelectedCount(), 0);
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 300"));
        // Every header is read, in view or not.
        for (int i = 0; i < grid.Count(); ++i) {
            QCOMPARE(grid.TopText(i), QStringLiteral("p%1.png").arg(i % 3));
            QCOMPARE(grid.BottomText(i), QStringLiteral("%1x48").arg(64 + 16 * (i % 3)));
            QVERIFY(grid.ByteSize(i) > 0);
        }
        QVERIFY(grid.KeptRange().second < 299);
        VerifyPicturesHeldNearTheView(grid);

        // At the end, the end's pictures; the top's are gone.
        grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());
        WaitForListing(window);
        QVERIFY(grid.HasPicture(299));
        VerifyPicturesHeldNearTheView(grid);
        // Back at the top they are read again.
        grid.verticalScrollBar()->setValue(0);
        WaitForListing(window);
        QVERIFY(grid.HasPicture(0));
        QCOMPARE(grid.Picture(0).size(), QSize(133, 100));
        VerifyPicturesHeldNearTheView(grid);
    }

    void aListingReplacedBeforeItsNamesCameLeavesNothingBehind() {
        MakeVaultFolder(dir().path(), root(), "Many");
        const std::string folder = root() + "/Many";
        FillFolder(dir().path(), folder, 60);
        MainWindow& window = StartShown();
        window.Pictures().ListFolder(folder);
        window.Pictures().ListFolder(root());
        WaitForListing(window);
        QTest::qWait(100);
        QCOMPARE(window.Grid().Count(), 0);
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 0"));

        window.Pictures().ListFolder(folder);
        WaitForListing(window);
        QCOMPARE(window.Grid().Count(), 60);
        QCOMPARE(window.StatusText(), QStringLiteral("Images: 60"));
    }
};

QM_APP_TEST_MAIN(GridListingTest)
#include "grid_listing_test.moc"
