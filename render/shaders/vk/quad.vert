#version 460
// 2-D quad vertex stage: the corners of a 4-vertex strip placed on a
// rectangle of the 2-D pass, with its texture rectangle.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_nonuniform_qualifier : require

#include "common.glsl"

layout(location = 0) out vec2 vUv;

void main() {
    vec2 corner = vec2(float(gl_VertexIndex & 1), float(gl_VertexIndex >> 1));
    vUv = pc.uv.xy + corner * (pc.uv.zw - pc.uv.xy);
    vec4 clip = pc.model * vec4(pc.rect.xy + corner * pc.rect.zw, 0.0, 1.0);
    clip.z = 0.5 * clip.w;
    gl_Position = clip;
}
