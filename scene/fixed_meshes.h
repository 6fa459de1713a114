// The two meshes the scene builds in code: a unit box and a unit plate.
#pragma once

#include <string>

#include <glm/vec3.hpp>

#include "gamedata/mesh.h"

namespace kvr {

// The unit cube centred on the origin, one material with `texture` and
// `colour`; faces in the order of their normals +X, -X, +Y, -Y, +Z, -Z, each
// two counter-clockwise triangles seen from outside.
Mesh box_mesh(const std::string& texture, glm::vec3 colour);

// The square -0.5..0.5 in x and y at z = 0 facing +z, untextured white; u
// runs from +x to -x, v from -y to +y.
Mesh plate_mesh();

}  // namespace kvr
