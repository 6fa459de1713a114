// A renderer without a graphics API for the tests of the shared code: it
// records the textures it makes, the vertex arrays it registers and the
// ranges it is asked to draw.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/draw_rules.h"
#include "render/renderer.h"

namespace kvr::test {

class RecordingRenderer : public Renderer {
public:
    RecordingRenderer() { white = Texture{1, 1, 1, false}; }

    struct Made {
        Image picture;
        bool repeat = false;
    };

    const char* name() const override { return "recording"; }
    std::string device() const override { return "none"; }
    void shutdown() override {}
    void update_texture(const Texture&, const Image&) override {}
    void destroy_texture(Texture& t) override { t = Texture{}; }
    void destroy(GpuMesh& mesh) override { mesh = GpuMesh{}; }
    void begin_window(int, int) override {}
    void end_window() override {}
    void begin_frame(int, int, const glm::vec3&) override {}
    void draw_sky(const std::array<const Texture*, 6>&) override {}
    void draw(const GpuMesh& mesh, const glm::mat4&, const DrawOpts& opts) override {
        for (const auto& d : mesh.draws) ranges.push_back(resolve_draw(*this, mesh, d, opts));
    }
    void begin_2d(int, int) override {}
    void quad(float, float, float, float, const Texture*, const glm::vec4&, const glm::vec4&) override {}
    Image read_pixels(int, int) override { return {}; }

    // Like a real back end, refuses a picture whose pixel bytes do not match
    // its size.
    Texture backend_texture(const Image& picture, bool repeat) override {
        if (picture.width <= 0 || picture.height <= 0 ||
            picture.rgba.size() != static_cast<std::size_t>(picture.width * picture.height * 4)) {
            throw std::runtime_error("texture: bad picture");
        }
        made.push_back({picture, repeat});
        Texture t{next_handle++, picture.width, picture.height, false};
        for (std::size_t i = 3; i < picture.rgba.size(); i += 4) t.translucent |= picture.rgba[i] != 255;
        return t;
    }
    std::uint32_t backend_vertices(const std::vector<float>& vertices, const GpuMesh& mesh) override {
        arrays.push_back(vertices);
        uploaded.push_back(mesh);
        return static_cast<std::uint32_t>(arrays.size()) + 100;
    }
    // It holds no back-end objects.
    LiveObjects live_objects() const override { return {}; }

    std::vector<Made> made;
    std::vector<std::vector<float>> arrays;
    std::vector<GpuMesh> uploaded;  // the meshes as backend_vertices saw them
    std::vector<DrawRange> ranges;
    std::uint32_t next_handle = 10;
};

}  // namespace kvr::test
