// The Vulkan back end on a small headless window: start-up, texture slots
// and their deferred release, pictures refused, frames read back, clipped
// passes and resizing.
#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "render/vk.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_fixture.h"

namespace kvr {
namespace {

class VkTest : public test::VkTest {
protected:
    // A whole window frame of one quad over the window, read back.
    Image quad_frame(const Texture* t, const glm::vec4& uv = {0, 0, 1, 1}) {
        renderer->begin_window(kWidth, kHeight);
        renderer->begin_2d(kWidth, kHeight);
        renderer->quad(0, 0, kWidth, kHeight, t, {1, 1, 1, 1}, uv);
        Image shot = renderer->read_pixels(kWidth, kHeight);
        renderer->end_window();
        return shot;
    }
};

TEST_F(VkTest, ComesUpOnLavapipeWithRayQueriesAndTheUpscalerOffered) {
    EXPECT_STREQ(renderer->name(), "Vulkan 1.3");
    EXPECT_NE(renderer->device().find("llvmpipe"), std::string::npos) << renderer->device();
    EXPECT_EQ(renderer->white.handle, 0u);
    EXPECT_TRUE(renderer->upscaler_supported());
    EXPECT_TRUE(renderer->frame_generation_supported());
    // The upscaler starts off; modes outside 0 to 4 are brought into range.
    EXPECT_EQ(renderer->upscaler(), -1);
    for (const auto& [asked, got] : {std::pair{2, 2}, {9, 4}, {-5, -1}, {0, 0}, {-1, -1}}) {
        renderer->set_upscaler(asked);
        EXPECT_EQ(renderer->upscaler(), got) << asked;
    }
    // Lavapipe is a software device; the back end itself still starts with
    // ray tracing on (the program decides the default for such devices).
    EXPECT_TRUE(is_software_vulkan(*renderer));
    // Lavapipe offers ray queries: ray tracing starts on and follows its switch.
    EXPECT_TRUE(renderer->ray_tracing_supported());
    EXPECT_TRUE(renderer->ray_tracing());
    renderer->set_ray_tracing(false);
    EXPECT_FALSE(renderer->ray_tracing());
    renderer->set_upscaler(3);
    renderer->set_frame_generation(true);
    renderer->set_ray_tracing(true);
    EXPECT_EQ(renderer->upscaler(), 3);
    EXPECT_TRUE(renderer->frame_generation());
    EXPECT_TRUE(renderer->ray_tracing());
    // Shutting down twice does nothing the second time.
    renderer->shutdown();
    renderer->shutdown();
}

TEST_F(VkTest, ReleasedSlotsComeBackTwoFramesLaterLastFreedFirst) {
    const Image red = test::solid_picture(2, 2, {255, 0, 0, 255});
    Texture a = renderer->backend_texture(red, true);
    Texture b = renderer->backend_texture(red, false);
    EXPECT_EQ(a.handle, 1u);
    EXPECT_EQ(b.handle, 2u);

    renderer->begin_window(kWidth, kHeight);
    renderer->destroy_texture(a);
    renderer->destroy_texture(b);
    EXPECT_EQ(a.handle, 0u);
    EXPECT_EQ(b.width, 0);
    // The open frame may still draw them: their slots are not reused yet.
    Texture c = renderer->backend_texture(red, true);
    EXPECT_EQ(c.handle, 3u);
    renderer->end_window();
    renderer->begin_window(kWidth, kHeight);
    renderer->end_window();
    renderer->begin_window(kWidth, kHeight);
    Texture d = renderer->backend_texture(red, true);
    Texture e = renderer->backend_texture(red, true);
    EXPECT_EQ(d.handle, 2u);
    EXPECT_EQ(e.handle, 1u);
    renderer->end_window();

    // The white texture is never released: quads without a picture stay white.
    Texture white = renderer->white;
    renderer->destroy_texture(white);
    EXPECT_EQ(white.handle, 0u);
    const Image shot = quad_frame(nullptr);
    EXPECT_TRUE(test::pixel_near(shot, 80, 60, {255, 255, 255}));
    for (Texture* t : {&c, &d, &e}) renderer->destroy_texture(*t);
}

TEST_F(VkTest, PicturesWithoutPixelsAreRefusedAsMissing) {
    const struct {
        const char* what;
        Image picture;
    } cases[] = {
        {"0x0", test::solid_picture(0, 0, {1, 2, 3, 255})},
        {"0 wide", [] { Image i; i.height = 4; return i; }()},
        {"0 high", [] { Image i; i.width = 4; return i; }()},
        {"bytes short", [] { Image i = test::solid_picture(2, 2, {1, 2, 3, 255}); i.rgba.resize(12); return i; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW(renderer->backend_texture(c.picture, true), std::runtime_error);
        // The texture cache stands the white texture in for it.
        EXPECT_EQ(renderer->texture_image(c.what, c.picture)->handle, renderer->white.handle);
    }
}

TEST_F(VkTest, AllSlotsInUseIsAnError) {
    const Image pixel = test::solid_picture(1, 1, {9, 9, 9, 255});
    std::vector<Texture> made;
    for (int i = 1; i < 4096; ++i) made.push_back(renderer->backend_texture(pixel, false));
    EXPECT_EQ(made.back().handle, 4095u);
    try {
        renderer->backend_texture(pixel, false);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "texture slots exhausted");
    }
    for (Texture& t : made) renderer->destroy_texture(t);
}

TEST_F(VkTest, QuadsShowPicturesUprightAndUpdatesKeepTheSize) {
    // Top row red, bottom row blue.
    const Image picture = test::picture_of(1, 2, {{255, 0, 0, 255}, {0, 0, 255, 255}});
    Texture t = renderer->backend_texture(picture, false);
    Image shot = quad_frame(&t);
    EXPECT_TRUE(test::pixel_near(shot, 80, 5, {255, 0, 0}));
    EXPECT_TRUE(test::pixel_near(shot, 80, 114, {0, 0, 255}));
    // uv (0, 1, 1, 0) turns it upside down.
    shot = quad_frame(&t, {0, 1, 1, 0});
    EXPECT_TRUE(test::pixel_near(shot, 80, 5, {0, 0, 255}));

    // A picture of another size changes nothing; one of the same size does.
    renderer->update_texture(t, test::solid_picture(2, 2, {0, 255, 0, 255}));
    shot = quad_frame(&t);
    EXPECT_TRUE(test::pixel_near(shot, 80, 5, {255, 0, 0}));
    renderer->update_texture(t, test::solid_picture(1, 2, {0, 255, 0, 255}));
    shot = quad_frame(&t);
    EXPECT_TRUE(test::pixel_near(shot, 80, 5, {0, 255, 0}));
    EXPECT_TRUE(test::pixel_near(shot, 80, 114, {0, 255, 0}));
    renderer->destroy_texture(t);
}

TEST_F(VkTest, FramesReadBackOnlyWhileOpen) {
    EXPECT_EQ(renderer->read_pixels(kWidth, kHeight).width, 0);
    renderer->begin_window(kWidth, kHeight);
    // The frame's own size, whatever is asked for, opaque black outside the view.
    renderer->viewport = {20, 10, 40, 30};
    renderer->begin_frame(40, 30, {0, 1, 0});
    const Image shot = renderer->read_pixels(7, 7);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    // The view's origin is its bottom-left corner: rows 80 to 109 from the top.
    EXPECT_TRUE(test::pixel_near(shot, 30, 95, {0, 255, 0}));
    EXPECT_TRUE(test::pixel_near(shot, 30, 79, {0, 0, 0}));
    EXPECT_TRUE(test::pixel_near(shot, 30, 110, {0, 0, 0}));
    EXPECT_EQ(test::pixel(shot, 100, 60)[3], 255);
    renderer->end_window();
    renderer->end_window();  // a second end does nothing
    EXPECT_EQ(renderer->read_pixels(kWidth, kHeight).width, 0);
}

TEST_F(VkTest, PassesAreClippedToTheWindow) {
    const struct {
        const char* what;
        glm::ivec4 view;
        int green_x;  // a column the clear reaches, or -1
    } cases[] = {
        {"left part outside", {-20, 0, 60, kHeight}, 10},
        {"right part outside", {140, 0, 60, kHeight}, 150},
        {"wholly outside", {200, 0, 40, kHeight}, -1},
        {"below the window", {0, -200, kWidth, 100}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        renderer->begin_window(kWidth, kHeight);
        renderer->viewport = c.view;
        renderer->begin_frame(c.view.z, c.view.w, {0, 1, 0});
        renderer->begin_2d(c.view.z, c.view.w);
        renderer->quad(0, 0, static_cast<float>(c.view.z), static_cast<float>(c.view.w), nullptr, {0, 0, 1, 0.5f},
                       {0, 0, 1, 1});
        const Image shot = renderer->read_pixels(kWidth, kHeight);
        renderer->end_window();
        EXPECT_TRUE(test::pixel_near(shot, 80, 60, {0, 0, 0}));
        if (c.green_x >= 0) {
            EXPECT_TRUE(test::pixel_near(shot, c.green_x, 60, {0, 128, 128}, 4));
        }
    }
}

TEST_F(VkTest, MeshReleasedInsideItsFrameIsStillDrawnThere) {
    GpuMesh mesh = renderer->upload(test::square_mesh(test::material("", {1, 0, 0}), {-1, -1, 0}, {2, 0, 0}, {0, 2, 0}),
                                    glm::mat4(1.0f), {});
    ASSERT_NE(mesh.id, 0u);
    renderer->begin_window(kWidth, kHeight);
    renderer->begin_frame(kWidth, kHeight, {0, 0, 0});
    DrawOpts unlit;
    unlit.unlit = true;
    renderer->draw(mesh, glm::mat4(1.0f), unlit);
    const GpuMesh copy = mesh;
    renderer->destroy(mesh);
    EXPECT_EQ(mesh.id, 0u);
    // A mesh no longer registered queues nothing.
    renderer->draw(copy, glm::translate(glm::mat4(1.0f), {0.5f, 0, 0}), unlit);
    const Image shot = renderer->read_pixels(kWidth, kHeight);
    renderer->end_window();
    EXPECT_TRUE(test::pixel_near(shot, 80, 60, {255, 0, 0}));
}

TEST_F(VkTest, ResizedWindowGetsFramesOfItsNewSize) {
    for (const auto& [w, h] : {std::pair{200, 90}, std::pair{64, 48}}) {
        SDL_SetWindowSize(window->window(), w, h);
        SDL_SyncWindow(window->window());
        renderer->viewport = {0, 0, w, h};
        renderer->begin_window(w, h);
        renderer->begin_frame(w, h, {1, 0, 0});
        const Image shot = renderer->read_pixels(w, h);
        renderer->end_window();
        ASSERT_EQ(shot.width, w);
        ASSERT_EQ(shot.height, h);
        EXPECT_TRUE(test::pixel_near(shot, w - 1, h - 1, {255, 0, 0}));
    }
}

}  // namespace
}  // namespace kvr
