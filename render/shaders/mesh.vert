#version 330 core
// Mesh program, vertex stage: the 32-byte vertex (position, normal, texture
// coordinate) into world, eye and clip space.

layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNrm;
layout(location = 2) in vec2 aUv;

uniform mat4 uModel;
uniform mat4 uView;
uniform mat4 uProj;
uniform mat3 uNrm;
uniform vec4 uUvX;

out vec3 vNrm;
out vec2 vUv;
out float vDist;
out vec3 vWorld;

void main() {
    vec4 world = uModel * vec4(aPos, 1.0);
    vec4 eye = uView * world;
    // A zero normal (the sky box's, or a flattened model's) stays zero
    // instead of becoming NaN.
    vec3 n = uNrm * aNrm;
    vNrm = dot(n, n) > 0.0 ? normalize(n) : vec3(0.0);
    vUv = uUvX.xy + aUv * uUvX.zw;
    vDist = length(eye.xyz);
    vWorld = world.xyz;
    gl_Position = uProj * eye;
}
