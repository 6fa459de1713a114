// Picture decoding on arbitrary bytes: either a clear error or a complete
// RGBA picture within the size bounds; keying a decoded picture is safe.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "gamedata/image.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvr::Image image;
    try {
        image = kvr::load_image_mem(data, size);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (image.width < 1 || image.height < 1 || image.width > kvr::kMaxImageSide || image.height > kvr::kMaxImageSide)
        std::abort();
    if (image.rgba.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4)
        std::abort();
    kvr::key_bottom_left(image);
    return 0;
}
