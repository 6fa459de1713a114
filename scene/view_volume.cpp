#include "scene/view_volume.h"

#include <array>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/vec4.hpp>

namespace kvr {
namespace {

// The clip volume is -w <= x, y, z <= w. Each side is a linear function of
// the clip coordinates that is 0 or more inside. The left, right, bottom and
// top sides are moved out by 5 % of the half-width (far more than the
// upscaler's jitter of half a pixel); the near side by 0.01 % and the far
// side by 0.0001 % of w, beyond the rounding of the depth (the far side's
// depth changes little with distance, so its margin is a few tens of metres
// at the scene's far plane).
constexpr float kSideMargin = 1.05f;
constexpr float kNearMargin = 1.0001f;
constexpr float kFarMargin = 1.000001f;
constexpr std::array<glm::vec4, 6> kSides{
    glm::vec4(1, 0, 0, kSideMargin),  glm::vec4(-1, 0, 0, kSideMargin), glm::vec4(0, 1, 0, kSideMargin),
    glm::vec4(0, -1, 0, kSideMargin), glm::vec4(0, 0, 1, kNearMargin),  glm::vec4(0, 0, -1, kFarMargin),
};

}  // namespace

bool outside_view(const glm::mat4& view_proj, const glm::vec3& lo, const glm::vec3& hi, const glm::mat4& model) {
    // The box is its centre plus any mix of its three half-edges; in clip
    // space (a linear image) it is the centre's image plus the same mix of
    // the half-edges' images, so on each side its largest value is the
    // centre's plus the half-edges' magnitudes, whatever the matrix does.
    const glm::mat4 to_clip = view_proj * model;
    const glm::vec3 centre = (lo + hi) * 0.5f;
    const glm::vec3 half = (hi - lo) * 0.5f;
    const glm::vec4 c = to_clip * glm::vec4(centre, 1.0f);
    const glm::vec4 ex = to_clip[0] * half.x;
    const glm::vec4 ey = to_clip[1] * half.y;
    const glm::vec4 ez = to_clip[2] * half.z;
    for (const glm::vec4& side : kSides) {
        const float most = glm::dot(side, c) + std::fabs(glm::dot(side, ex)) + std::fabs(glm::dot(side, ey)) +
                           std::fabs(glm::dot(side, ez));
        // A NaN compares false and keeps the draw.
        if (most < 0.0f)
            return true;
    }
    return false;
}

}  // namespace kvr
