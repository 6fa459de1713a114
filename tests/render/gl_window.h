// A small window with an OpenGL 3.3 core context and the OpenGL renderer on
// it, for the tests that draw. SDL's offscreen video driver is tried first
// (no display needed, and no window system that could block the run), then
// the default driver; SDL_VIDEO_DRIVER in the environment still decides.
#pragma once

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "gamedata/image.h"
#include "render/renderer.h"

namespace kvr::test {

class GlWindow {
public:
    GlWindow(int width, int height);
    ~GlWindow();
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;

    void make_current() const;

    // Empty when no context could be made; error() says why.
    bool ok() const { return context_ != nullptr; }
    const std::string& error() const { return error_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    int width_, height_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::string error_;
};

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
