// The fixture and picture checks of the tests that draw with the OpenGL
// renderer.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "gamedata/image.h"
#include "render/renderer.h"
#include "tests/render/gl_window.h"

namespace kvr::test {

// A fixture with a renderer on a 160x120 window whose viewport covers it.
// The window and its context are made once per process and shared.
class GlTest : public testing::Test {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;

    void SetUp() override;
    void TearDown() override;

    // Starts a window frame and the 3-D pass over the whole window.
    void begin(const glm::vec3& clear = {0, 0, 1});
    Image read() { return renderer->read_pixels(kWidth, kHeight); }

    static GlWindow& shared_window();

    std::unique_ptr<Renderer> renderer;
};

// The pixel at (x, y), y counted from the top row.
std::array<int, 4> pixel(const Image& img, int x, int y);

// Whether every channel of the pixel at (x, y) is within `tolerance` of rgb.
testing::AssertionResult pixel_near(const Image& img, int x, int y, std::array<int, 3> rgb, int tolerance = 3);

// The mean absolute difference of the RGB channels of two pictures of one
// size over the rectangle [x0, x1) x [y0, y1).
double mean_difference(const Image& a, const Image& b, int x0, int y0, int x1, int y1);

}  // namespace kvr::test
