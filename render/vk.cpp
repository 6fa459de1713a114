#include "render/vk.h"

namespace kvr {

// The Vulkan back end is not part of this build yet: the factory always
// reports so, and the application falls back to OpenGL.
std::unique_ptr<Renderer> make_vk_renderer(SDL_Window* /*window*/, bool /*vsync*/, std::string* error) {
    if (error) *error = "not built";
    return nullptr;
}

}  // namespace kvr
