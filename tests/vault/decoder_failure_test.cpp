// An import whose decoder helpers die under it: every picture still arrives,
// byte for byte; a picture whose helper died with it is imported as 0 x 0
// with a warning, and the others keep their thumbnails.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "imaging/decoder_pool.h"
#include "imaging/picture.h"
#include "picture_test_support.h"
#include "vault/import.h"
#include "vault/vault.h"
#include "vault/vault_key.h"

namespace qm {
namespace {

namespace p = imaging::protocol;
using test::TempDir;

// The decoder helpers this process runs, found in /proc: the test kills them
// as anything outside the program could.
std::vector<pid_t> RunningHelpers() {
    std::vector<pid_t> helpers;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (command) state ppid ...
        const std::size_t close = line.rfind(')');
        const std::size_t open = line.find('(');
        if (open == std::string::npos || close == std::string::npos) continue;
        const std::string command = line.substr(open + 1, close - open - 1);
        std::istringstream rest(line.substr(close + 2));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == ::getpid() && command.rfind("quillmoor-decod", 0) == 0 && state != 'Z')
            helpers.push_back(std::stoi(name));
    }
    return helpers;
}

class DecoderFailure : public ::testing::Test {
protected:
    void SetUp() override {
        imaging::DecoderSettings settings;
        settings.testRequests = true;
        imaging::ConfigureDecoders(settings);
    }
    void TearDown() override { imaging::ConfigureDecoders(imaging::DecoderSettings{}); }

    TempDir dir;
    Vault opened = Vault::Open(dir.Path(), Vault::Access::Write);
    VaultKey key{test::kTestUserKey};
};

TEST_F(DecoderFailure, CostsAtMostThePictureBeingDecoded) {
    // Pictures, and two files that make their helper die of SIGSEGV and of
    // SIGKILL; while the import runs, the helpers are killed from outside too.
    std::vector<std::string> files;
    std::set<std::string> lethal;
    for (int i = 0; i < 12; ++i) {
        std::string name;
        if (i == 3 || i == 8) {
            name = dir / ("src/lethal-" + std::to_string(i) + ".jpg");
            std::filesystem::create_directories(std::filesystem::path(name).parent_path());
            test::WriteText(name, std::string(p::kTestMarker) + (i == 3 ? p::kTestCrash : p::kTestKill));
            lethal.insert(name);
        } else {
            name = dir / ("src/picture-" + std::to_string(i) + (i % 2 ? ".png" : ".jpg"));
            test::MakePicture(name, 60 + i, 40);
        }
        files.push_back(name);
    }
    // The thumbnails the import should make, made before it.
    std::map<std::string, imaging::Thumbnail> expected;
    for (const std::string& file : files)
        if (!lethal.count(file)) expected[file] = imaging::MakeThumbnail(file);

    int killed = 0;
    const ProgressFn progress = [&](std::size_t done, std::size_t) {
        if (done == 1 || done == 6) {
            for (pid_t helper : RunningHelpers()) killed += ::kill(helper, SIGKILL) == 0;
        }
        return true;
    };
    const std::string vault = dir / "Images";
    const OperationResult result = ImportImages(opened, key, files, vault, progress);
    EXPECT_GT(killed, 0);
    EXPECT_EQ(result.done, files.size());
    EXPECT_TRUE(result.failures.empty());
    std::set<std::string> warned;
    for (const auto& warning : result.warnings) warned.insert(warning.path);

    // Every picture is in the vault, byte for byte, in import order.
    std::vector<std::string> records;
    for (const std::string& name : test::FileNames(vault))
        if (name.ends_with(".dat")) records.push_back(vault + "/" + name);
    ASSERT_EQ(records.size(), files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::vector<std::uint8_t> plain = test::Decrypted(records[i]);
        const ImageHeader header = DecodeImageHeader(plain.data(), std::min(plain.size(), kImageHeaderSize));
        ASSERT_EQ(header.sourcePath, files[i]);
        EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + static_cast<std::ptrdiff_t>(kImageHeaderSize),
                                            plain.end()),
                  test::ReadBytes(files[i]))
            << files[i];
        const std::vector<std::uint8_t> thumbnail =
            test::Decrypted(records[i].substr(0, records[i].size() - 4) + ".tmb");
        const bool zero = header.pictureWidth == 0 && header.pictureHeight == 0;
        if (lethal.count(files[i])) {
            EXPECT_TRUE(zero) << files[i];
        }
        if (zero) {
            // A picture that lost its helper: no thumbnail, and a warning.
            EXPECT_TRUE(thumbnail.empty()) << files[i];
            EXPECT_TRUE(warned.count(files[i])) << files[i];
        } else {
            const imaging::Thumbnail& made = expected.at(files[i]);
            EXPECT_EQ(header.pictureWidth, made.pictureWidth) << files[i];
            EXPECT_EQ(header.pictureHeight, made.pictureHeight) << files[i];
            EXPECT_EQ(thumbnail, made.jpeg) << files[i];
            EXPECT_FALSE(warned.count(files[i])) << files[i];
        }
    }
}

}  // namespace
}  // namespace qm
