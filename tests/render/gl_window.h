// A small window with an OpenGL 3.3 core context, for the tests and
// benchmarks that draw. SDL's offscreen video driver is tried first
// (no display needed, and no window system that could block the run), then
// the default driver; SDL_VIDEO_DRIVER in the environment still decides.
#pragma once

#include <SDL3/SDL.h>

#include <string>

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

}  // namespace kvr::test
