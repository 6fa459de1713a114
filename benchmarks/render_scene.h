// The generated scene of the renderer benchmarks, drawn through any back
// end at 800x600: a ground of a few thousand triangles, the sea, a row of
// textured boxes, the sky and a line of 2-D glyph quads (the 2-D cost of a
// line of text).
#pragma once

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "gamedata/image.h"
#include "render/renderer.h"

namespace kvr::bench {

// Builds meshes and noise textures in code, uploads them to a renderer once, and then replays one
// fixed sequence of draw calls for each frame. BenchWorld's constructor writes the generated
// pictures to a temporary folder, from which its resolver gives the renderer a path for each
// material's texture name. Camera and time are set there too, so repeated draws submit the same
// work. The renderer is borrowed and must outlive the BenchWorld, whose destructor still calls it.
// The caller ends the window frame after each draw.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

Image noise_picture(int size, std::array<int, 3> base, int spread, std::uint32_t seed) {
    Image img;
    img.width = img.height = size;
    img.rgba.resize(static_cast<std::size_t>(size * size) * 4);
    // One offset serves all three colour channels, so the noise varies brightness around the base.
    // With seed 1 and spread 25 the first step gives a top byte of 60, and 60 % 51 - 25 = -16
    // turns {80, 80, 84} into {64, 64, 68}. Unsigned wrap-around keeps the sequence repeatable,
    // and spread 0 gives a flat picture.
    for (std::size_t i = 0; i < img.rgba.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const int d = static_cast<int>(seed >> 24) % (2 * spread + 1) - spread;
        for (std::size_t c = 0; c < 3; ++c) img.rgba[i + c] = static_cast<std::uint8_t>(std::clamp(base[c] + d, 0, 255));
        img.rgba[i + 3] = 255;
    }
    return img;
}

MeshMaterial textured(const char* name) {
    MeshMaterial m;
    m.name = name;
    m.texture = name;
    m.diffuse = {1, 1, 1};
    return m;
}

// A grid of n x n squares on the ground (y = 0), texture repeated per square.
Mesh ground_grid(int n, float size) {
    Mesh mesh;
    mesh.materials.push_back(textured("asphalt.jpg"));
    MeshObject o;
    MeshGroup g;
    const float step = size / static_cast<float>(n);
    for (int z = 0; z <= n; ++z)
        for (int x = 0; x <= n; ++x) {
            o.positions.push_back({-size / 2 + static_cast<float>(x) * step, 0, -size / 2 + static_cast<float>(z) * step});
            o.normals.push_back({0, 1, 0});
            o.uvs.push_back({static_cast<float>(x), static_cast<float>(z)});
        }
    // Vertices are stored row by row with n + 1 in each row, so neighbouring squares share
    // corners: n = 40 needs 1681 vertices for its 1600 squares.
    const auto at = [n](int x, int z) { return static_cast<std::uint32_t>(z * (n + 1) + x); };
    for (int z = 0; z < n; ++z)
        for (int x = 0; x < n; ++x)
            for (const std::uint32_t v : {at(x, z), at(x + 1, z), at(x + 1, z + 1), at(x, z), at(x + 1, z + 1), at(x, z + 1)})
                g.indices.push_back(v);
    o.groups.push_back(g);
    mesh.objects.push_back(o);
    return mesh;
}

// A unit box from (0, 0, 0) to (1, 1, 1), six textured faces.
Mesh box(const char* texture) {
    Mesh mesh;
    mesh.materials.push_back(textured(texture));
    MeshObject o;
    MeshGroup g;
    const glm::vec3 n[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (const glm::vec3 normal : n) {
        // The helper axis must not be parallel to the normal, or the cross product below would be
        // zero and the face would collapse. For normal (1, 0, 0), u is y and v is z, so the
        // corners run from (1, 0, 0) to (1, 1, 1), counter-clockwise seen from outside.
        const glm::vec3 u = std::abs(normal.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(normal, u);
        const glm::vec3 c = glm::vec3(0.5f) + normal * 0.5f;
        // Each face has its own four vertices, because normals and texture coordinates differ
        // between faces that meet at a corner.
        const auto base = static_cast<std::uint32_t>(o.positions.size());
        for (const glm::vec2 k : {glm::vec2(-1, -1), glm::vec2(1, -1), glm::vec2(1, 1), glm::vec2(-1, 1)}) {
            o.positions.push_back(c + (u * k.x + v * k.y) * 0.5f);
            o.normals.push_back(normal);
            o.uvs.push_back((k + 1.0f) * 0.5f);
        }
        for (const std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) g.indices.push_back(base + i);
    }
    o.groups.push_back(g);
    mesh.objects.push_back(o);
    return mesh;
}

// The scene's pictures, meshes and camera on one renderer.
class BenchWorld {
public:
    explicit BenchWorld(Renderer& r) : renderer(&r) {
        renderer->viewport = {0, 0, kWidth, kHeight};
        // The process id and renderer name keep apart two back ends alive in one process, since
        // each destructor deletes its whole folder.
        folder = std::filesystem::temp_directory_path() / ("kvr-render-bench-" + std::to_string(::getpid()) + "-" +
                                                           renderer->name());
        std::filesystem::create_directories(folder);
        save_png(folder / "asphalt.jpg", noise_picture(128, {80, 80, 84}, 25, 1));
        save_png(folder / "tugla.jpg", noise_picture(128, {170, 90, 70}, 40, 2));
        save_png(folder / "deniz.jpg", noise_picture(128, {30, 80, 140}, 30, 3));
        const TextureResolver resolver = [this](const std::string& name) -> std::optional<std::filesystem::path> {
            return folder / name;
        };
        ground = renderer->upload(ground_grid(40, 80), glm::mat4(1.0f), resolver);  // 3200 triangles
        Mesh sea_mesh = ground_grid(4, 1);
        sea_mesh.materials[0] = textured("deniz.jpg");
        // Scaling applies before the translation, so the unit grid becomes 600 by 400 and spans z
        // from -500 to -100, half a unit below the ground.
        sea = renderer->upload(sea_mesh, glm::translate(glm::mat4(1.0f), {0, -0.5f, -300}) *
                                              glm::scale(glm::mat4(1.0f), {600, 1, 400}), resolver);
        cube = renderer->upload(box("tugla.jpg"), glm::mat4(1.0f), resolver);
        for (int k = 0; k < 6; ++k)
            sky[static_cast<std::size_t>(k)] =
                renderer->texture_image("sky" + std::to_string(k), noise_picture(256, {90 + 10 * k, 140, 220}, 6, 10u + static_cast<std::uint32_t>(k)));
        glyphs = renderer->texture_image("glyphs", noise_picture(256, {255, 255, 255}, 0, 4));
        renderer->proj = glm::perspective(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 2000.0f);
        renderer->view = glm::lookAt(glm::vec3(0, 4, 30), glm::vec3(0, 2, -10), glm::vec3(0, 1, 0));
        renderer->time = 10.0f;
    }
    ~BenchWorld() {
        renderer->destroy(ground);
        renderer->destroy(sea);
        renderer->destroy(cube);
        std::filesystem::remove_all(folder);
    }
    // A copy would destroy the same meshes and remove the same folder a second time.
    BenchWorld(const BenchWorld&) = delete;
    BenchWorld& operator=(const BenchWorld&) = delete;

    // Queues the frame: begin_window and everything up to, not including,
    // the end of the window frame.
    void draw(bool with_world) {
        renderer->begin_window(kWidth, kHeight);
        renderer->begin_frame(kWidth, kHeight, {0, 0, 0});
        renderer->draw_sky(sky);
        if (!with_world) return;
        renderer->draw(ground, glm::mat4(1.0f), DrawOpts{});
        renderer->draw(sea, glm::mat4(1.0f), DrawOpts{});
        for (int i = 0; i < 20; ++i) {
            const glm::mat4 m = glm::scale(glm::translate(glm::mat4(1.0f), {-12.0f + 3.0f * i / 2.0f, 0, -2.0f * i}),
                                           glm::vec3(2, 3, 2));
            renderer->draw(cube, m, DrawOpts{});
        }
        renderer->begin_2d(800, 600);
        // Quads 8 wide sit 9 apart and cycle through ten columns of the texture: i = 13 starts at
        // x = 137 and samples u from 0.3 to 0.4.
        for (int i = 0; i < 40; ++i)
            renderer->quad(20.0f + 9.0f * i, 560, 8, 14, glyphs, {1, 1, 1, 1}, {0.1f * (i % 10), 0, 0.1f * (i % 10) + 0.1f, 0.2f});
    }

    Renderer* renderer;
    std::filesystem::path folder;
    GpuMesh ground, sea, cube;
    std::array<const Texture*, 6> sky{};
    const Texture* glyphs = nullptr;
};

}  // namespace kvr::bench
