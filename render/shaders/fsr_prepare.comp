#version 450
// Upscaler stand-in, first pass: for every render pixel the nearest depth
// of its 3 x 3 neighbourhood and the motion found there, the motion turned
// into a fraction of the render size.
#define SAMPLER_BINDING 5
#include "fsr_common.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform texture2D r_input_depth;
layout(set = 0, binding = 1) uniform texture2D r_input_motion_vectors;
layout(set = 0, binding = 2, r32f) uniform writeonly image2D rw_dilated_depth;
layout(set = 0, binding = 3, rg16f) uniform writeonly image2D rw_dilated_motion_vectors;
layout(set = 0, binding = 4, r32f) uniform writeonly image2D rw_reconstructed_previous_nearest_depth;

layout(push_constant) uniform Push {
    ivec2 render_size;
    vec2 motion_to_uv;
} pc;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, pc.render_size))) return;
    float nearest = 2.0;
    ivec2 at = p;
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            ivec2 q = clamp(p + ivec2(x, y), ivec2(0), pc.render_size - 1);
            float z = fetch_clamped(r_input_depth, pc.render_size, q).r;
            if (z < nearest) {
                nearest = z;
                at = q;
            }
        }
    vec2 motion = fetch_clamped(r_input_motion_vectors, pc.render_size, at).rg * pc.motion_to_uv;
    imageStore(rw_dilated_depth, p, vec4(nearest));
    imageStore(rw_dilated_motion_vectors, p, vec4(motion, 0.0, 0.0));
    imageStore(rw_reconstructed_previous_nearest_depth, p, vec4(nearest));
}
