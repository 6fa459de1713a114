// A renderer that draws nothing, for the application's tests without a
// window: its window picture has the pixel (x, y from the top) =
// (x, y, 9, 255), it can claim every optional feature, and it keeps a record
// of the textures it made, updated and released and of the quads drawn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <vector>

#include "render/renderer.h"
#include "tests/support/coordinate_picture.h"

namespace kvr {

class FakeRenderer : public Renderer {
public:
    struct Quad {
        glm::vec4 rect;
        std::uint32_t texture;  // handle; 0 for white
    };

    bool features = true;
    bool rt = false;
    int fsr = -1;
    bool framegen = false;
    int short_picture = 0;  // bytes cut off the read picture

    std::uint32_t next_handle = 1;
    std::set<std::uint32_t> live;       // handles made and not yet released
    std::vector<Image> made;            // the pictures textures were made from
    std::vector<Image> updates;         // the pictures of every update_texture
    std::vector<Quad> quads;

    const char* name() const override { return "Fake"; }
    std::string device() const override { return "none"; }
    void shutdown() override {}
    void update_texture(const Texture&, const Image& picture) override { updates.push_back(picture); }
    void destroy_texture(Texture& t) override {
        live.erase(t.handle);
        t = {};
    }
    void destroy(GpuMesh& m) override { m = {}; }
    void begin_window(int, int) override {}
    void end_window() override {}
    void begin_frame(int, int, const glm::vec3&) override {}
    void draw_sky(const std::array<const Texture*, 6>&) override {}
    void draw(const GpuMesh&, const glm::mat4&, const DrawOpts&) override {}
    void begin_2d(int, int) override {}
    void quad(float x, float y, float w, float h, const Texture* t, const glm::vec4&, const glm::vec4&) override {
        quads.push_back({{x, y, w, h}, t ? t->handle : 0});
    }
    Image read_pixels(int w, int h) override {
        Image image = test::coordinate_picture(w, h, 9);
        image.rgba.resize(image.rgba.size() - std::size_t(short_picture));
        return image;
    }
    bool ray_tracing_supported() const override { return features; }
    void set_ray_tracing(bool on) override { rt = on; }
    bool ray_tracing() const override { return rt; }
    bool upscaler_supported() const override { return features; }
    void set_upscaler(std::int32_t mode) override { fsr = mode; }
    std::int32_t upscaler() const override { return fsr; }
    bool frame_generation_supported() const override { return features; }
    void set_frame_generation(bool on) override { framegen = on; }
    bool frame_generation() const override { return framegen; }
    Texture backend_texture(const Image& picture, bool) override {
        made.push_back(picture);
        live.insert(next_handle);
        return {next_handle++, picture.width, picture.height, false};
    }
    std::uint32_t backend_vertices(const std::vector<float>&, const GpuMesh&) override { return 1; }
    LiveObjects live_objects() const override { return {static_cast<std::int64_t>(live.size()), 0, 0}; }
};

}  // namespace kvr
