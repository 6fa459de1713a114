// What one draw range of a mesh becomes under a draw call's options: the
// rules every back end keeps, apart from the shading itself.
#pragma once

#include <cstdint>

#include <glm/vec4.hpp>

#include "render/renderer.h"

namespace kvr {

// Draws at this alpha or above are opaque; below it they are blended
// without writing depth.
inline constexpr float kOpaqueAlpha = 0.999f;

struct DrawRange {
    std::int32_t first = 0;  // first vertex in the mesh's whole vertex array
    std::int32_t count = 0;  // vertices, drawn as triangles
    const Texture* texture = nullptr;  // never null: the draw's texture or white
    glm::vec4 color{1.0f};  // rgb and the combined alpha
    bool blended = false;   // alpha below kOpaqueAlpha
    bool water = false;     // sea shading
    float relief = 0.0f;    // parallax depth, 0 = none
    bool lit = true;
};

// The first vertex of the frame that `frame` selects, clamped into the
// mesh's frames.
std::int32_t frame_offset(const GpuMesh& mesh, std::int32_t frame);

// The range, texture, colour and shading switches of draw range `draw` of
// `mesh` drawn with `opts` by `renderer`.
DrawRange resolve_draw(const Renderer& renderer, const GpuMesh& mesh, const GpuMesh::Draw& draw,
                       const DrawOpts& opts);

}  // namespace kvr
