// A renderer without a graphics API for tests: it hands out texture handles
// and mesh ids from counters and records the calls made to it, so the rules
// of the shared renderer code and of its users can be checked without a
// context. It can be told to fail texture creation.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/renderer.h"

namespace kvr::test {

class RecordingRenderer : public Renderer {
public:
    struct Quad {
        float x, y, w, h;
        const Texture* texture;
        Texture texture_value;  // a copy, valid after the texture is gone
        glm::vec4 color;
        glm::vec4 uv;
    };
    struct MadeTexture {
        Image picture;
        bool repeat;
        std::uint32_t handle;
    };
    struct Vertices {
        std::vector<float> vertices;
        GpuMesh mesh;
        std::uint32_t id;
    };
    enum class TextureFailure { None, Throw, NoHandle };

    // The white texture takes handle 1 and is not listed in `made`.
    RecordingRenderer() { white = Texture{next_handle++, 1, 1, false}; }

    const char* name() const override { return "Recording"; }
    std::string device() const override { return "none"; }
    void shutdown() override { ++shutdowns; }
    void update_texture(const Texture& texture, const Image&) override {
        updated.push_back(texture.handle);
    }
    void destroy_texture(Texture& texture) override {
        if (texture.handle != 0) destroyed.push_back(texture.handle);
        texture = Texture{};
    }
    void destroy(GpuMesh& mesh) override {
        if (mesh.id != 0) destroyed_meshes.push_back(mesh.id);
        mesh = GpuMesh{};
    }
    void begin_window(int, int) override {}
    void end_window() override {}
    void begin_frame(int, int, const glm::vec3&) override {}
    void draw_sky(const std::array<const Texture*, 6>& faces) override { skies.push_back(faces); }
    void draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) override {
        draws.push_back({mesh, model, opts});
    }
    void begin_2d(int, int) override {}
    void quad(float x, float y, float w, float h, const Texture* texture, const glm::vec4& color,
              const glm::vec4& uv) override {
        quads.push_back({x, y, w, h, texture, texture != nullptr ? *texture : Texture{}, color, uv});
    }
    Image read_pixels(int width, int height) override {
        Image picture{width, height, {}};
        picture.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 255);
        return picture;
    }
    Texture backend_texture(const Image& picture, bool repeat) override {
        if (texture_failure == TextureFailure::Throw) throw std::runtime_error("texture refused");
        if (texture_failure == TextureFailure::NoHandle) return Texture{};
        const std::uint32_t handle = next_handle++;
        made.push_back({picture, repeat, handle});
        Texture texture{handle, picture.width, picture.height, false};
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4) {
            if (picture.rgba[i] != 255) texture.translucent = true;
        }
        return texture;
    }
    std::uint32_t backend_vertices(const std::vector<float>& vertices, const GpuMesh& mesh) override {
        const std::uint32_t id = next_mesh++;
        uploads.push_back({vertices, mesh, id});
        return id;
    }

    struct Draw {
        GpuMesh mesh;
        glm::mat4 model;
        DrawOpts opts;
    };

    TextureFailure texture_failure = TextureFailure::None;
    std::uint32_t next_handle = 1;
    std::uint32_t next_mesh = 1;
    std::vector<MadeTexture> made;  // by backend_texture, in call order
    std::vector<std::uint32_t> destroyed;
    std::vector<std::uint32_t> updated;
    std::vector<Vertices> uploads;
    std::vector<std::uint32_t> destroyed_meshes;
    std::vector<Draw> draws;
    std::vector<std::array<const Texture*, 6>> skies;
    std::vector<Quad> quads;
    int shutdowns = 0;
};

}  // namespace kvr::test
