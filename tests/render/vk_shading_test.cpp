// The Vulkan shaders on a small headless window: texture times colour,
// two-sided lighting, the alpha test (on the sea too), blending, depth in
// Vulkan's range, fog, and the sky's faces.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "gamedata/image.h"
#include "render/vk.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_fixture.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::pixel_near;

using test::Pictures;
using test::screen_square;
using test::unlit;

using VkShading = test::VkTest;

// The expected colour is the product of texel and draw colour per channel: 200 * 0.5 = 100, 100 *
// 1 = 100 and 50 * 0.25 = 12.5, taken as 13, with a tolerance of 2 for rounding.
TEST_F(VkShading, UnlitTexturedMeshIsTextureTimesColour) {
    Pictures pics;
    pics.add("a.png", test::solid_picture(4, 4, {200, 100, 50, 255}));
    GpuMesh m = renderer->upload(screen_square(test::material("a.png")), glm::mat4(1.0f), pics.resolver());
    begin();
    DrawOpts o = unlit();
    o.tint = o.force_tint = true;
    o.color = {0.5f, 1.0f, 0.25f};
    renderer->draw(m, glm::mat4(1.0f), o);
    EXPECT_TRUE(pixel_near(read(), 80, 60, {100, 100, 13}, 2));
    renderer->destroy(m);
}

// One expected grey serves three models because only the absolute cosine between normal and light
// counts. Mirroring z turns the normal away from the light and must change nothing. Flattening z
// gives a matrix without an inverse, so normals that relied on inverting the model would break
// there.
TEST_F(VkShading, LightingUsesTheAbsoluteCosineAndSurvivesASingularModel) {
    GpuMesh m = renderer->upload(screen_square(test::material("", {1, 1, 1})), glm::mat4(1.0f), {});
    const glm::vec3 l = glm::normalize(renderer->light_dir);
    // The square faces along z, so the cosine is just the z part of the unit light direction. 0.45
    // is the ambient share and 0.75 the weight of the light; both must match the shader's.
    const int expected = static_cast<int>(std::lround(255 * (0.45f + 0.75f * std::abs(l.z))));
    // Facing the light, facing away, and flattened along z (determinant 0).
    for (const glm::mat4& model : {glm::mat4(1.0f), glm::scale(glm::mat4(1.0f), {1, 1, -1}),
                                   glm::scale(glm::mat4(1.0f), {1, 1, 0})}) {
        begin();
        renderer->draw(m, model, DrawOpts{});
        EXPECT_TRUE(pixel_near(read(), 80, 60, {expected, expected, expected}, 3));
    }
    renderer->destroy(m);
}

// The alphas straddle one half: 125 / 255 is 0.490 and 130 / 255 is 0.510. Pixels 40 and 120 lie
// at a quarter and three quarters of the width, at the centres of the two texels, so filtering
// does not mix them.
TEST_F(VkShading, TexelsBelowHalfAlphaAreDroppedAlsoOnTheSea) {
    Pictures pics;
    // Left texel alpha 0.49: dropped; right texel alpha 0.51: kept, with the
    // draw's alpha.
    const Image cut = test::picture_of(2, 1, {{255, 0, 0, 125}, {255, 0, 0, 130}});
    pics.add("cut.png", cut);
    pics.add("deniz.jpg", cut);
    for (const char* name : {"cut.png", "deniz.jpg"}) {
        SCOPED_TRACE(name);
        GpuMesh m = renderer->upload(screen_square(test::material(name)), glm::mat4(1.0f), pics.resolver());
        begin({0, 0, 1});
        renderer->draw(m, glm::mat4(1.0f), std::string(name) == "cut.png" ? unlit() : DrawOpts{});
        const Image out = read();
        EXPECT_TRUE(pixel_near(out, 40, 60, {0, 0, 255}));
        // Only a difference from the blue background is asked for, since the two names are drawn
        // with different options and need not end in the same colour.
        EXPECT_FALSE(pixel_near(out, 120, 60, {0, 0, 255}, 20));
        renderer->destroy(m);
    }
    GpuMesh plain = renderer->upload(screen_square(test::material("", {1, 0, 0})), glm::mat4(1.0f), {});
    begin({0, 0, 1});
    DrawOpts half = unlit();
    // Half of red over the blue clear colour gives 127.5 in both channels, hence 128, 0, 128. The
    // mesh has no texture, so the alpha comes from the draw alone.
    half.alpha = 0.5f;
    renderer->draw(plain, glm::mat4(1.0f), half);
    EXPECT_TRUE(pixel_near(read(), 80, 60, {128, 0, 128}, 2));
    renderer->destroy(plain);
}

// Vulkan clips z below 0, so without a remap from OpenGL's range the green square at -0.5 would
// vanish and red would show.
TEST_F(VkShading, DepthKeepsTheNearerSurfaceWholeDepthRange) {
    // Identity projection: clip z from -1 (near) to +1 (far), OpenGL's range.
    GpuMesh near = renderer->upload(screen_square(test::material("", {0, 1, 0}), -0.5f), glm::mat4(1.0f), {});
    GpuMesh far = renderer->upload(screen_square(test::material("", {1, 0, 0}), 0.5f), glm::mat4(1.0f), {});
    // Both orders are needed: near first shows that the farther surface is rejected, far first
    // that the nearer one replaces it. Either order alone could pass with a depth test that does
    // nothing or is reversed.
    for (const bool near_first : {true, false}) {
        begin();
        renderer->draw(near_first ? near : far, glm::mat4(1.0f), unlit());
        renderer->draw(near_first ? far : near, glm::mat4(1.0f), unlit());
        EXPECT_TRUE(pixel_near(read(), 80, 60, {0, 255, 0})) << near_first;
    }
    renderer->destroy(near);
    renderer->destroy(far);
}

