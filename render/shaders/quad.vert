#version 330 core
// 2-D program, vertex stage: the unit square placed on a rectangle of the
// 2-D pass, with its texture rectangle.

layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUv;

uniform mat4 uProj;
uniform vec4 uRect;    // x, y, width, height
uniform vec4 uUvRect;  // texture coordinates of corner (0, 0) in xy, of (1, 1) in zw

out vec2 vUv;

void main() {
    vUv = uUvRect.xy + aUv * (uUvRect.zw - uUvRect.xy);
    gl_Position = uProj * vec4(uRect.xy + aPos * uRect.zw, 0.0, 1.0);
}
