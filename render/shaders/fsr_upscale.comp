#version 450
// Upscaler stand-in, second pass: each display pixel is the bilinear read
// of the render at the same place of the picture, the frame's jitter undone
// (the jitter moved the picture right by x and up by y render pixels).
// SHARPEN adds an unsharp mask of the given strength; without HDR the
// result is kept within 0 to 1.
#define SAMPLER_BINDING 2
#include "fsr_common.glsl"

layout(local_size_x = 8, local_size_y = 8) in;

layout(set = 0, binding = 0) uniform texture2D r_input_color;
layout(set = 0, binding = 1) uniform writeonly image2D rw_upscaled_output;

layout(push_constant) uniform Push {
    ivec2 render_size;
    ivec2 display_size;
    vec2 jitter;
    float sharpness;
} pc;

vec4 upscaled(ivec2 p) {
    vec2 scale = vec2(pc.render_size) / vec2(pc.display_size);
    vec2 position = (vec2(p) + 0.5) * scale + vec2(pc.jitter.x, -pc.jitter.y);
    return bilinear(r_input_color, pc.render_size, position);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, pc.display_size))) return;
    vec4 color = upscaled(p);
#ifdef SHARPEN
    vec4 around = upscaled(p + ivec2(1, 0)) + upscaled(p - ivec2(1, 0)) + upscaled(p + ivec2(0, 1)) +
                  upscaled(p - ivec2(0, 1));
    color.rgb += pc.sharpness * (4.0 * color.rgb - around.rgb) * 0.25;
#endif
#ifndef HDR
    color = clamp(color, 0.0, 1.0);
#endif
    imageStore(rw_upscaled_output, p, color);
}
