// The import decodes one picture while it encrypts the previous one, so two
// thumbnails may be made at once.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

TEST(Concurrency, TwoThreadsGetWhatOneThreadGets) {
    std::vector<std::string> names = {"sample.jpg", "sample.png", "sample.tif", "sample.gif",
                                      "sample.bmp", "sample.tga", "sample.psd", "sample.wbmp",
                                      "sample.jp2", "sample.dng", "sample.wmf", "sample-cmyk.jpg"};
    std::vector<std::string> paths;
    // Each fixture path sits at the same index as its name, so later failure messages can print
    // names[i] for paths[i].
    for (const auto& name : names) paths.push_back(testing::FixturePath(name).string());
    // The modern formats, made now (libheif, libwebp and libjxl have states
    // of their own).
    qm::test::TempDir folder;
    // Three 64 x 48 pictures are written into the temporary folder and appended to both lists,
    // which brings them to 15 entries each.
    for (const auto& [name, suffix] : {std::pair{"photo.heic", ".heic"}, std::pair{"photo.webp", ".webp"},
                                       std::pair{"photo.jxl", ".jxl"}}) {
        testing::WriteBytes(folder / name, testing::MakePicture(64, 48, testing::Pattern::Quarters, suffix));
        names.push_back(name);
        paths.push_back(folder / name);
    }
    std::vector<Thumbnail> expected;
    // The reference thumbnails are made on one thread before any concurrency; an empty one would
    // make every later comparison prove nothing.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        expected.push_back(MakeThumbnail(paths[i]));
        ASSERT_FALSE(expected.back().jpeg.empty()) << names[i];
    }

    constexpr int kRounds = 5;
    // Both result vectors exist before the threads start, so each thread appends only to its own
    // and the outer vector never resizes while they run.
    std::vector<std::vector<Thumbnail>> results(2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        // t is captured by value; capturing the loop variable by reference could let a thread see
        // it after it changes.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round)
                for (std::size_t i = 0; i < paths.size(); ++i) {
                    // The two threads walk the list in opposite directions.
                    const std::size_t at = t == 0 ? i : paths.size() - 1 - i;
                    results[t].push_back(MakeThumbnail(paths[at]));
                }
        });
    }
    // The threads must finish before their results are read.
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < 2; ++t) {
        // 15 paths over 5 rounds give 75 thumbnails per thread.
        ASSERT_EQ(results[t].size(), paths.size() * kRounds);
        for (std::size_t k = 0; k < results[t].size(); ++k) {
            // Rebuilds the path each result came from, e.g. k = 16 gives i = 1, and for the
            // reversed thread, at = 13.
            const std::size_t i = k % paths.size();
            const std::size_t at = t == 0 ? i : paths.size() - 1 - i;
            EXPECT_EQ(results[t][k].pictureWidth, expected[at].pictureWidth) << names[at];
            EXPECT_EQ(results[t][k].pictureHeight, expected[at].pictureHeight) << names[at];
            EXPECT_EQ(results[t][k].jpeg, expected[at].jpeg) << names[at];
        }
    }
}

}  // namespace
}  // namespace qm::imaging
