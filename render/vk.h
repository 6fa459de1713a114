// The Vulkan 1.3 back end of the renderer.
#pragma once

#include <memory>
#include <string>

#include "render/renderer.h"

struct SDL_Window;

namespace kvr {

// The Vulkan back end on a window made for Vulkan, with or without vertical
// synchronisation; nothing when it cannot start, with the reason written to
// `error` (when not null).
std::unique_ptr<Renderer> make_vk_renderer(SDL_Window* window, bool vsync, std::string* error);

// Whether the renderer is the Vulkan back end on a device that runs on the
// CPU (a software rasteriser such as lavapipe); false for any other renderer.
bool is_software_vulkan(const Renderer& renderer);

}  // namespace kvr
