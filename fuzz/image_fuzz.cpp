// Picture decoding on arbitrary bytes (BMP, JPEG, PNG, as the game's files
// and its forms hold them): either the reader's "image decode failed: "
// error or a complete RGBA picture within the size bounds; keying a decoded
// picture is safe.
#include <cstddef>
#include <cstdint>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "gamedata/image.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kvr::Image image;
    try {
        image = kvr::load_image_mem(data, size);
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "image decode failed: ");
        return 0;
    }
    check(image.width >= 1 && image.height >= 1, "a decoded picture has pixels");
    check(image.width <= kvr::kMaxImageSide && image.height <= kvr::kMaxImageSide, "side bound");
    const auto pixels = static_cast<std::int64_t>(image.width) * image.height;
    check(pixels <= kvr::kMaxImagePixels, "pixel bound");
    check(image.rgba.size() == static_cast<std::size_t>(pixels) * 4, "four bytes per pixel");
    // The menus key every picture of the form this way.
    kvr::key_bottom_left(image);
    check(image.rgba[static_cast<std::size_t>(pixels - image.width) * 4 + 3] == 0, "bottom-left pixel keyed out");
    return 0;
}
