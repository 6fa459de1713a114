#include "scene/camera.h"

#include <array>
#include <cmath>

#include <glm/geometric.hpp>

#include "scene/finite.h"

namespace kvr {
namespace {

// The camera cycle of the player's camera key.
constexpr std::array<int, 8> kCycle{1, 2, 3, 4, 5, 7, 8, 10};

}  // namespace

glm::mat4 basis(glm::vec3 position, glm::vec3 direction) {
    // The small z term keeps a vertical direction from giving a zero vector;
    // a direction that cancels it, or is not finite, faces +Z as well.
    glm::vec3 f(direction.x, 0.0f, direction.z + 0.000001f);
    const float len = glm::length(f);
    f = std::isfinite(len) && len > 0.0f ? f / len : glm::vec3(0, 0, 1);
    const glm::vec3 x = glm::normalize(glm::vec3(f.z, 0.0f, -f.x));
    glm::mat4 m(1.0f);
    m[0] = glm::vec4(x, 0.0f);
    m[1] = glm::vec4(0.0f, 1.0f, 0.0f, 0.0f);
    m[2] = glm::vec4(f, 0.0f);
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

glm::mat4 model_axes(float scale) {
    glm::mat4 m(0.0f);
    m[0][0] = scale;
    m[1][2] = -scale;
    m[2][1] = scale;
    m[3][3] = 1.0f;
    return m;
}

glm::mat4 projection(int width, int height) {
    const float w = width > 0 ? static_cast<float>(width) : 1.0f;
    const float h = height > 0 ? static_cast<float>(height) : 1.0f;
    constexpr float kTan = 0.41421357f;  // tan 22.5 degrees
    constexpr float kNear = 0.1f;
    constexpr float kFar = 3000.0f;
    glm::mat4 m(0.0f);
    m[0][0] = 1.0f / (w / h * kTan);
    m[1][1] = 1.0f / kTan;
    m[2][2] = -(kFar + kNear) / (kFar - kNear);
    m[2][3] = -1.0f;
    m[3][2] = -2.0f * kFar * kNear / (kFar - kNear);
    return m;
}

std::optional<glm::mat4> look_at(glm::vec3 eye, glm::vec3 target, glm::vec3 up) {
    if (!is_finite(eye) || !is_finite(target) || !is_finite(up))
        return std::nullopt;
    const glm::vec3 d = target - eye;
    const float len = glm::length(d);
    if (!(len > 0.0f) || !std::isfinite(len))
        return std::nullopt;
    const glm::vec3 f = d / len;
    glm::vec3 s = glm::cross(f, up);
    // Looking straight along the up vector (eye above the target): take
    // world +Z as up, or +X when the view runs along Z.
    for (const glm::vec3& other : {glm::vec3(0, 0, 1), glm::vec3(1, 0, 0)}) {
        if (glm::length(s) > 1e-6f)
            break;
        s = glm::cross(f, other);
    }
    s = glm::normalize(s);
    const glm::vec3 u = glm::cross(s, f);
    glm::mat4 m(1.0f);
    m[0][0] = s.x;
    m[1][0] = s.y;
    m[2][0] = s.z;
    m[0][1] = u.x;
    m[1][1] = u.y;
    m[2][1] = u.z;
    m[0][2] = -f.x;
    m[1][2] = -f.y;
    m[2][2] = -f.z;
    m[3][0] = -glm::dot(s, eye);
    m[3][1] = -glm::dot(u, eye);
    m[3][2] = glm::dot(f, eye);
    return m;
}

int next_camera_mode(int mode, bool forward) {
    std::size_t pos = kCycle.size();
    for (std::size_t i = 0; i < kCycle.size(); ++i)
        if (kCycle[i] == mode)
            pos = i;
    const std::size_t n = kCycle.size();
    return kCycle[(pos + (forward ? 1 : n - 1)) % n];
}

void follow_chase(glm::vec3& chase, bool& valid, glm::vec3 position, glm::vec3 forward) {
    // After a long jump of the car the six passes below would leave the
    // point far off and low (or, for a huge jump, collapse the view): start
    // again behind the car instead.
    if (valid && (!is_finite(chase) || glm::length(position - chase) > kChaseResetDistance))
        valid = false;
    if (!valid) {
        chase = position - 5.0f * forward;
        valid = true;
    }
    for (int pass = 0; pass < 6; ++pass) {
        const glm::vec3 d = position - chase;
        const float dist = glm::length(d);
        chase.y = position.y + 2.0f - dist / 6.0f - 0.72f;
        if (dist > 6.0f)
            chase += d * ((dist - 6.0f) / dist);
    }
}

}  // namespace kvr
