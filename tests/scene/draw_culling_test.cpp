// The draw list of each shipped map with the view-volume test on and off:
// the calls left out are exactly those missing from the culled frame, every
// vertex of each lies outside the view, and from the follow camera a good
// share of the map is left out.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tests/scene/culling_views.h"
#include "tests/scene/draw_recorder.h"

namespace kvr {
namespace {

using test::DrawRecorder;
using Call = DrawRecorder::Call;

bool same_call(const Call& a, const Call& b) {
    return a.id == b.id && a.texture == b.texture && a.model == b.model && a.opts.key == b.opts.key &&
           a.opts.frame == b.opts.frame && a.opts.color == b.opts.color && a.opts.tint == b.opts.tint &&
           a.opts.unlit == b.opts.unlit && a.opts.force_tint == b.opts.force_tint && a.opts.uv == b.opts.uv &&
           a.opts.casts_shadow == b.opts.casts_shadow;
}

// Whether every vertex of every animation frame of the call's mesh, placed
// by its model matrix, lies beyond one and the same side of the clip
// volume: then no triangle of it can reach the picture.
bool wholly_outside(const DrawRecorder& r, const Call& c) {
    const std::vector<float>& vertices = r.arrays.at(c.id - 101);
    const glm::mat4 to_clip = r.proj * r.view * c.model;
    const std::array<glm::vec4, 6> sides{glm::vec4(1, 0, 0, 1),  glm::vec4(-1, 0, 0, 1), glm::vec4(0, 1, 0, 1),
                                         glm::vec4(0, -1, 0, 1), glm::vec4(0, 0, 1, 1),  glm::vec4(0, 0, -1, 1)};
    for (const glm::vec4& side : sides) {
        bool all = true;
        for (std::size_t v = 0; all && v + 2 < vertices.size(); v += kVertexFloats) {
            const glm::vec4 clip = to_clip * glm::vec4(vertices[v], vertices[v + 1], vertices[v + 2], 1.0f);
            all = glm::dot(side, clip) < 0.0f;
        }
        if (all) return true;
    }
    return false;
}

class DrawCulling : public testing::TestWithParam<int> {};

TEST_P(DrawCulling, LeavesOutOnlyWhatLiesOutsideTheView) {
    DrawRecorder r;
    test::World world(r, GetParam());
    world.run(1.0);
    Scene& scene = *world.scene;
    for (const test::CullingView& view : test::kCullingViews) {
        SCOPED_TRACE(view.name);
        test::aim(world, view);
        scene.cull = false;
        scene.draw(*world.sim, 800, 600, std::nullopt, false);
        const std::vector<Call> every = r.calls;
        EXPECT_TRUE(r.outside.empty());
        scene.cull = true;
        scene.draw(*world.sim, 800, 600, std::nullopt, false);
        ASSERT_FALSE(r.calls.empty());
        ASSERT_EQ(r.calls.size() + r.outside.size(), every.size());

        // The frame without culling is the culled frame's calls and the
        // calls left out, each list in its order.
        std::size_t drawn = 0, left = 0;
        for (const Call& c : every) {
            if (drawn < r.calls.size() && same_call(c, r.calls[drawn])) {
                ++drawn;
            } else {
                ASSERT_LT(left, r.outside.size());
                ASSERT_TRUE(same_call(c, r.outside[left])) << "call for mesh " << c.id << " lost";
                ++left;
            }
        }
        for (const Call& c : r.outside)
            EXPECT_TRUE(wholly_outside(r, c)) << "mesh " << c.id << " key " << c.opts.key << " left out in view";
        std::printf("map %d %-8s %zu of %zu calls left out\n", GetParam(), view.name, r.outside.size(), every.size());
        RecordProperty(std::string("outside_") + view.name, std::to_string(r.outside.size()) + "/" +
                                                                std::to_string(every.size()));
        // Behind the car and beside the road lies much of the town.
        if (view.mode == 1) {
            EXPECT_GT(r.outside.size() * 4, every.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShippedMap, DrawCulling, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "map" + std::to_string(info.param); });

}  // namespace
}  // namespace kvr
