#version 460
// Mesh fragment stage with the motion output of the upscaled view.
#extension GL_GOOGLE_include_directive : require

#define MOTION
#include "mesh_shading.glsl"
