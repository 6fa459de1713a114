// A renderer for the drawing tests that keeps the frame's calls: the clear
// colour, whether and when the sky was drawn, and every draw call with its
// mesh, first texture, model matrix and options, in order, and apart from
// them the calls the scene left out as lying outside the view; and a matrix
// comparison for the calls' placements.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cmath>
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
        outside.clear();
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
    void draw_outside_view(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) override {
        outside.push_back({mesh.id, mesh.draws.empty() ? nullptr : mesh.draws.front().texture, model, opts, mesh.lo,
                           mesh.hi, mesh.frames});
    }

    std::vector<Call> calls;
    std::vector<Call> outside;  // left out by the scene's view-volume test
    glm::ivec2 frame_size{0, 0};
    glm::vec3 clear{0.0f};
    std::array<const Texture*, 6> sky{};
    int sky_after = -1;  // draw calls made before the sky; -1 = no sky
};

// Whether every element of two matrices is within `tolerance`.
inline testing::AssertionResult matrices_near(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-4f) {
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (std::fabs(a[c][r] - b[c][r]) > tolerance)
                return testing::AssertionFailure() << "element [" << c << "][" << r << "] " << a[c][r] << " vs " << b[c][r];
    return testing::AssertionSuccess();
}

}  // namespace kvr::test
