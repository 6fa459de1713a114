#version 450
// Frame interpolation stand-in: the frame half-way between the previous
// and the current one. A display pixel takes the upscaler's dilated motion
// there (previous minus current position, as a fraction of the picture)
// and averages the current frame half a motion back with the previous
// frame half a motion forward; without motion that is a plain blend. With
// reset the current frame is written as it is.
#define SAMPLER_BINDING 4
#include "fsr_common.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform texture2D r_current_source;
layout(set = 0, binding = 1) uniform texture2D r_previous_source;
layout(set = 0, binding = 2) uniform texture2D r_dilated_motion_vectors;
layout(set = 0, binding = 3) uniform writeonly image2D rw_output;

layout(push_constant) uniform Push {
    ivec2 display_size;
    ivec2 render_size;
    int reset;
} pc;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, pc.display_size))) return;
    if (pc.reset != 0) {
        imageStore(rw_output, p, fetch_clamped(r_current_source, pc.display_size, p));
        return;
    }
    vec2 uv = (vec2(p) + 0.5) / vec2(pc.display_size);
    ivec2 motion_at = ivec2(uv * vec2(pc.render_size));
    vec2 motion = fetch_clamped(r_dilated_motion_vectors, pc.render_size, motion_at).rg;
    vec2 half_motion = 0.5 * motion * vec2(pc.display_size);
    vec2 centre = vec2(p) + 0.5;
    vec4 current = bilinear(r_current_source, pc.display_size, centre - half_motion);
    vec4 previous = bilinear(r_previous_source, pc.display_size, centre + half_motion);
    imageStore(rw_output, p, 0.5 * (current + previous));
}
