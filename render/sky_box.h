// The sky box both back ends draw around the eye.
#pragma once

#include <vector>

namespace kvr {

// 36 vertices in the mesh layout (kVertexFloats each) of the cube from -1
// to +1: faces +X, -X, +Y, -Y, +Z, -Z, two triangles each, texture
// coordinates (0, 0) to (1, 1) over each face, zero normals.
std::vector<float> sky_box_vertices();

}  // namespace kvr
