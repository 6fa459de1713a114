#version 460
// Mesh fragment stage.
#extension GL_GOOGLE_include_directive : require

#include "mesh_shading.glsl"
