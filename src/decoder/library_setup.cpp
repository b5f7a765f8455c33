// Starting libvips (and, through it, ImageMagick) the way the vault needs it:
// only the loaders for the importable formats, nothing spilled to disk, a
// cache that does not grow over a long import.

#include "decoder/library_setup.h"
#include "decoder/decoding.h"

#include <magick/MagickCore.h>
#include <vips/vips.h>

#include <cstdlib>
#include <mutex>

namespace qm::decoding {
namespace {

// The loaders of the formats the import offers. Everything else libvips can
// read (PDF, SVG, FITS, OpenSlide, ...) stays blocked: a hostile file cannot
// reach a parser we do not need. Like JPEG 2000 and ImageMagick, JPEG XL is
// one that libvips counts as untrusted; it is let through for photos only,
// and its header's size is checked against kMaxPixels before it decodes.
constexpr const char* kAllowedLoaders[] = {
    "VipsForeignLoadJpeg", "VipsForeignLoadPng", "VipsForeignLoadNsgif",  "VipsForeignLoadTiff",
    "VipsForeignLoadJp2k", "VipsForeignLoadPpm", "VipsForeignLoadMagick", "VipsForeignLoadHeif",
    "VipsForeignLoadWebp", "VipsForeignLoadJxl",
};

bool g_ready = false;

// The coders of the formats that go through ImageMagick (picture_loader.cpp).
constexpr const char* kMagickCoders[] = {"BMP", "PCX", "PSD", "TGA", "WMF"};

// ImageMagick loads its coders as modules, and its configuration files
// (policy, colours, fonts, messages ...), when it first needs them; the
// decoder helper may open no file once it decodes, so all of them are
// loaded now. Starting it twice (libvips does too) is harmless.
void LoadMagick() {
    MagickCoreGenesis("quillmoor-decoder", MagickFalse);
    ExceptionInfo* exception = AcquireExceptionInfo();
    for (const char* coder : kMagickCoders) (void)GetMagickInfo(coder, exception);
    std::size_t count = 0;
    const auto release = [](auto list) {
        if (list) RelinquishMagickMemory(const_cast<void*>(static_cast<const void*>(list)));
    };
    release(GetPolicyInfoList("*", &count, exception));
    release(GetConfigureInfoList("*", &count, exception));
    release(GetCoderInfoList("*", &count, exception));
    release(GetMagicInfoList("*", &count, exception));
    release(GetMimeInfoList("*", &count, exception));
    release(GetDelegateInfoList("*", &count, exception));
    release(GetColorInfoList("*", &count, exception));
    release(GetTypeInfoList("*", &count, exception));
    release(GetLocaleInfoList("*", &count, exception));
    release(GetLogInfoList("*", &count, exception));
    DestroyExceptionInfo(exception);
}

void DiscardMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void StartLibraries() {
    // Both libraries would otherwise keep large decoded pictures in
    // temporary files, unencrypted. libvips reads its threshold once, and
    // ImageMagick its limits when it starts, so these go first.
    setenv("VIPS_DISC_THRESHOLD", "1000g", 1);
    setenv("MAGICK_DISK_LIMIT", "0", 1);
    setenv("MAGICK_MAP_LIMIT", "0", 1);

    if (VIPS_INIT("quillmoor") != 0) {
        vips_error_clear();
        return;
    }
    // A picture that does not decode is an ordinary outcome here, reported
    // as 0 x 0; libvips's warnings about it would only clutter the terminal.
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_WARNING | G_LOG_LEVEL_MESSAGE),
                      DiscardMessage, nullptr);

    // Every picture is decoded once; caching operations would only hold
    // memory (and would hand back stale pixels for a file changed in place).
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);

    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : kAllowedLoaders) vips_operation_block_set(loader, FALSE);
    LoadMagick();
    g_ready = true;
}

}  // namespace

void Initialize() {
    static std::once_flag once;
    std::call_once(once, StartLibraries);
}

bool LibrariesReady() {
    Initialize();
    return g_ready;
}

}  // namespace qm::decoding
