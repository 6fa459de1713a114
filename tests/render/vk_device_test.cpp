// The Vulkan back end's start-up, textures, meshes and their deferred
// release, drawn on a small headless window.
#include <gtest/gtest.h>

#include "render/vk.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_window.h"

namespace kvr {
namespace {

TEST(VkDevice, ComesUpOnTheHeadlessWindow) {
    test::VkWindow w(160, 120);
    ASSERT_NE(w.window(), nullptr) << w.error();
    std::string error;
    auto r = make_vk_renderer(w.window(), false, &error);
    ASSERT_NE(r, nullptr) << error;
    EXPECT_STREQ(r->name(), "Vulkan 1.3");
    EXPECT_NE(r->device().find("llvmpipe"), std::string::npos) << r->device();
    r->viewport = {0, 0, 160, 120};
    r->begin_window(160, 120);
    r->begin_frame(160, 120, {0, 0, 1});
    const Image shot = r->read_pixels(160, 120);
    ASSERT_EQ(shot.width, 160);
    EXPECT_TRUE(test::pixel_near(shot, 80, 60, {0, 0, 255}));
    r->end_window();
    r->shutdown();
}

}  // namespace
}  // namespace kvr
