// The in-memory model shared by the 3DS and SMD readers: materials, and
// triangle objects whose vertices are expanded to three per triangle and
// sorted into one draw group per material. Positions and texture coordinates
// keep the model's own units and axes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

namespace kvr {

struct MeshMaterial {
    std::string name;
    // Texture file name as the model stores it (UTF-8); empty when untextured.
    std::string texture;
    glm::vec3 diffuse{0.8f, 0.8f, 0.8f};
    // 0 = opaque; drawn with opacity 1 - transparency.
    float transparency = 0.0f;
    bool two_sided = false;
};

// One draw range of an object: the triangles of one material.
struct MeshGroup {
    // Index into the owning mesh's materials; -1 for triangles without one.
    std::int32_t material = -1;
    // Indices into the object's vertex arrays, three per triangle.
    std::vector<std::uint32_t> indices;
};

struct MeshObject {
    std::string name;
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;  // one per position
    std::vector<glm::vec2> uvs;      // empty or one per position
    std::vector<MeshGroup> groups;
};

struct Mesh {
    std::vector<MeshMaterial> materials;
    std::vector<MeshObject> objects;

    // Index of the first material whose name equals `name` byte for byte,
    // -1 when there is none.
    int material_index(const std::string& name) const;
};

}  // namespace kvr
