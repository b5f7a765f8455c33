#include <algorithm>

#include "imaging/picture.h"

namespace qm::imaging {

Size ThumbnailSize(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    // First pass: 100 wide, height in proportion. Second: 100 high, width in
    // proportion to the first pass's result. 64-bit products, as 100 times a
    // height need not fit 32 bits (it does for every picture that decodes).
    const std::int64_t firstHeight = std::max<std::int64_t>(1, std::int64_t{100} * height / width);
    const std::int64_t secondWidth = std::max<std::int64_t>(1, std::int64_t{100} * 100 / firstHeight);
    return Size{static_cast<std::uint32_t>(secondWidth), 100};
}

Size LargeThumbnailSize(std::uint32_t width, std::uint32_t height, std::uint32_t side) {
    if (width == 0 || height == 0 || side == 0) return {};
    const std::uint32_t longSide = std::max(width, height);
    if (longSide <= side) return Size{width, height};
    const auto scaled = [&](std::uint32_t v) {
        return static_cast<std::uint32_t>(
            std::max<std::uint64_t>(1, (std::uint64_t{v} * side + longSide / 2) / longSide));
    };
    return Size{scaled(width), scaled(height)};
}

}  // namespace qm::imaging
