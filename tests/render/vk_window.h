// A small window made for Vulkan, for the tests and benchmarks that draw
// with the Vulkan back end. SDL's offscreen video driver is tried first (a
// headless Vulkan surface on lavapipe, no display needed), then the default
// driver; SDL_VIDEO_DRIVER in the environment still decides.
#pragma once

#include <SDL3/SDL.h>

#include <string>

namespace kvr::test {

class VkWindow {
public:
    VkWindow(int width, int height);
    ~VkWindow();
    VkWindow(const VkWindow&) = delete;
    VkWindow& operator=(const VkWindow&) = delete;

    // Null when no window could be made; error() says why.
    SDL_Window* window() const { return window_; }
    const std::string& error() const { return error_; }

private:
    SDL_Window* window_ = nullptr;
    std::string error_;
};

}  // namespace kvr::test
