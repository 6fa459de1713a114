// The letterboxed canvas and window-to-canvas coordinates.
#include "app/letterbox.h"

#include <cmath>

#include <gtest/gtest.h>

namespace kvr {
namespace {

struct FitCase {
    glm::ivec2 pixels, canvas, pos, size;
};

TEST(LetterboxTest, CanvasKeepsItsAspectAndIsCentred) {
    const FitCase cases[] = {
        {{1920, 1080}, kMenuCanvas, {240, 0}, {1440, 1080}},
        {{1920, 1080}, kGameCanvas, {240, 0}, {1440, 1080}},
        {{1000, 500}, kGameCanvas, {167, 0}, {666, 500}},
        {{1280, 720}, kGameCanvas, {160, 0}, {960, 720}},
        {{320, 240}, kMenuCanvas, {0, 0}, {320, 240}},
        {{320, 480}, kMenuCanvas, {0, 120}, {320, 240}},
        {{1024, 768}, kGameCanvas, {0, 0}, {1024, 768}},
        // A minimised window: no pixels, a 1 x 1 view, no division by zero.
        {{0, 0}, kMenuCanvas, {0, 0}, {1, 1}},
        {{0, 500}, kGameCanvas, {0, 249}, {1, 1}},
        {{800, 0}, kGameCanvas, {399, 0}, {1, 1}},
    };
    for (const FitCase& c : cases) {
        const Letterbox box = fit_canvas(c.pixels, c.canvas);
        EXPECT_EQ(box.view_pos, c.pos) << c.pixels.x << "x" << c.pixels.y;
        EXPECT_EQ(box.view_size, c.size) << c.pixels.x << "x" << c.pixels.y;
    }
    EXPECT_FALSE(has_pixels({0, 500}));
    EXPECT_FALSE(has_pixels({800, 0}));
    EXPECT_TRUE(has_pixels({1, 1}));
}

struct PointCase {
    glm::vec2 point;
    glm::ivec2 window, pixels, canvas;
    glm::vec2 logical;
};

TEST(LetterboxTest, WindowPointsMapOntoTheCanvas) {
    const PointCase cases[] = {
        {{960, 540}, {1920, 1080}, {1920, 1080}, kMenuCanvas, {512, 384}},
        {{960, 540}, {1920, 1080}, {1920, 1080}, kGameCanvas, {400, 300}},
        {{500, 250}, {1000, 500}, {1000, 500}, kGameCanvas, {400, 300}},
        {{240, 0}, {1920, 1080}, {1920, 1080}, kMenuCanvas, {0, 0}},
        // HiDPI: twice as many pixels as points.
        {{480, 270}, {960, 540}, {1920, 1080}, kMenuCanvas, {512, 384}},
        // An odd bar: the canvas starts one row down (the extra row is the
        // top bar, as the viewport is centred from the bottom edge).
        {{0, 1}, {1024, 769}, {1024, 769}, kMenuCanvas, {0, 0}},
        {{0, 768}, {1024, 769}, {1024, 769}, kMenuCanvas, {0, 767}},
    };
    for (const PointCase& c : cases) {
        const glm::vec2 p = window_to_logical(c.point, c.window, c.pixels, fit_canvas(c.pixels, c.canvas), c.canvas);
        EXPECT_NEAR(p.x, c.logical.x, 0.01f);
        EXPECT_NEAR(p.y, c.logical.y, 0.01f);
    }
    // A point in a bar lies outside the canvas, unclamped.
    const glm::vec2 bar =
        window_to_logical({100, 540}, {1920, 1080}, {1920, 1080}, fit_canvas({1920, 1080}, kMenuCanvas), kMenuCanvas);
    EXPECT_LT(bar.x, 0.0f);
    // A window whose size SDL gives as 0 counts as 1 wide and high.
    const glm::vec2 zero = window_to_logical({0, 0}, {0, 0}, {0, 0}, fit_canvas({0, 0}, kMenuCanvas), kMenuCanvas);
    EXPECT_TRUE(std::isfinite(zero.x) && std::isfinite(zero.y));
}

}  // namespace
}  // namespace kvr
