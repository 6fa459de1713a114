/*
 * Does the ground-plane vector arithmetic in x and z, leaving y out of every result.
 */
#include "sim/geometry.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace kvr {

glm::vec3 level_dir(glm::vec3 a, glm::vec3 b) {
    const glm::vec3 d(b.x - a.x, 0.0f, b.z - a.z);
    const float len = glm::length(d);
    // Written as a negation so that a NaN length also yields +Z.
    if (!(len > 0.0f)) return {0.0f, 0.0f, 1.0f};
    return d / len;
}

glm::vec3 right_of(glm::vec3 d) { return {-d.z, 0.0f, d.x}; }

float level_distance(glm::vec3 a, glm::vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

float right_offset(glm::vec3 p, glm::vec3 a, glm::vec3 d) {
    const glm::vec3 side = right_of(d);
    // This dot product is a distance only if d has unit length.
    return (p.x - a.x) * side.x + (p.z - a.z) * side.z;
}

float move_towards(float value, float target, float step) {
    // Needs step >= 0; from 4.8 towards 5 with step 1 gives 5, not 5.8.
    if (value < target) return std::min(target, value + step);
    return std::max(target, value - step);
}

}  // namespace kvr
