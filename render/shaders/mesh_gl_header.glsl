#version 330 core
// Mesh program, fragment stage (OpenGL): inputs, uniforms and output. The
// sea piece, the enhanced-graphics piece and the main function follow.

in vec3 vNrm;
in vec2 vUv;
in float vDist;
in vec3 vWorld;

uniform mat4 uView;
uniform sampler2D uTex;
uniform vec4 uColor;
uniform vec3 uLightDir;
uniform vec3 uAmb;
uniform vec3 uDif;
uniform int uUnlit;
uniform int uFog;
uniform vec3 uFogColor;
uniform vec2 uFogRange;
uniform int uWater;
uniform float uTime;
uniform int uClouds;
uniform float uRelief;
uniform vec3 uEye;

out vec4 oColor;
