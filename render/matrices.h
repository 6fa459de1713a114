// Matrix helpers shared by the mesh upload and the back ends.
#pragma once

#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kvr {

// The matrix that carries normals through the upper-left 3x3 of `model`: its
// cofactor matrix, negated when the determinant is negative. This points the
// same way as the inverse-transpose but never divides by the determinant, so
// a singular model (a scale of 0) gives finite normals, never inf or NaN.
// Callers normalise the normals it produces.
glm::mat3 normal_matrix(const glm::mat4& model);

// The camera position in world space of a view matrix: the translation of
// its inverse. A view without an inverse gives the position its rotation
// part implies (the transpose rule of a rigid camera).
glm::vec3 camera_position(const glm::mat4& view);

// The projection of a 2-D pass of width x height: (0, 0) at the top-left
// corner, (width, height) at the bottom-right, z negated. A side of 0 or
// less counts as 1.
glm::mat4 projection_2d(int width, int height);

}  // namespace kvr
