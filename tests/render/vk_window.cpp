/*
 * Starts SDL video before creating a resizable Vulkan window; if either step fails, the window
 * stays null and SDL's reason goes into the error text.
 */
#include "tests/render/vk_window.h"

#include "tests/render/test_video.h"

namespace kvr::test {

VkWindow::VkWindow(int width, int height) {
    if (!start_test_video()) {
        error_ = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    window_ = SDL_CreateWindow("vulkan test", width, height, SDL_WINDOW_VULKAN | SDL_WINDOW_RESIZABLE);
    if (!window_) error_ = std::string("SDL_CreateWindow: ") + SDL_GetError();
}

VkWindow::~VkWindow() {
    if (window_) SDL_DestroyWindow(window_);
}

}  // namespace kvr::test
