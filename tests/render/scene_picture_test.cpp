// A lit, textured, fogged scene with sea and sky, made of the synthetic game
// folder's models and pictures, drawn at 320x240 and written as
// render_scene.png into the test's working folder.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "gamedata/tds.h"
#include "render/gl.h"
#include "tests/render/gl_window.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The game's models are Z up in centimetres; the world is Y up in metres.
glm::mat4 placed(glm::vec3 at, glm::vec3 size_m) {
    const glm::mat4 to_world = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    return glm::translate(glm::mat4(1.0f), at) * to_world * glm::scale(glm::mat4(1.0f), size_m * 0.01f);
}

TEST(ScenePicture, LitTexturedFoggedSeaAndSky) {
    static test::GlWindow* window = new test::GlWindow(kWidth, kHeight);  // kept to the end of the process
    ASSERT_TRUE(window->ok()) << window->error();
    window->make_current();
    auto r = make_gl_renderer();
    ASSERT_NE(r, nullptr);
    r->viewport = {0, 0, kWidth, kHeight};

    const GameFs fs(test::synthetic_game_dir());
    const std::string town = "Bolumler\\Sehir2\\";
    const TextureResolver resolver = [&](const std::string& name) { return fs.find(town + name); };
    auto model = [&](const char* name, glm::vec3 at, glm::vec3 size_m) {
        const Mesh mesh = load_3ds(read_file(fs.need(town + name)));
        return r->upload(mesh, placed(at, size_m), resolver);
    };
    // Unit models are 1 m across (in cm); sizes below are scale factors.
    std::vector<GpuMesh> meshes = {
        model("deniz.3ds", {0, -0.3f, -150}, {600, 300, 1}),
        model("zemin.3ds", {-20, 0, 0}, {40, 60, 1}),
        model("yol.3ds", {6, 0.02f, 0}, {8, 60, 1}),
        model("bina1.3ds", {-12, 0, -8}, {9, 9, 12}),
        model("bina2.3ds", {-12, 0, 6}, {9, 9, 9}),
        model("hastane.3ds", {-24, 0, -2}, {10, 10, 14}),
        model("agac.3ds", {0, 0, 10}, {5, 5, 6}),
        model("agac.3ds", {-3, 0, -4}, {6, 6, 7}),
    };
    ASSERT_TRUE(meshes[0].draws.at(0).water);
    std::array<const Texture*, 6> sky{};
    const char* faces[] = {"dogu", "bati", "ust", "alt", "guney", "kuzey"};
    for (std::size_t k = 0; k < 6; ++k) sky[k] = r->texture(fs.need(std::string("Bolumler\\Diger\\GokYuzu\\") + faces[k] + ".jpg"));

    r->proj = glm::perspective(glm::radians(60.0f), float(kWidth) / kHeight, 0.1f, 2000.0f);
    r->view = glm::lookAt(glm::vec3(14, 7, 28), glm::vec3(-4, 3, -20), glm::vec3(0, 1, 0));
    r->light_dir = {0.5f, -0.6f, -0.6f};
    r->fog = true;
    r->fog_near = 40;
    r->fog_far = 400;
    r->fog_color = {0.7f, 0.78f, 0.86f};
    r->time = 12.0f;
    r->enhanced = true;

    r->begin_window(kWidth, kHeight);
    r->begin_frame(kWidth, kHeight, {0, 0, 0});
    r->draw_sky(sky);
    for (const auto& m : meshes) r->draw(m, glm::mat4(1.0f), DrawOpts{});
    const Image shot = r->read_pixels(kWidth, kHeight);
    save_png("render_scene.png", shot);

    // Sky above, the sea's blue-green in the middle distance on the right,
    // grass or houses at the bottom left; nothing left black.
    const auto at = [&](int x, int y) { return test::pixel(shot, x, y); };
    EXPECT_GT(at(160, 5)[2], at(160, 5)[0]);
    EXPECT_GT(at(300, 130)[2], at(300, 130)[0]);
    int black = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) black += at(x, y)[0] + at(x, y)[1] + at(x, y)[2] < 15;
    EXPECT_EQ(black, 0);

    for (auto& m : meshes) r->destroy(m);
    r->shutdown();
}

}  // namespace
}  // namespace kvr
