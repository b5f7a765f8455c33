// Nothing decoded may reach the disk: libvips keeps large pictures opened
// for random access in temporary files, and ImageMagick its pixel cache when
// memory runs short. This program points its temporary folder (TMPDIR) at a
// folder of its own before anything reads it, then watches that folder and
// every file the process holds open for writing while large pictures are
// decoded.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "decoder/decoding.h"
#include "decoder/picture_input.h"
#include "imaging/picture.h"
#include "test_pictures.h"

namespace qm::imaging {
namespace {

namespace fs = std::filesystem;
using testing::WriteBytes;

// The folders of this run: "tmp" is the process's temporary folder, "inputs"
// holds the pictures, apart from it.
struct RunFolders {
    qm::test::TempDir root{"qm-no-spill"};
    fs::path temporary = root / "tmp";
    fs::path inputs = root / "inputs";

    RunFolders() {
        fs::create_directory(temporary);
        fs::create_directory(inputs);
        setenv("TMPDIR", temporary.c_str(), 1);
        // A small pixel cache, so that a modest picture runs ImageMagick out
        // of memory: it must then fail rather than move to the disk.
        setenv("MAGICK_MEMORY_LIMIT", "2MiB", 1);
    }
};

// Set up before main, before any library has looked at TMPDIR.
const RunFolders& Folders() {
    static const RunFolders folders;
    return folders;
}
const RunFolders& g_folders = Folders();

// libvips's vector paths are compiled while it runs by ORC, which maps the
// machine code it generates through a short-lived file of its own
// ("orcexec.*" in XDG_RUNTIME_DIR, HOME or TMPDIR, unlinked at once). It
// holds code, never pixels, and may appear whenever a resampling first runs.
bool IsCompiledCode(const std::string& path) {
    return fs::path(path).filename().string().rfind("orcexec.", 0) == 0;
}

// Every file created in the temporary folder, and every regular file the
// process opens for writing anywhere (an unlinked temporary file included),
// while the watch runs, but for ORC's compiled code. Files already open for
// writing when it starts (a log that the test runner passed down) do not
// count.
class SpillWatch {
public:
    SpillWatch() {
        ScanOpenFiles();
        inherited_ = std::move(seen_);
        seen_.clear();
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ >= 0) inotify_add_watch(inotify_, g_folders.temporary.c_str(), IN_CREATE | IN_MOVED_TO);
        poller_ = std::thread([this] {
            while (!stop_) {
                ScanOpenFiles();
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }

    // What was seen; empty when nothing was written.
    std::set<std::string> Stop() {
        stop_ = true;
        poller_.join();
        ScanOpenFiles();
        if (inotify_ >= 0) {
            alignas(inotify_event) char buffer[4096];
            ssize_t got;
            while ((got = read(inotify_, buffer, sizeof buffer)) > 0) {
                for (char* at = buffer; at < buffer + got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(at);
                    const std::string name = event->len ? event->name : "";
                    if (!IsCompiledCode(name)) seen_.insert("created in the temporary folder: " + name);
                    at += sizeof(inotify_event) + event->len;
                }
            }
            close(inotify_);
        }
        for (const auto& entry : fs::directory_iterator(g_folders.temporary))
            seen_.insert("left in the temporary folder: " + entry.path().string());
        return seen_;
    }

private:
    void ScanOpenFiles() {
        std::error_code error;
        for (const auto& entry : fs::directory_iterator("/proc/self/fd", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0])) || std::stoi(name) <= 2)
                continue;
            char target[4096];
            const ssize_t length = readlink(entry.path().c_str(), target, sizeof target - 1);
            if (length <= 0) continue;
            const std::string path(target, static_cast<std::size_t>(length));
            // A memfd (the pictures and pixels exchanged with the decoder
            // helper) is memory, not a file on a disk.
            if (path.empty() || path[0] != '/' || path.rfind("/dev/", 0) == 0 ||
                path.rfind("/proc/", 0) == 0 || path.rfind("/memfd:", 0) == 0 || IsCompiledCode(path))
                continue;
            std::ifstream info("/proc/self/fdinfo/" + name);
            std::string key;
            std::string flags;
            while (info >> key) {
                if (key == "flags:") {
                    info >> flags;
                    break;
                }
            }
            if (flags.empty()) continue;
            const long mode = std::stol(flags, nullptr, 8) & O_ACCMODE;
            const std::string line = "open for writing: " + path;
            if (mode != O_RDONLY && inherited_.count(line) == 0) seen_.insert(line);
        }
    }