// The wall stands 10 units ahead, and the narrow 10 degree view looks straight at its middle, so
// the fog distance at the tested pixel is 10.
TEST_F(VkShading, FogBetweenItsStartAndFullDistanceButNeverOnTheSky) {
    GpuMesh wall = renderer->upload(test::square_mesh(test::material("", {1, 1, 1}), {-1, -1, -10}, {2, 0, 0}, {0, 2, 0}),
                                    glm::mat4(1.0f), {});
    renderer->proj = glm::perspective(glm::radians(10.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    renderer->fog = true;
    renderer->fog_color = {0.2f, 0.4f, 0.6f};
    struct Case {
        float near, far;
        std::array<int, 3> rgb;
    };
    // Distance 10 is past the end of 1..5, so pure fog shows: 0.2 * 255 = 51, and so on. It is
    // before the start of 50..100, so the wall stays white. It is halfway through 0..20, so each
    // channel is the mean of white and fog, as in (255 + 51) / 2 = 153.
    for (const Case c : {Case{1, 5, {51, 102, 153}}, Case{50, 100, {255, 255, 255}}, Case{0, 20, {153, 178, 204}}}) {
        renderer->fog_near = c.near;
        renderer->fog_far = c.far;
        begin({0, 0, 0});
        renderer->draw(wall, glm::mat4(1.0f), unlit());
        EXPECT_TRUE(pixel_near(read(), 80, 60, c.rgb, 3)) << c.near << ".." << c.far;
    }
    // With fog full from distance 1, a fogged sky would come out near 51, 102, 153. All six faces
    // are null here, which draws them white, so any fog would be visible.
    renderer->fog_near = 0.0f;
    renderer->fog_far = 1.0f;
    renderer->enhanced = false;
    begin({0, 0, 0});
    renderer->draw_sky({});
    EXPECT_TRUE(pixel_near(read(), 80, 60, {255, 255, 255}));
    renderer->destroy(wall);
}

// Each face has a colour of its own, so a swapped pair shows up as a wrong colour at the centre of
// the view. The order is +x, -x, +y, -y, +z, -z, matching the directions below.
TEST_F(VkShading, SkyFacesComeInTheirOrder) {
    const std::array<std::uint8_t, 4> colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                                     {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    std::array<const Texture*, 6> faces{};
    for (int k = 0; k < 6; ++k)
        faces[static_cast<std::size_t>(k)] = renderer->texture_image("face" + std::to_string(k), test::solid_picture(2, 2, colours[k]));
    const glm::vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    renderer->enhanced = false;
    renderer->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    const glm::vec3 eye{5, 2, -7};  // the box follows the eye
    for (int k = 0; k < 6; ++k) {
        // For the two vertical faces the usual up vector is parallel to the view direction, and
        // lookAt would take a zero cross product and yield no usable matrix.
        const glm::vec3 up = k == 2 || k == 3 ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        renderer->view = glm::lookAt(eye, eye + dirs[k], up);
        begin();
        renderer->draw_sky(faces);
        const auto& c = colours[k];
        EXPECT_TRUE(pixel_near(read(), 80, 60, {c[0], c[1], c[2]})) << "face " << k;
    }
    // A null face is white.
    renderer->view = glm::lookAt(eye, eye + dirs[0], glm::vec3(0, 1, 0));
    faces[0] = nullptr;
    begin();
    renderer->draw_sky(faces);
    EXPECT_TRUE(pixel_near(read(), 80, 60, {255, 255, 255}));
}

TEST_F(VkShading, SkyFacesAreReadClampedToTheirEdges) {
    // Red in the first column, blue in the other three: read with wrapping,
    // each edge would mix in the opposite edge's colour.
    const Image picture = test::picture_of(4, 1, {{255, 0, 0, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}, {0, 0, 255, 255}});
    std::array<const Texture*, 6> faces{};
    // Index 4 is the +z face, the one looked at below.
    faces[4] = renderer->texture_image("edge", picture);
    renderer->enhanced = false;
    // Looking along +z with a view wide enough to show the face's side
    // edges, at columns 20 (u = 1) and 140 (u = 0).
    renderer->proj = glm::perspective(glm::radians(90.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    renderer->view = glm::lookAt(glm::vec3(0), glm::vec3(0, 0, 1), glm::vec3(0, 1, 0));
    begin();
    renderer->draw_sky(faces);
    const Image shot = read();
    // Column 137 falls at about u = 0.02, left of the first texel's centre at 0.125. Clamped, it
    // is pure red; wrapped, linear filtering would take roughly 40 percent from the blue last
    // column.
    EXPECT_TRUE(pixel_near(shot, 137, 60, {255, 0, 0}, 20));
    // Column 23 is the mirror case at about u = 0.97, beyond the last texel's centre at 0.875,
    // where wrapping would bring in red.
    EXPECT_TRUE(pixel_near(shot, 23, 60, {0, 0, 255}, 20));
}

}  // namespace
}  // namespace kvr
