// A picture that tells where each of its pixels came from: the pixel at
// column x and row y (from the top) is (x, y, mark, 255), the low bytes of x
// and y. Tests of picture cutting and reading back check regions with it.
#pragma once

#include <cstdint>

#include "gamedata/image.h"

namespace kvr::test {

inline Image coordinate_picture(int width, int height, std::uint8_t mark) {
    Image image{width, height, std::vector<std::uint8_t>(std::size_t(width) * std::size_t(height) * 4)};
    std::uint8_t* p = image.rgba.data();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x, p += 4) {
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = mark;
            p[3] = 255;
        }
    }
    return image;
}

}  // namespace kvr::test
