// What the world's passes and the vehicle pass share: the scene's draw
// options, animation frames from a clock and texture copies of shared meshes.
#pragma once

#include <cstdint>

#include <glm/vec4.hpp>

#include "render/renderer.h"

namespace kvr {

// Texture-coordinate transform of the sign faces and billboard pictures.
// The plate's u runs from its +x edge to its -x edge, which, seen from the
// front (+z), puts the picture's left column on the viewer's right: u
// becomes 1 - u so that signs and advertisements read the right way round.
inline constexpr glm::vec4 kPictureUv{1.0f, 0.0f, -1.0f, 1.0f};

// The options every scene draw starts from: the renderer's defaults, but
// casting a shadow.
DrawOpts scene_opts();

// The frame of a `frames`-frame animation at `clock` seconds, one frame per
// `frame_seconds`, counting whole frames and wrapping; a count below 1
// counts as 1, and a clock that is not finite gives frame 0.
std::int32_t cycle_frame(double clock, double frame_seconds, std::int32_t frames);

// A copy of the mesh record (the vertices stay shared) whose first draw range
// shows `texture`; a mesh without ranges is copied unchanged.
GpuMesh with_texture(const GpuMesh& mesh, const Texture* texture);

}  // namespace kvr
