#version 460
// Mesh vertex stage: the 32-byte vertex (position, normal, texture
// coordinate) into world, eye and clip space.
#extension GL_GOOGLE_include_directive : require
#extension GL_EXT_nonuniform_qualifier : require

#include "common.glsl"

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;

layout(location = 0) out vec3 vNrm;
layout(location = 1) out vec2 vUv;
layout(location = 2) out float vDist;
layout(location = 3) out vec3 vWorld;
layout(location = 4) out vec4 vClip;
layout(location = 5) out vec4 vPrevClip;

void main() {
    CameraRecord cam = cameras[pc.params.z];
    vec4 world = pc.model * vec4(aPos, 1.0);
    // Normals go through the cofactor matrix of the model's 3x3: the
    // direction of the inverse-transpose without dividing by the
    // determinant, so a flattened model keeps finite normals. A zero normal
    // (the sky box's) stays zero instead of becoming NaN.
    vec3 a = pc.model[0].xyz, b = pc.model[1].xyz, c = pc.model[2].xyz;
    mat3 cofactor = mat3(cross(b, c), cross(c, a), cross(a, b));
    if (dot(a, cross(b, c)) < 0.0) cofactor = -cofactor;
    vec3 n = cofactor * aNrm;
    vNrm = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0);
    vUv = pc.uv.xy + aUv * pc.uv.zw;
    vec4 eye = cam.view * world;
    vDist = length(eye.xyz);
    vWorld = world.xyz;
    vClip = cam.view_proj * world;
    vPrevClip = cam.prev_view_proj * (pc.prev_model * vec4(aPos, 1.0));
    vec4 clip = cam.proj * eye;
    // The projections keep OpenGL's depth range of -1 to 1; Vulkan's is 0 to 1.
    clip.z = (clip.z + clip.w) * 0.5;
    gl_Position = clip;
}
