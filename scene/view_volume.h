// The view-volume test of the scene's drawing: whether a mesh's bounds,
// placed by its model matrix, lie wholly outside what a camera sees, so that
// its draw call can be left out without changing the picture.
#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kvr {

// Whether the box lo..hi (a mesh's bounds in its own space) placed by `model`
// lies wholly outside the view volume of `view_proj` (projection x view,
// clip depth -1..1). The box is carried into clip space whole, so any model
// matrix (rotated, scaled, mirrored) is taken exactly. The sides are widened
// a little (a sub-pixel jitter of the projection, rounding) and the test
// errs towards drawing: a box that only touches the volume, or bounds or
// matrices that are not finite numbers, count as inside.
bool outside_view(const glm::mat4& view_proj, const glm::vec3& lo, const glm::vec3& hi, const glm::mat4& model);

}  // namespace kvr
