// Pictures of each shipped map from the follow camera, the cockpit and the
// top-down view, drawn with the view-volume test off and on: the same bytes
// on OpenGL, and on Vulkan with ray-traced shadows on where the device has
// them (a caster outside the view still shadows what is in it; lavapipe
// draws the same frame to the same bytes). With KVR_PICTURE_DIR set the
// pictures are also written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "render/gl.h"
#include "render/vk.h"
#include "tests/render/vk_window.h"
#include "tests/scene/culling_views.h"
#include "tests/scene/draw_picture.h"

namespace kvr {
namespace {

using test::kPictureHeight;
using test::kPictureWidth;

// How many pixels of two pictures of one size differ in any channel.
int differing_pixels(const Image& a, const Image& b) {
    int n = 0;
    for (std::size_t i = 0; i + 3 < a.rgba.size() && i + 3 < b.rgba.size(); i += 4)
        n += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
    return n;
}

// The picture shows the town, not only sky: some pixel differs from the
// top-left one by a clear amount.
bool shows_something(const Image& img) {
    const glm::vec3 corner = test::rgb_at(img, 0, 0);
    for (int y = 0; y < img.height; y += 4)
        for (int x = 0; x < img.width; x += 4)
            if (glm::length(test::rgb_at(img, x, y) - corner) > 60.0f) return true;
    return false;
}

void keep(const Image& img, const std::string& name) {
    if (const char* dir = std::getenv("KVR_PICTURE_DIR"); dir && *dir) save_png(std::filesystem::path(dir) / name, img);
}

class CullPictures : public testing::TestWithParam<int> {
protected:
    std::string name(const test::CullingView& v, const char* backend, bool cull) const {
        return "cull_map" + std::to_string(GetParam()) + "_" + v.name + "_" + backend + (cull ? "_on.png" : "_off.png");
    }
};

TEST_P(CullPictures, OpenGlPicturesAreTheSameBytes) {
    ASSERT_TRUE(test::picture_window().ok()) << test::picture_window().error();
    test::picture_window().make_current();
    auto renderer = make_gl_renderer();
    ASSERT_NE(renderer, nullptr);
    {
        test::World world(*renderer, GetParam());
        world.run(1.0);
        for (const test::CullingView& view : test::kCullingViews) {
            SCOPED_TRACE(view.name);
            test::aim(world, view);
            world.scene->cull = false;
            const Image every = test::draw_picture(*renderer, *world.scene, *world.sim, name(view, "gl", false));
            world.scene->cull = true;
            const Image culled = test::draw_picture(*renderer, *world.scene, *world.sim, name(view, "gl", true));
            EXPECT_TRUE(shows_something(every));
            ASSERT_EQ(culled.rgba.size(), every.rgba.size());
            EXPECT_TRUE(culled.rgba == every.rgba) << differing_pixels(culled, every) << " pixels differ";
        }
    }
    renderer->shutdown();
}

TEST_P(CullPictures, VulkanPicturesAgreeWithRayTracedShadows) {
    test::VkWindow window(kPictureWidth, kPictureHeight);
    ASSERT_NE(window.window(), nullptr) << window.error();
    std::string error;
    auto renderer = make_vk_renderer(window.window(), false, &error);
    ASSERT_NE(renderer, nullptr) << error;
    renderer->set_ray_tracing(true);
    {
        test::World world(*renderer, GetParam());
        world.run(1.0);
        const auto shot = [&](const test::CullingView& view, bool cull) {
            world.scene->cull = cull;
            renderer->begin_window(kPictureWidth, kPictureHeight);
            renderer->viewport = {0, 0, kPictureWidth, kPictureHeight};
            world.scene->draw(*world.sim, kPictureWidth, kPictureHeight, std::nullopt, false);
            Image img = renderer->read_pixels(kPictureWidth, kPictureHeight);
            renderer->end_window();
            keep(img, name(view, "vk", cull));
            return img;
        };
        for (const test::CullingView& view : test::kCullingViews) {
            SCOPED_TRACE(view.name);
            test::aim(world, view);
            const Image every = shot(view, false);
            const Image culled = shot(view, true);
            EXPECT_TRUE(shows_something(every));
            ASSERT_EQ(culled.rgba.size(), every.rgba.size());
            EXPECT_TRUE(culled.rgba == every.rgba)
                << differing_pixels(culled, every) << " pixels differ, by "
                << test::mean_difference(culled, every, {0, 0, kPictureWidth, kPictureHeight}) << " on average";
        }
    }
    renderer->shutdown();
}

INSTANTIATE_TEST_SUITE_P(EveryShippedMap, CullPictures, testing::Values(1, 2, 3, 4),
                         [](const auto& info) { return "map" + std::to_string(info.param); });

}  // namespace
}  // namespace kvr
