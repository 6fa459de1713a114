/*
 * Settles which vertices, texture, colour and shading switches one draw range gets from the mesh,
 * the draw call's options and the renderer, without keeping state.
 */
#include "render/draw_rules.h"

#include <algorithm>

namespace kvr {

std::int32_t frame_offset(const GpuMesh& mesh, std::int32_t frame) {
    // A mesh with zero frames still gives the clamp a valid range, 0 to 0. With 3 frames of 100
    // vertices, frame 7 becomes 2 and the offset 200.
    const std::int32_t last = std::max(mesh.frames - 1, 0);
    return std::clamp(frame, 0, last) * mesh.frame_vertices;
}

DrawRange resolve_draw(const Renderer& renderer, const GpuMesh& mesh, const GpuMesh::Draw& draw,
                       const DrawOpts& opts) {
    DrawRange r;
    r.first = frame_offset(mesh, opts.frame) + draw.first;
    r.count = draw.count;
    r.texture = draw.texture ? draw.texture : &renderer.white;
    const float alpha = draw.alpha * opts.alpha;
    const bool use_caller_colour = opts.tint && (draw.tint || opts.force_tint);
    r.color = glm::vec4(use_caller_colour ? opts.color : draw.color, alpha);
    r.blended = alpha < kOpaqueAlpha;
    r.water = draw.water && !opts.unlit;
    // Blended draws get no relief, so this needs r.blended settled above.
    r.relief = renderer.enhanced && !opts.unlit && !r.blended ? draw.relief : 0.0f;
    r.lit = !opts.unlit;
    return r;
}

}  // namespace kvr
