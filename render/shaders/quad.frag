#version 330 core
// 2-D program, fragment stage: texture times colour.

in vec2 vUv;

uniform sampler2D uTex;
uniform vec4 uColor;

out vec4 oColor;

void main() {
    oColor = texture(uTex, vUv) * uColor;
}
