// The same small scene drawn by the OpenGL and the Vulkan back ends on
// 160x120 headless windows and read back: sky with clouds, textured lit
// models, the sea, 2-D quads and text, inside a letterboxed viewport whose
// bars differ in height by one row. The pictures agree region by region
// within stated tolerances; both are written as PNG files for a look.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "gamedata/tds.h"
#include "render/gl.h"
#include "render/text.h"
#include "render/vk.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_window.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 120;
// The letterboxed view: 7 rows of bar below, 8 above.
constexpr glm::ivec4 kView{0, 7, kWidth, kHeight - 15};

// The game's models are Z up in centimetres; the world is Y up in metres.
glm::mat4 placed(glm::vec3 at, glm::vec3 size_m) {
    const glm::mat4 to_world = glm::rotate(glm::mat4(1.0f), glm::radians(-90.0f), glm::vec3(1, 0, 0));
    return glm::translate(glm::mat4(1.0f), at) * to_world * glm::scale(glm::mat4(1.0f), size_m * 0.01f);
}

// Draws the scene with `r` and reads it back before the frame ends.
Image draw_scene(Renderer& r) {
    const GameFs fs(test::synthetic_game_dir());
    const std::string town = "Bolumler\\Sehir2\\";
    const TextureResolver resolver = [&](const std::string& name) { return fs.find(town + name); };
    auto model = [&](const char* name, glm::vec3 at, glm::vec3 size_m) {
        return r.upload(load_3ds(read_file(fs.need(town + name))), placed(at, size_m), resolver);
    };
    std::vector<GpuMesh> meshes = {
        model("deniz.3ds", {0, -0.3f, -150}, {600, 300, 1}),
        model("zemin.3ds", {-20, 0, 0}, {40, 60, 1}),
        model("yol.3ds", {6, 0.02f, 0}, {8, 60, 1}),
        model("bina1.3ds", {-12, 0, -8}, {9, 9, 12}),
        model("hastane.3ds", {-24, 0, -2}, {10, 10, 14}),
    };
    std::array<const Texture*, 6> sky{};
    const char* faces[] = {"dogu", "bati", "ust", "alt", "guney", "kuzey"};
    for (std::size_t k = 0; k < 6; ++k) {
        sky[k] = r.texture(fs.need(std::string("Bolumler\\Diger\\GokYuzu\\") + faces[k] + ".jpg"));
    }
    const Texture* badge = r.texture_image("badge", test::picture_of(2, 2, {{255, 0, 0, 255},
                                                                          {0, 255, 0, 255},
                                                                          {0, 0, 255, 255},
                                                                          {255, 255, 0, 255}}));
    TextRenderer text;
    EXPECT_TRUE(text.init(r));

    r.viewport = kView;
    r.proj = glm::perspective(glm::radians(60.0f), float(kView.z) / float(kView.w), 0.1f, 2000.0f);
    r.view = glm::lookAt(glm::vec3(14, 7, 28), glm::vec3(-4, 3, -20), glm::vec3(0, 1, 0));
    r.light_dir = {0.5f, -0.6f, -0.6f};
    r.time = 12.0f;
    r.enhanced = true;

    r.begin_window(kWidth, kHeight);
    r.begin_frame(kView.z, kView.w, {0, 0, 0});
    r.draw_sky(sky);
    for (const auto& m : meshes) r.draw(m, glm::mat4(1.0f), DrawOpts{});
    r.begin_2d(kView.z, kView.w);
    r.quad(4, 4, 40, 30, badge, {1, 1, 1, 1}, {0, 0, 1, 1});
    r.quad(116, 4, 40, 30, nullptr, {1.0f, 0.5f, 0.0f, 0.5f}, {0, 0, 1, 1});
    text.draw("Velmora", 80, 70, TextRenderer::Font::Bold17, {1, 1, 1, 1}, TextRenderer::kAlignCentre);
    Image shot = r.read_pixels(kWidth, kHeight);
    r.end_window();

    text.shutdown();
    for (auto& m : meshes) r.destroy(m);
    return shot;
}

struct Region {
    const char* what;
    int x0, y0, x1, y1;  // window pixels, y from the top
    double tolerance;    // mean absolute difference per channel, 0..255
};

// The OpenGL renderer of the fixture draws on its 160x120 window.
class VkParity : public test::GlTest {};

