// Small pictures and meshes for the render tests.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "gamedata/image.h"
#include "gamedata/mesh.h"
#include "render/renderer.h"
#include "tests/support/test_support.h"

namespace kvr::test {

// A picture of one colour.
inline Image solid_picture(int w, int h, std::array<std::uint8_t, 4> rgba) {
    Image img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i) img.rgba.insert(img.rgba.end(), rgba.begin(), rgba.end());
    return img;
}

// A picture from its pixels, top row first.
inline Image picture_of(int w, int h, const std::vector<std::array<std::uint8_t, 4>>& pixels) {
    Image img;
    img.width = w;
    img.height = h;
    for (const auto& p : pixels) img.rgba.insert(img.rgba.end(), p.begin(), p.end());
    return img;
}

// An object of `triangles` triangles in the plane z = 0 (normals +z), with
// texture coordinates, drawn with material `material`.
inline MeshObject flat_object(int triangles, int material, float x0 = 0.0f) {
    MeshObject o;
    o.name = "flat";
    MeshGroup g;
    g.material = material;
    for (int t = 0; t < triangles; ++t) {
        const float x = x0 + static_cast<float>(t);
        for (const glm::vec3 p : {glm::vec3(x, 0, 0), glm::vec3(x + 1, 0, 0), glm::vec3(x, 1, 0)}) {
            g.indices.push_back(static_cast<std::uint32_t>(o.positions.size()));
            o.positions.push_back(p);
            o.normals.push_back({0, 0, 1});
            o.uvs.push_back({p.x, p.y});
        }
    }
    o.groups.push_back(g);
    return o;
}

inline MeshMaterial material(std::string texture, glm::vec3 diffuse = {0.2f, 0.4f, 0.6f},
                             float transparency = 0.0f) {
    MeshMaterial m;
    m.name = texture.empty() ? "plain" : texture;
    m.texture = std::move(texture);
    m.diffuse = diffuse;
    m.transparency = transparency;
    return m;
}

// A mesh of one flat object with one material.
inline Mesh one_material_mesh(MeshMaterial m, int triangles = 2) {
    Mesh mesh;
    mesh.materials.push_back(std::move(m));
    mesh.objects.push_back(flat_object(triangles, 0));
    return mesh;
}

// A mesh of one square (two triangles) with corners origin, origin + e1,
// origin + e1 + e2 and origin + e2, texture coordinates (0, 0) to (1, 1) in
// that order, normals along cross(e1, e2).
inline Mesh square_mesh(MeshMaterial m, glm::vec3 origin, glm::vec3 e1, glm::vec3 e2) {
    Mesh mesh;
    mesh.materials.push_back(std::move(m));
    MeshObject o;
    o.name = "square";
    const glm::vec3 n = glm::normalize(glm::cross(e1, e2));
    o.positions = {origin, origin + e1, origin + e1 + e2, origin + e2};
    o.normals = {n, n, n, n};
    o.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    o.groups.push_back({0, {0, 1, 2, 0, 2, 3}});
    mesh.objects.push_back(std::move(o));
    return mesh;
}

// Picture files for materials, found by their names.
class Pictures {
public:
    void add(const std::string& name, const Image& img) { save_png(dir.path() / name, img); }
    TextureResolver resolver() const {
        return [this](const std::string& name) -> std::optional<std::filesystem::path> {
            const auto p = dir.path() / name;
            if (std::filesystem::exists(p)) return p;
            return std::nullopt;
        };
    }
    TempDir dir;
};

// A square covering the whole clip space at depth z (identity view and
// projection), facing +z.
inline Mesh screen_square(MeshMaterial m, float z = 0.0f, float x0 = -1.0f, float width = 2.0f) {
    return square_mesh(std::move(m), {x0, -1, z}, {width, 0, 0}, {0, 2, 0});
}

inline DrawOpts unlit() {
    DrawOpts o;
    o.unlit = true;
    return o;
}

}  // namespace kvr::test
