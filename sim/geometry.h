// Level geometry on the ground plane shared by the simulation's parts:
// directions and distances with the height dropped, the right-hand side of
// a direction of travel, and stepping a value towards a target.
#pragma once

#include <glm/vec3.hpp>

namespace kvr {

// The level direction from a to b (the height dropped), or +Z when the two
// points coincide in x and z.
glm::vec3 level_dir(glm::vec3 a, glm::vec3 b);
// The right-hand side of a level direction d: (-d.z, 0, d.x).
glm::vec3 right_of(glm::vec3 d);
// The distance between two points in x and z, the height ignored.
float level_distance(glm::vec3 a, glm::vec3 b);
// How far p lies right of the line through a along the level direction d
// (negative: left of it).
float right_offset(glm::vec3 p, glm::vec3 a, glm::vec3 d);
// value moved towards target by at most step; lands exactly on the target
// once it is within reach.
float move_towards(float value, float target, float step);

}  // namespace kvr
