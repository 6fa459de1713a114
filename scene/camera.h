// The camera's matrix functions: the placement of an object at a point facing
// a direction, the perspective projection, a look-at view that never turns
// into NaN, the order of the camera modes and the trailing point of the
// follow camera.
#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace kvr {

// The follow camera starts again behind the car when its trailing point is
// farther than this from the car (the car was moved far at once).
inline constexpr float kChaseResetDistance = 50.0f;

// What the camera needs of the player's car: its body transform, position
// and forward axis, the body's width, and the map node its link starts from.
struct CameraCar {
    glm::mat4 transform{1.0f};
    glm::vec3 position{0.0f};
    glm::vec3 forward{0.0f, 0.0f, 1.0f};
    float width = 0.0f;
    glm::vec3 node{0.0f};
};

// Upright placement at `position` with +Z along the horizontal part of
// `direction`; a vertical, zero or non-finite direction faces +Z.
glm::mat4 basis(glm::vec3 position, glm::vec3 direction);

// A uniform scale by `scale` that turns the game models' Z-up axes into the
// scene's Y-up axes: (x, y, z) becomes scale * (x, z, -y).
glm::mat4 model_axes(float scale);

// 45 degree vertical field of view, near 0.1, far 3000, depth -1..1. A width
// or height of 0 or less counts as 1.
glm::mat4 projection(int width, int height);

// The right-handed view from `eye` towards `target` with `up`. When the view
// direction is parallel to `up`, world +Z (or +X) serves as up instead.
// Nothing when an input is not finite or eye and target coincide.
std::optional<glm::mat4> look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up);

// The next (forward) or previous camera mode of the player's cycle 1, 2, 3,
// 4, 5, 7, 8, 10; a mode outside the cycle counts as standing after 10.
int next_camera_mode(int mode, bool forward);

// Moves the follow camera's trailing point towards the car at `position`;
// starts it 5 m behind the car when `valid` is false or the point is
// unusable (not finite, or beyond kChaseResetDistance).
void follow_chase(glm::vec3& chase, bool& valid, glm::vec3 position, glm::vec3 forward);

}  // namespace kvr
