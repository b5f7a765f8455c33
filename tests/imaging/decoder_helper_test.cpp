// The decoder helpers as the programs meet them: confined, and a helper that
// crashes, hangs or answers nonsense costs one picture and is replaced.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/decoder_pool.h"
#include "imaging/picture.h"
#include "temp_dir.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

namespace p = protocol;

// Helpers that take test requests, for the time of one test.
class DecoderHelper : public ::testing::Test {
protected:
    void SetUp() override { Configure(std::chrono::seconds(120), std::chrono::minutes(10)); }
    void TearDown() override { ConfigureDecoders(DecoderSettings{}); }

    static void Configure(std::chrono::seconds processor, std::chrono::milliseconds clock) {
        DecoderSettings settings;
        settings.testRequests = true;
        settings.processorTimeLimit = processor;
        settings.clockTimeLimit = clock;
        ConfigureDecoders(settings);
    }
};

std::vector<std::uint8_t> Marked(const char* action) {
    std::string text = std::string(p::kTestMarker) + action + "\n";
    return {text.begin(), text.end()};
}

TEST_F(DecoderHelper, IsFoundAndConfined) {
    ASSERT_FALSE(DecoderHelperPath().empty());
    test::TempDir folder;
    const auto secret = folder / "vault-file.dat";
    testing::WriteBytes(secret, {1, 2, 3});

    const auto outcomes = ProbeDecoderConfinement(secret);
    ASSERT_TRUE(outcomes.has_value());
    const struct {
        p::ProbeAttempt attempt;
        const char* what;
    } attempts[] = {
        {p::kOpenSystemFile, "open /etc/passwd"},
        {p::kOpenGivenPath, "open a file of the vault"},
        {p::kCreateFile, "create a file"},
        {p::kUnixSocket, "make a local socket"},
        {p::kInternetSocket, "connect to 127.0.0.1"},
        {p::kExec, "run /bin/sh"},
        {p::kFork, "start a process"},
        {p::kTrace, "trace the program"},
    };
    for (const auto& a : attempts) {
        const int outcome = (*outcomes)[a.attempt];
        EXPECT_NE(outcome, 0) << "the helper could " << a.what;
        // Refused, not merely missing.
        EXPECT_TRUE(outcome == EPERM || outcome == EACCES) << a.what << ": " << std::strerror(outcome);
    }
    // Still decoding after it tried all that.
    EXPECT_EQ(MakeThumbnail(testing::FixturePath("sample.jpg").string()).pictureWidth, 40u);
}

// Each way a helper can fail costs the picture it had, and the next picture
// is decoded by a fresh helper.
TEST_F(DecoderHelper, ThatFailsCostsOnlyItsPicture) {
    const auto sample = testing::FixturePath("sample.jpg");
    const std::vector<std::uint8_t> sampleBytes = testing::ReadBytes(sample);
    const Thumbnail expected = MakeThumbnail(sample.string());
    ASSERT_EQ(expected.pictureWidth, 40u);

    const struct {
        const char* action;
        std::chrono::seconds processor;
        std::chrono::milliseconds clock;
    } cases[] = {
        {p::kTestCrash, std::chrono::seconds(120), std::chrono::minutes(10)},
        {p::kTestKill, std::chrono::seconds(120), std::chrono::minutes(10)},
        {p::kTestGarble, std::chrono::seconds(120), std::chrono::minutes(10)},
        // Only the processor time limit can end it.
        {p::kTestSpin, std::chrono::seconds(1), std::chrono::minutes(10)},
        // Only the clock can.
        {p::kTestStall, std::chrono::seconds(120), std::chrono::seconds(1)},
    };
    test::TempDir folder;
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> bytes = Marked(c.action);
        const auto path = folder / (std::string(c.action) + ".jpg");
        testing::WriteBytes(path, bytes);

        Configure(c.processor, c.clock);
        const std::uint64_t before = DecodersStarted();
        const Thumbnail thumbnail = MakeThumbnail(path);
        EXPECT_EQ(thumbnail.pictureWidth, 0u) << c.action;
        EXPECT_EQ(thumbnail.pictureHeight, 0u) << c.action;
        EXPECT_TRUE(thumbnail.jpeg.empty()) << c.action;
        EXPECT_FALSE(DecodePicture(bytes.data(), bytes.size(), "x.jpg", 800, 600).ok()) << c.action;

        Configure(std::chrono::seconds(120), std::chrono::minutes(10));
        const Thumbnail next = MakeThumbnail(sample.string());
        EXPECT_EQ(next.pictureWidth, expected.pictureWidth) << "after " << c.action;
        EXPECT_EQ(next.jpeg, expected.jpeg) << "after " << c.action;
        const DecodedPicture shown =
            DecodePicture(sampleBytes.data(), sampleBytes.size(), "sample.jpg", 0, 0);
        EXPECT_EQ(shown.pixelWidth, 40u) << "after " << c.action;
        EXPECT_GT(DecodersStarted(), before) << c.action;
    }
}

// Without the test requests, a helper takes the marked bytes for a picture
// (which they are not) and stays.
TEST(DecoderHelperOutsideTests, IgnoresTheTestRequests) {
    ConfigureDecoders(DecoderSettings{});
    test::TempDir folder;
    const auto path = folder / "crash.jpg";
    testing::WriteBytes(path, Marked(p::kTestCrash));
    EXPECT_TRUE(MakeThumbnail(path).jpeg.empty());
    const std::uint64_t started = DecodersStarted();
    EXPECT_EQ(MakeThumbnail(testing::FixturePath("sample.jpg").string()).pictureWidth, 40u);
    EXPECT_EQ(DecodersStarted(), started);
    EXPECT_FALSE(ProbeDecoderConfinement("/etc/passwd").has_value());
}

}  // namespace
}  // namespace qm::imaging
