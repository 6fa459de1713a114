// SDL's video for the render tests' windows: the offscreen driver first, so
// the tests need no display, else whatever driver SDL picks (e.g. Xvfb).
#pragma once

namespace kvr::test {

// Starts SDL's video once; false when no driver starts (SDL_GetError says why).
bool start_test_video();

}  // namespace kvr::test
