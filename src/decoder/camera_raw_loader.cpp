#include "decoder/camera_raw_loader.h"

#include <libraw.h>
#include <sys/mman.h>

#include <memory>

namespace qm::decoding {
namespace {

// LibRaw reports damaged data on standard error unless told otherwise; a
// raw file that does not develop simply imports as 0 x 0.
void IgnoreDataError(void*, const char*, const int) {}

// LibRaw's flip code (dcraw's) as the EXIF orientation it stands for.
Orientation OrientationOfFlip(int flip) {
    static constexpr Orientation kOrientations[8] = {1, 2, 4, 3, 5, 8, 6, 7};
    return flip >= 0 && flip < 8 ? kOrientations[flip] : 1;
}

struct ProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// A file mapped for reading, for LibRaw to read as a buffer: it cannot open
// a file by name here.
class MappedFile {
public:
    explicit MappedFile(const PictureInput& input) : size_(input.FileSize()) {
        if (size_ == 0) return;
        void* at = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, input.Descriptor(), 0);
        if (at != MAP_FAILED) data_ = static_cast<std::uint8_t*>(at);
    }
    ~MappedFile() {
        if (data_) ::munmap(data_, size_);
    }
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::uint8_t* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_;
};

}  // namespace

std::optional<LoadedPicture> LoadCameraRaw(const PictureInput& input, const LoadTarget& target) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_dataerror_handler(IgnoreDataError, nullptr);
    libraw_output_params_t& params = raw->imgdata.params;
    params.user_flip = 0;  // as stored, like the other formats: turned upright afterwards
    params.use_camera_wb = 1;
    params.output_bps = 8;

    std::optional<MappedFile> file;
    if (!input.InMemory()) {
        file.emplace(input);
        if (!file->Data()) return std::nullopt;
    }
    const int opened =
        file ? raw->open_buffer(file->Data(), file->Size())
             : raw->open_buffer(const_cast<std::uint8_t*>(input.Bytes().data()), input.Bytes().size());
    if (opened != LIBRAW_SUCCESS) return std::nullopt;

    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    const Size size{sizes.width, sizes.height};
    if (!WithinPixelLimit(size) || !WithinPixelLimit(Size{sizes.raw_width, sizes.raw_height}))
        return std::nullopt;
    const Orientation orientation = OrientationOfFlip(sizes.flip);
    const Size targetSize = Oriented(target.sizeFor(Oriented(size, orientation)), orientation);
    // Half size skips demosaicing: LibRaw's own shrink-on-load.
    params.half_size = ReductionFor(size, targetSize, 2, target.minResampling) == 2 ? 1 : 0;

    if (raw->unpack() != LIBRAW_SUCCESS || raw->dcraw_process() != LIBRAW_SUCCESS) return std::nullopt;
    int error = 0;
    std::unique_ptr<libraw_processed_image_t, ProcessedImageFree> developed(
        raw->dcraw_make_mem_image(&error));
    if (!developed || developed->type != LIBRAW_IMAGE_BITMAP || developed->bits != 8 ||
        (developed->colors != 1 && developed->colors != 3) || developed->width == 0 || developed->height == 0)
        return std::nullopt;

    VipsImage* image =
        vips_image_new_from_memory_copy(developed->data, developed->data_size, developed->width,
                                        developed->height, developed->colors, VIPS_FORMAT_UCHAR);
    if (!image) {
        vips_error_clear();
        return std::nullopt;
    }
    image->Type = developed->colors == 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W;
    return LoadedPicture{size, orientation, VipsImagePtr(image)};
}

}  // namespace qm::decoding
