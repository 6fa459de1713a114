#version 460
// 2-D quad fragment stage: the texture at the draw's slot times its colour.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_nonuniform_qualifier : require

#include "common.glsl"

layout(location = 0) in vec2 vUv;
layout(location = 0) out vec4 oColor;

void main() {
    oColor = texture(uTextures[nonuniformEXT(pc.params.x)], vUv) * pc.color;
}
