// A renderer for the drawing tests that keeps the frame's calls: the clear
// colour, whether and when the sky was drawn, and every draw call with its
// mesh, first texture, model matrix and options, in order.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tests/scene/scene_fixtures.h"

namespace kvr::test {

class DrawRecorder : public CountingRenderer {
public:
    struct Call {
        std::uint32_t id = 0;
        const Texture* texture = nullptr;  // of the first draw range
        glm::mat4 model{1.0f};
        DrawOpts opts;
        glm::vec3 lo{0.0f}, hi{0.0f};  // the mesh's bounds
        std::int32_t frames = 1;
    };

    void begin_frame(int width, int height, const glm::vec3& clear_color) override {
        calls.clear();
        frame_size = {width, height};
        clear = clear_color;
        sky_after = -1;
    }
    void draw_sky(const std::array<const Texture*, 6>& faces) override {
        sky = faces;
        sky_after = static_cast<int>(calls.size());
    }
    void draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) override {
        calls.push_back({mesh.id, mesh.draws.empty() ? nullptr : mesh.draws.front().texture, model, opts, mesh.lo,
                         mesh.hi, mesh.frames});
        CountingRenderer::draw(mesh, model, opts);
    }

    std::vector<Call> calls;
    glm::ivec2 frame_size{0, 0};
    glm::vec3 clear{0.0f};
    std::array<const Texture*, 6> sky{};
    int sky_after = -1;  // draw calls made before the sky; -1 = no sky
};

}  // namespace kvr::test