TEST_F(VkParity, TheSceneMatchesTheOpenGlPicture) {
    static_assert(kWidth == test::GlTest::kWidth && kHeight == test::GlTest::kHeight);
    const Image gl_shot = draw_scene(*renderer);
    test::VkWindow vk_window(kWidth, kHeight);
    ASSERT_NE(vk_window.window(), nullptr) << vk_window.error();
    std::string error;
    auto vk = make_vk_renderer(vk_window.window(), false, &error);
    ASSERT_NE(vk, nullptr) << error;
    const Image vk_shot = draw_scene(*vk);
    vk->shutdown();
    save_png("parity_gl.png", gl_shot);
    save_png("parity_vk.png", vk_shot);
    ASSERT_EQ(vk_shot.width, kWidth);
    ASSERT_EQ(vk_shot.height, kHeight);

    // The bars: black on both, the same rows (the view's origin is the
    // bottom-left corner on both back ends).
    const int top_bar = kHeight - kView.y - kView.w;
    for (const int y : {0, top_bar - 1, top_bar + kView.w, kHeight - 1}) {
        const bool bar = y < top_bar || y >= top_bar + kView.w;
        const auto p = test::pixel(vk_shot, 80, y);
        EXPECT_EQ(bar, p[0] + p[1] + p[2] == 0) << "row " << y;
    }
    // Edges, filtering and multisampling differ a little; the shading, the
    // placement and the colours must not.
    const Region regions[] = {
        {"top bar", 0, 0, kWidth, top_bar, 0.0},
        {"bottom bar", 0, top_bar + kView.w, kWidth, kHeight, 0.0},
        {"textured quad", 8, top_bar + 8, 40, top_bar + 30, 2.0},
        {"blended quad", 120, top_bar + 8, 152, top_bar + 30, 2.0},
        {"text", 40, top_bar + 68, 120, top_bar + 90, 12.0},
        {"sky", 50, top_bar + 4, 110, top_bar + 30, 10.0},
        {"sea", 110, top_bar + 50, 160, top_bar + 60, 10.0},
        {"models", 0, top_bar + 40, 60, top_bar + kView.w, 12.0},
        {"whole view", 0, top_bar, kWidth, top_bar + kView.w, 8.0},
    };
    for (const Region& r : regions) {
        const double d = test::mean_difference(gl_shot, vk_shot, r.x0, r.y0, r.x1, r.y1);
        EXPECT_LE(d, r.tolerance) << r.what;
        RecordProperty(fmt::format("diff_{}", r.what), fmt::format("{:.2f}", d));
        std::printf("%-14s %.2f\n", r.what, d);
    }
}

// A rock ground with parallax relief seen from 2 m, and the sea beyond it,
// lit: the relief march and the sea shading agree.
Image draw_close_up(Renderer& r, const test::TempDir& dir) {
    const TextureResolver resolver = [&](const std::string& name) -> std::optional<std::filesystem::path> {
        return dir.path() / name;
    };
    GpuMesh ground = r.upload(test::square_mesh(test::material("kaya.jpg"), {-10, 0, 10}, {20, 0, 0}, {0, 0, -20}),
                              glm::mat4(1.0f), resolver);
    GpuMesh sea = r.upload(test::square_mesh(test::material("deniz.jpg"), {-100, -0.2f, -10}, {200, 0, 0}, {0, 0, -200}),
                           glm::mat4(1.0f), resolver);
    EXPECT_FLOAT_EQ(ground.draws.at(0).relief, 3.0f);
    EXPECT_TRUE(sea.draws.at(0).water);
    r.viewport = {0, 0, kWidth, kHeight};
    r.proj = glm::perspective(glm::radians(50.0f), 4.0f / 3.0f, 0.1f, 1000.0f);
    r.view = glm::lookAt(glm::vec3(0, 2, 1), glm::vec3(0, 0, -6), glm::vec3(0, 1, 0));
    r.time = 3.0f;
    r.enhanced = true;
    r.begin_window(kWidth, kHeight);
    r.begin_frame(kWidth, kHeight, {0, 0, 0});
    DrawOpts o;
    o.uv = {0, 0, 20, 20};
    r.draw(ground, glm::mat4(1.0f), o);
    r.draw(sea, glm::mat4(1.0f), DrawOpts{});
    Image shot = r.read_pixels(kWidth, kHeight);
    r.end_window();
    r.destroy(ground);
    r.destroy(sea);
    return shot;
}

TEST_F(VkParity, ReliefAndSeaCloseUpMatchTheOpenGlPicture) {
    test::TempDir dir;
    Image rock = test::solid_picture(64, 64, {0, 0, 0, 255});
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < rock.rgba.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        rock.rgba[i] = rock.rgba[i + 1] = rock.rgba[i + 2] = static_cast<std::uint8_t>(60 + (seed >> 24) % 140);
    }
    save_png(dir.path() / "kaya.jpg", rock);
    Image water = test::solid_picture(16, 16, {30, 80, 140, 255});
    for (std::size_t i = 0; i < 16 * 16; i += 3) water.rgba[i * 4 + 1] = 160;
    save_png(dir.path() / "deniz.jpg", water);

    const Image gl_shot = draw_close_up(*renderer, dir);
    test::VkWindow vk_window(kWidth, kHeight);
    ASSERT_NE(vk_window.window(), nullptr) << vk_window.error();
    std::string error;
    auto vk = make_vk_renderer(vk_window.window(), false, &error);
    ASSERT_NE(vk, nullptr) << error;
    const Image vk_shot = draw_close_up(*vk, dir);
    vk->shutdown();
    save_png("parity_close_gl.png", gl_shot);
    save_png("parity_close_vk.png", vk_shot);
    // Sea in the upper part, rock below; the rock's texels are noise, so
    // the tolerance allows for filtering (anisotropy on Vulkan).
    const Region regions[] = {
        {"sea", 0, 0, kWidth, 40, 6.0},
        {"rock", 0, 60, kWidth, kHeight, 12.0},
    };
    for (const Region& r : regions) {
        const double d = test::mean_difference(gl_shot, vk_shot, r.x0, r.y0, r.x1, r.y1);
        EXPECT_LE(d, r.tolerance) << r.what;
        std::printf("%-14s %.2f\n", r.what, d);
    }
}

}  // namespace
}  // namespace kvr
