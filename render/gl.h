// The OpenGL 3.3 core back end of the renderer.
#pragma once

#include <memory>

#include "render/renderer.h"

namespace kvr {

// The OpenGL back end on the current OpenGL 3.3 (or later) core context, or
// nothing after logging why it could not start.
std::unique_ptr<Renderer> make_gl_renderer();

}  // namespace kvr
