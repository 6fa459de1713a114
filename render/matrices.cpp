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
    if (glm::dot(a, glm::cross(b, c)) < 0.0f) cofactor = -cofactor;
    return cofactor;
}

glm::vec3 camera_position(const glm::mat4& view) {
    const float det = glm::determinant(view);
    if (det != 0.0f && std::isfinite(det)) return glm::vec3(glm::inverse(view)[3]);
    return -(glm::transpose(glm::mat3(view)) * glm::vec3(view[3]));
}

}  // namespace kvr
