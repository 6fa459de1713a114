// The Vulkan back end under the Khronos validation layer with its
// synchronisation checks: a run of frames that creates and releases meshes
// and textures between and inside frames, resizes the window once, reads a
// frame back and draws a second frame without ending the first must not
// produce a single validation message. (This layer's synchronisation checks
// cover copies, blits and barriers; attachment accesses of dynamic
// rendering are checked by later versions.)
#include <gtest/gtest.h>

#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "render/vk.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_messages.h"
#include "tests/render/vk_window.h"

namespace kvr {
namespace {

using test::joined;
using test::layer_installed;
using test::Messages;

TEST(VkValidation, HundredFramesWithChurnAndAResizeAreClean) {
    // A machine without the layer must not pass this test unseen.
    ASSERT_TRUE(layer_installed("VK_LAYER_KHRONOS_validation"))
        << "VK_LAYER_KHRONOS_validation is not installed (package vulkan-validationlayers)";
    test::VkWindow w(160, 120);
    ASSERT_NE(w.window(), nullptr) << w.error();
    Messages messages;
    {
        std::string error;
        auto r = make_vk_renderer(w.window(), false, &error);
        ASSERT_NE(r, nullptr) << error;
        r->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 100.0f);
        r->view = glm::lookAt(glm::vec3(0.5f, 0.5f, 3.0f), glm::vec3(0.5f, 0.5f, 0.0f), glm::vec3(0, 1, 0));
        const Texture* picture = r->texture_image("checker", test::picture_of(2, 2, {{255, 0, 0, 255},
                                                                                     {0, 255, 0, 255},
                                                                                     {0, 0, 255, 255},
                                                                                     {255, 255, 255, 128}}));
        // A movie's picture, replaced every frame while earlier frames may
        // still sample it.
        Texture film = r->backend_texture(test::solid_picture(8, 4, {0, 0, 0, 255}), false);
        std::vector<GpuMesh> live;
        int width = 160, height = 120;
        for (int frame = 0; frame < 100; ++frame) {
            if (frame == 50) {
                width = 200;
                height = 150;
                SDL_SetWindowSize(w.window(), width, height);
                SDL_SyncWindow(w.window());
            }
            // Meshes made and released between frames.
            live.push_back(r->upload(test::one_material_mesh(test::material("")), glm::mat4(1.0f), {}));
            if (live.size() > 3) {
                r->destroy(live.front());
                live.erase(live.begin());
            }
            Texture movie = r->backend_texture(test::solid_picture(4, 2, {10, 20, 30, 255}), false);
            r->viewport = {0, 0, width, height};
            r->begin_window(width, height);
            r->begin_frame(width, height, {0.2f, 0.3f, 0.4f});
            r->draw_sky({});
            for (const auto& m : live) r->draw(m, glm::mat4(1.0f), DrawOpts{});
            DrawOpts blended;
            blended.alpha = 0.5f;
            blended.key = 7;
            r->draw(live.back(), glm::translate(glm::mat4(1.0f), glm::vec3(0.1f * frame / 100.0f, 0, 0)), blended);
            r->begin_2d(width, height);
            r->quad(10, 10, 40, 20, picture, {1, 1, 1, 1}, {0, 0, 1, 1});
            r->quad(60, 10, 40, 20, &movie, {1, 1, 1, 0.5f}, {0, 0, 1, 1});
            r->update_texture(film, test::solid_picture(8, 4, {static_cast<std::uint8_t>(frame), 0, 0, 255}));
            r->quad(110, 10, 40, 20, &film, {1, 1, 1, 1}, {0, 0, 1, 1});
            // A texture released while the frame that draws it is queued.
            r->destroy_texture(movie);
            if (frame % 10 == 0) {
                const Image shot = r->read_pixels(width, height);
                EXPECT_EQ(shot.width, width);
            }
            if (frame % 25 == 0) {
                // A scripted shot draws a second frame before the first ends.
                GpuMesh extra = r->upload(test::one_material_mesh(test::material("")), glm::mat4(1.0f), {});
                r->begin_window(width, height);
                r->begin_frame(width, height, {0, 0, 0});
                r->draw(extra, glm::mat4(1.0f), DrawOpts{});
                r->read_pixels(width, height);
                r->destroy(extra);
            }
            r->end_window();
        }
        for (auto& m : live) r->destroy(m);
        r->destroy_texture(film);
        r->shutdown();
    }
    EXPECT_TRUE(messages.list.empty()) << messages.list.size() << " messages, the first:\n" << joined(messages.list);
}

}  // namespace
}  // namespace kvr
