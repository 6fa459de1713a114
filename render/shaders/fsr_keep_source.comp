#version 450
// Frame interpolation stand-in: keeps the current frame for the next blend.
#define SAMPLER_BINDING 2
#include "fsr_common.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform texture2D r_current_source;
layout(set = 0, binding = 1) uniform writeonly image2D rw_previous_source;

layout(push_constant) uniform Push {
    ivec2 display_size;
} pc;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, pc.display_size))) return;
    imageStore(rw_previous_source, p, fetch_clamped(r_current_source, pc.display_size, p));
}
