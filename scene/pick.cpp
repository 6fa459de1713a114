/*
 * Turns a screen point into a world-space ray and finds the nearest sphere it meets. screen_ray
 * carries the point back from the near and far planes and normalises the difference; hit_sphere
 * relies on that unit length. pick_nearest runs it over three lists against one shared best
 * distance.
 */
#include "scene/pick.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "scene/finite.h"

namespace kvr {

std::optional<PickRay> screen_ray(const glm::mat4& proj, const glm::mat4& view, float x, float y, int width,
                                  int height) {
    if (width <= 0 || height <= 0 || !std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    const glm::mat4 inv = glm::inverse(proj * view);
    const float nx = 2.0f * x / static_cast<float>(width) - 1.0f;
    // Flips y: at height 600, y = 0 gives 1 and y = 600 gives -1.
    const float ny = 1.0f - 2.0f * y / static_cast<float>(height);
    const glm::vec4 n = inv * glm::vec4(nx, ny, -1.0f, 1.0f);
    const glm::vec4 f = inv * glm::vec4(nx, ny, 1.0f, 1.0f);
    if (n.w == 0.0f || f.w == 0.0f)
        return std::nullopt;
    const glm::vec3 near_point = glm::vec3(n) / n.w;
    const glm::vec3 d = glm::vec3(f) / f.w - near_point;
    const float len = glm::length(d);
    // A singular view (for instance a NaN one) gives no ray rather than NaN.
    if (!is_finite(near_point) || !std::isfinite(len) || !(len > 0.0f))
        return std::nullopt;
    return PickRay{near_point, d / len};
}

std::optional<float> hit_sphere(const PickRay& ray, glm::vec3 centre, float radius) {
    const glm::vec3 oc = ray.origin - centre;
    const float b = glm::dot(ray.direction, oc);
    // With a unit direction the quadratic's leading coefficient is 1; a negative q means a miss.
    const float q = b * b - (glm::dot(oc, oc) - radius * radius);
    if (!(q >= 0.0f))
        return std::nullopt;
    // The smaller root is the entry point: a centre 10 ahead with radius 2 gives b = -10, q = 4, t
    // = 8. From inside the sphere it is negative.
    const float t = -b - std::sqrt(q);
    if (!(t > 0.0f))
        return std::nullopt;
    return t;
}

Pick pick_nearest(const PickRay& ray, const std::vector<PickSphere>& signs, const std::vector<PickSphere>& cars,
                  const std::vector<PickSphere>& pedestrians) {
    Pick out;
    float best = 1e9f;
    // A later object must be strictly nearer to win.
    const auto nearer = [&](const PickSphere& s) {
        const auto t = hit_sphere(ray, s.centre, s.radius);
        if (!t || !(*t < best))
            return false;
        best = *t;
        return true;
    };
    for (const PickSphere& s : signs)
        if (nearer(s))
            out.sign = s.index;
    // Replacing the whole Pick drops a farther sign found earlier.
    for (const PickSphere& s : cars)
        if (nearer(s))
            out = Pick{-1, s.index, -1};
    for (const PickSphere& s : pedestrians)
        if (nearer(s))
            out = Pick{-1, -1, s.index};
    return out;
}

}  // namespace kvr
