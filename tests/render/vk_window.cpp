#include "tests/render/vk_window.h"

namespace kvr::test {

namespace {

bool start_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) return true;
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

VkWindow::VkWindow(int width, int height) {
    if (!start_video()) {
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
