/*
 * Brings up SDL's video subsystem and leaves one that is already running as it is.
 */
#include "tests/render/test_video.h"

#include <SDL3/SDL.h>

namespace kvr::test {

bool start_test_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) return true;
    // Without the reset, the second try would ask for the offscreen driver again.
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace kvr::test
