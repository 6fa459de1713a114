#include "scene/fixed_meshes.h"

#include <cmath>

#include <glm/geometric.hpp>

namespace kvr {

// The unit cube centred on the origin, one material with `texture` and
// `colour`; faces in the order of their normals +X, -X, +Y, -Y, +Z, -Z, each
// two counter-clockwise triangles seen from outside.
Mesh box_mesh(const std::string& texture, glm::vec3 colour) {
    Mesh mesh;
    mesh.materials.push_back({"box", texture, colour, 0.0f, false});
    MeshObject& obj = mesh.objects.emplace_back();
    obj.name = "box";
    MeshGroup& group = obj.groups.emplace_back();
    group.material = 0;
    const glm::vec3 normals[] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const glm::vec2 uv[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const glm::vec3& n : normals) {
        const glm::vec3 s = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 t = glm::cross(n, s);
        const glm::vec3 c[] = {(n - s - t) * 0.5f, (n + s - t) * 0.5f, (n + s + t) * 0.5f, (n - s + t) * 0.5f};
        for (int k : {0, 1, 2, 0, 2, 3}) {
            group.indices.push_back(static_cast<std::uint32_t>(obj.positions.size()));
            obj.positions.push_back(c[k]);
            obj.normals.push_back(n);
            obj.uvs.push_back(uv[k]);
        }
    }
    return mesh;
}

// The square -0.5..0.5 in x and y at z = 0 facing +z, untextured white; u
// runs from +x to -x, v from -y to +y.
Mesh plate_mesh() {
    Mesh mesh;
    mesh.materials.push_back({"plate", "", glm::vec3(1.0f), 0.0f, false});
    MeshObject& obj = mesh.objects.emplace_back();
    MeshGroup& group = obj.groups.emplace_back();
    group.material = 0;
    const glm::vec3 c[] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const glm::vec2 uv[] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
    for (int k : {0, 1, 2, 0, 2, 3}) {
        group.indices.push_back(static_cast<std::uint32_t>(obj.positions.size()));
        obj.positions.push_back(c[k]);
        obj.normals.push_back({0, 0, 1});
        obj.uvs.push_back(uv[k]);
    }
    return mesh;
}

}  // namespace kvr