    int inotify_ = -1;
    std::atomic<bool> stop_{false};
    std::thread poller_;
    std::set<std::string> seen_;
    std::set<std::string> inherited_;
};

std::string Join(const std::set<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

// 108 megapixels each: far beyond what libvips would keep in memory when a
// picture is opened for random access. Made once a process, when first needed.
fs::path LargeInput(const std::string& name) {
    const fs::path path = g_folders.inputs / name;
    if (!fs::exists(path)) {
        WriteBytes(path, name == "large.jpg" ? testing::MakeJpeg(12000, 9000)
                                             : testing::MakeBlackPng(12000, 9000, 2, 8));
    }
    return path;
}

class NoTemporaryFiles : public ::testing::Test {
protected:
    void SetUp() override { Initialize(); }
};

// A JPEG shrinks on load; PNG has no shrink-on-load, so every pixel is
// decoded, in sequence.
TEST_F(NoTemporaryFiles, WhenALargePictureIsImported) {
    for (const char* name : {"large.jpg", "large.png"}) {
        const fs::path path = LargeInput(name);
        SpillWatch watch;
        const Thumbnail thumbnail = MakeThumbnail(path.string());
        EXPECT_EQ(Join(watch.Stop()), "") << name;
        EXPECT_EQ(thumbnail.pictureWidth, 12000u) << name;
        EXPECT_EQ(thumbnail.pictureHeight, 9000u) << name;
        EXPECT_FALSE(thumbnail.jpeg.empty()) << name;
    }
}

TEST_F(NoTemporaryFiles, WhenLargePicturesAreDecodedForTheViewer) {
    for (const char* name : {"large.jpg", "large.png"}) {
        const std::vector<std::uint8_t> bytes = testing::ReadBytes(LargeInput(name));
        SpillWatch watch;
        const DecodedPicture picture = DecodePicture(bytes.data(), bytes.size(), name, 1920, 1080);
        EXPECT_EQ(Join(watch.Stop()), "") << name;
        EXPECT_EQ(picture.width, 12000u) << name;
        EXPECT_EQ(picture.pixelWidth, 1440u) << name;
        EXPECT_EQ(picture.pixelHeight, 1080u) << name;
    }
}

// WebP, like HEIF and JPEG XL, cannot hand rows on as it decodes: an
// unreduced picture is decoded whole, 147 MB here, beyond the size at which
// libvips would otherwise keep it in a temporary file.
TEST_F(NoTemporaryFiles, WhenAPictureThatCannotStreamIsDecodedWhole) {
    const fs::path path = g_folders.inputs / "large.webp";
    WriteBytes(path, testing::MakePicture(7000, 7000, testing::Pattern::Halves, ".webp[lossless]"));
    const std::vector<std::uint8_t> bytes = testing::ReadBytes(path);
    SpillWatch watch;
    const DecodedPicture picture = DecodePicture(bytes.data(), bytes.size(), "large.webp", 0, 0);
    EXPECT_EQ(Join(watch.Stop()), "");
    EXPECT_EQ(picture.pixelWidth, 7000u);
    EXPECT_EQ(picture.pixelHeight, 7000u);
}

// 800 x 600 needs some 4 MB of ImageMagick's pixel cache, twice what this
// run allows it: ImageMagick would carry on in a file on disk, and must not.
TEST_F(NoTemporaryFiles, WhenImageMagickRunsOutOfMemory) {
    const std::uint32_t width = 800, height = 600;
    const std::uint32_t rowBytes = width * 3;  // 24-bit, already a multiple of 4
    std::vector<std::uint8_t> bmp = {'B', 'M'};
    const auto le32 = [&bmp](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) bmp.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    const auto le16 = [&bmp](std::uint16_t v) {
        bmp.push_back(static_cast<std::uint8_t>(v));
        bmp.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    le32(54 + rowBytes * height);
    le32(0);
    le32(54);
    le32(40);
    le32(width);
    le32(height);
    le16(1);
    le16(24);
    for (int i = 0; i < 6; ++i) le32(0);
    bmp.resize(54 + rowBytes * height, 0x80);
    const auto path = g_folders.inputs / "cache.bmp";
    WriteBytes(path, bmp);

    // The decoding as the helper runs it, here, where this run's memory
    // limit applies (a helper starts with an environment of its own, and
    // could not create a file anyway).
    decoding::Initialize();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SpillWatch watch;
    const std::optional<decoding::PictureInput> input = decoding::PictureInput::FromDescriptor(fd, ".bmp");
    ASSERT_TRUE(input.has_value());
    const Thumbnail thumbnail = decoding::MakeThumbnail(*input);
    EXPECT_EQ(Join(watch.Stop()), "");
    ::close(fd);
    EXPECT_EQ(thumbnail.pictureWidth, 0u);
    EXPECT_TRUE(thumbnail.jpeg.empty());
}

}  // namespace
}  // namespace qm::imaging
