/*
 * Plain matrix arithmetic without state: each function turns its arguments into a result and falls
 * back to finite handling for degenerate input.
 */
#include "render/matrices.h"

#include <cmath>

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

namespace kvr {

glm::mat3 normal_matrix(const glm::mat4& model) {
    const glm::vec3 a(model[0]);
    const glm::vec3 b(model[1]);
    const glm::vec3 c(model[2]);
    // Columns of the cofactor matrix; inverse-transpose = cofactor / det.
    glm::mat3 cofactor(glm::cross(b, c), glm::cross(c, a), glm::cross(a, b));
    // In a mirrored model the cofactor matrix points opposite to the inverse-transpose, so the
    // sign is flipped.
    if (glm::dot(a, glm::cross(b, c)) < 0.0f) cofactor = -cofactor;
    return cofactor;
}

glm::vec3 camera_position(const glm::mat4& view) {
    const float det = glm::determinant(view);
    if (det != 0.0f && std::isfinite(det)) return glm::vec3(glm::inverse(view)[3]);
    return -(glm::transpose(glm::mat3(view)) * glm::vec3(view[3]));
}

glm::mat4 projection_2d(int width, int height) {
    const float w = width > 0 ? static_cast<float>(width) : 1.0f;
    const float h = height > 0 ? static_cast<float>(height) : 1.0f;
    glm::mat4 p(1.0f);
    p[0][0] = 2.0f / w;
    // With a height of 600, y = 0 maps to 1 and y = 600 to -1.
    p[1][1] = -2.0f / h;
    p[2][2] = -1.0f;
    p[3][0] = -1.0f;
    p[3][1] = 1.0f;
    return p;
}

}  // namespace kvr
