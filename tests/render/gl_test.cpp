// The OpenGL back end drawing into a small headless window.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "gamedata/image.h"
#include "render/gl.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::GlTest;
using test::pixel;
using test::pixel_near;

using test::Pictures;
using test::screen_square;
using test::unlit;

// The white texture must exist before anything is loaded, because the renderer falls back on its
// handle for a picture it can't find, as the shutdown test checks.
TEST_F(GlTest, NamesItselfAndItsDevice) {
    EXPECT_STREQ(renderer->name(), "OpenGL 3.3");
    EXPECT_FALSE(renderer->device().empty());
    EXPECT_FALSE(renderer->ray_tracing_supported());
    EXPECT_EQ(renderer->upscaler(), -1);
    EXPECT_NE(renderer->white.handle, 0u);
}

// A 2x2 picture stretched over 160x120 gives each texel 80x60 pixels, so the four texel centres
// land at (40, 30), (120, 30), (40, 90) and (120, 90). Four different colours make a flip or a
// mirrored axis show up as a wrong colour, both in the drawing and in the order of the rows read
// back.
TEST_F(GlTest, QuadShowsAPictureUprightAndReadPixelsReturnsItTopRowFirst) {
    const Image img = test::picture_of(2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}});
    Texture t = renderer->backend_texture(img, false);
    renderer->begin_window(kWidth, kHeight);
    renderer->begin_2d(kWidth, kHeight);
    renderer->quad(0, 0, kWidth, kHeight, &t, {1, 1, 1, 1}, {0, 0, 1, 1});
    const Image out = read();
    ASSERT_EQ(out.width, kWidth);
    ASSERT_EQ(out.height, kHeight);
    // Near the texel centres; linear filtering blends in a little of the
    // neighbours.
    EXPECT_TRUE(pixel_near(out, 40, 30, {255, 0, 0}, 8));
    EXPECT_TRUE(pixel_near(out, 120, 30, {0, 255, 0}, 8));
    EXPECT_TRUE(pixel_near(out, 40, 90, {0, 0, 255}, 8));
    EXPECT_TRUE(pixel_near(out, 120, 90, {255, 255, 255}, 8));
    EXPECT_EQ(pixel(out, 0, 0)[3], 255);

    // A texture rectangle: the top-right texel only; and a null texture.
    renderer->quad(0, 0, 80, 60, &t, {1, 1, 1, 1}, {0.5f, 0, 1, 0.5f});
    // Without a texture the colour stands alone: 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153.
    // Both quads go into the pass that was open before the first read, so read_pixels must leave
    // that pass usable.
    renderer->quad(80, 60, 80, 60, nullptr, {0.2f, 0.4f, 0.6f, 1}, {0, 0, 1, 1});
    const Image again = read();
    EXPECT_TRUE(pixel_near(again, 40, 30, {0, 255, 0}));
    EXPECT_TRUE(pixel_near(again, 120, 90, {51, 102, 153}));
    renderer->destroy_texture(t);
    EXPECT_EQ(t.handle, 0u);
    EXPECT_EQ(t.width, 0);
}

// The viewport is the 80x60 corner at the OpenGL origin, which is the bottom left, while pictures
// are read top row first. The quad therefore covers rows 60 to 119 of the picture, and row 10
// keeps the black of the cleared window.
TEST_F(GlTest, ViewportIsCountedFromTheBottomEdge) {
    renderer->viewport = {0, 0, kWidth / 2, kHeight / 2};
    renderer->begin_window(kWidth, kHeight);
    // The 2-D units are independent of pixels: 100x100 units are stretched over whatever the
    // viewport covers, here 80x60 pixels.
    renderer->begin_2d(100, 100);
    renderer->quad(0, 0, 100, 100, nullptr, {1, 0, 0, 1}, {0, 0, 1, 1});
    const Image out = read();
    EXPECT_TRUE(pixel_near(out, 20, kHeight - 10, {255, 0, 0}));  // bottom-left
    EXPECT_TRUE(pixel_near(out, 20, 10, {0, 0, 0}));               // top-left untouched
    EXPECT_TRUE(pixel_near(out, kWidth - 20, kHeight - 10, {0, 0, 0}));
    // A size of zero in one direction gives an empty picture instead of an error.
    EXPECT_TRUE(renderer->read_pixels(0, 5).rgba.empty());
}

TEST_F(GlTest, UnlitTexturedMeshIsTextureTimesColour) {
    Pictures pics;
    pics.add("a.png", test::solid_picture(4, 4, {200, 100, 50, 255}));
    GpuMesh m = renderer->upload(screen_square(test::material("a.png")), glm::mat4(1.0f), pics.resolver());
    begin();
    DrawOpts o = unlit();
    // With both flags set, the colour multiplies the texture: 200 * 0.5 = 100, 100 * 1 = 100 and
    // 50 * 0.25 = 12.5, read as 13. The material's own diffuse colour, 0.2, 0.4, 0.6, has no part
    // in the result.
    o.tint = o.force_tint = true;
    o.color = {0.5f, 1.0f, 0.25f};
    renderer->draw(m, glm::mat4(1.0f), o);
    EXPECT_TRUE(pixel_near(read(), 80, 60, {100, 100, 13}, 2));
    renderer->destroy(m);
}

TEST_F(GlTest, LightingUsesTheAbsoluteCosineAndSurvivesASingularModel) {
    GpuMesh m = renderer->upload(screen_square(test::material("", {1, 1, 1})), glm::mat4(1.0f), {});
    const glm::vec3 l = glm::normalize(renderer->light_dir);
    // The square's normal is +z, so the cosine is just the z part of the unit light direction. The
    // formula fits a pixel only while abs(l.z) stays below about 0.73; beyond that the sum passes
    // 1 and the pixel stops at 255 while the expected value goes on rising.
    const int expected = static_cast<int>(std::lround(255 * (0.45f + 0.75f * std::abs(l.z))));
    // Facing the light, facing away, and flattened along z (determinant 0).
    for (const glm::mat4& model : {glm::mat4(1.0f), glm::scale(glm::mat4(1.0f), {1, 1, -1}),
                                   glm::scale(glm::mat4(1.0f), {1, 1, 0})}) {
        begin();
        // The same brightness is expected from all three models. The mirrored one turns the normal
        // round, which the absolute value cancels. The flattened one has no inverse, so a normal
        // matrix made by plain inversion would give no usable normal.
        renderer->draw(m, model, DrawOpts{});
        EXPECT_TRUE(pixel_near(read(), 80, 60, {expected, expected, expected}, 3));
    }
    renderer->destroy(m);
}

TEST_F(GlTest, AlphaTestAndBlending) {
    Pictures pics;
    // Left texel alpha 0.49: discarded; right texel alpha 0.51: kept, opaque.
    pics.add("cut.png", test::picture_of(2, 1, {{255, 0, 0, 125}, {255, 0, 0, 130}}));
    GpuMesh cut = renderer->upload(screen_square(test::material("cut.png")), glm::mat4(1.0f), pics.resolver());
    GpuMesh plain = renderer->upload(screen_square(test::material("", {1, 0, 0})), glm::mat4(1.0f), {});
    begin({0, 0, 1});
    renderer->draw(cut, glm::mat4(1.0f), unlit());
    Image out = read();
    EXPECT_TRUE(pixel_near(out, 40, 60, {0, 0, 255}));
    // A texel that passes the alpha test is written at full strength. Blended by its alpha of
    // 0.51, it would come out near (130, 0, 125) over the blue background.
    EXPECT_TRUE(pixel_near(out, 120, 60, {255, 0, 0}));

    begin({0, 0, 1});
    DrawOpts half = unlit();
    // Half of red over half of blue gives 127.5 in both channels, hence 128, 0, 128.
    half.alpha = 0.5f;
    renderer->draw(plain, glm::mat4(1.0f), half);
    EXPECT_TRUE(pixel_near(read(), 80, 60, {128, 0, 128}, 2));
    // A translucent draw has to put the state back. With depth writes left off, even the depth
    // clear of the next frame would do nothing, since glClear obeys the mask. Starting from
    // GL_FALSE makes a query that fails count as a failure.
    GLboolean depth_write = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_write);
    EXPECT_TRUE(depth_write);
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    renderer->destroy(cut);
    renderer->destroy(plain);
}

TEST_F(GlTest, TwoDimensionalPassLeavesNoStateForTheNextFrame) {
    GpuMesh near = renderer->upload(screen_square(test::material("", {1, 0, 0}), -0.5f), glm::mat4(1.0f), {});
    GpuMesh far = renderer->upload(screen_square(test::material("", {0, 1, 0}), 0.5f), glm::mat4(1.0f), {});
    renderer->begin_window(kWidth, kHeight);
    renderer->begin_2d(kWidth, kHeight);
    // The half-transparent quad makes the 2-D pass really use blending, so that the checks after
    // begin() have something to find if it leaks.
    renderer->quad(0, 0, 10, 10, nullptr, {1, 1, 1, 0.5f}, {0, 0, 1, 1});
    begin();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    // The nearer square is drawn first, so only a working depth test keeps it red. If the 2-D pass
    // left depth testing off, the green one drawn later would win.
    renderer->draw(near, glm::mat4(1.0f), unlit());
    renderer->draw(far, glm::mat4(1.0f), unlit());
    EXPECT_TRUE(pixel_near(read(), 80, 60, {255, 0, 0}));
    renderer->destroy(near);
    renderer->destroy(far);
}

TEST_F(GlTest, MeshIdsAreNotReusedAndDestroyedMeshesDrawNothing) {
    const Mesh square = screen_square(test::material("", {1, 1, 1}));
    GpuMesh a = renderer->upload(square, glm::mat4(1.0f), {});
    GpuMesh b = renderer->upload(square, glm::mat4(1.0f), {});
    // The exact numbers 1, 2 and 3 hold only for a renderer that has uploaded nothing before this
    // test.
    EXPECT_EQ(a.id, 1u);
    EXPECT_EQ(b.id, 2u);
    // The copy keeps id 1 and its draw ranges, as destroy() clears only the record it is given.
    // Since the next upload gets 3 and not the freed 1, the old copy can't draw another mesh by
    // mistake.
    const GpuMesh stale = a;
    renderer->destroy(a);
    EXPECT_EQ(a.id, 0u);
    EXPECT_TRUE(a.draws.empty());
    renderer->destroy(a);  // again: nothing
    GpuMesh c = renderer->upload(square, glm::mat4(1.0f), {});
    EXPECT_EQ(c.id, 3u);
    begin({0, 0, 0});
    renderer->draw(stale, glm::mat4(1.0f), unlit());
    renderer->draw(GpuMesh{}, glm::mat4(1.0f), unlit());
    // A record whose range was stretched past its vertices is not drawn.
    GpuMesh stretched = b;
    // The id of b is still live, so here it is the range that must be refused. The whole range is
    // dropped, not cut down to what fits: the two triangles that do exist would otherwise turn the
    // centre white.
    stretched.draws[0].count = 600;
    renderer->draw(stretched, glm::mat4(1.0f), unlit());
    EXPECT_TRUE(pixel_near(read(), 80, 60, {0, 0, 0}));
    renderer->destroy(b);
    renderer->destroy(c);
}

TEST_F(GlTest, AnimationFrameIsClamped) {
    // Frame 0 covers the left half, frame 1 the right half.
    const std::vector<Mesh> frames = {screen_square(test::material("", {1, 1, 1}), 0, -1, 1),
                                      screen_square(test::material("", {1, 1, 1}), 0, 0, 1)};
    GpuMesh m = renderer->upload_frames(frames, glm::mat4(1.0f), {});
    ASSERT_EQ(m.frames, 2);
    struct Case {
        int frame;
        bool left;
    };
    // Frames below 0 show the first and frames past the end show the last: -3 acts as 0 and 99 as
    // 1. Checking both halves also catches both frames being drawn at once.
    for (const Case c : {Case{-3, true}, Case{0, true}, Case{1, false}, Case{99, false}}) {
        begin({0, 0, 0});
        DrawOpts o = unlit();
        o.frame = c.frame;
        renderer->draw(m, glm::mat4(1.0f), o);
        const Image out = read();
        EXPECT_TRUE(pixel_near(out, 40, 60, c.left ? std::array<int, 3>{255, 255, 255} : std::array<int, 3>{0, 0, 0}))
            << c.frame;
        EXPECT_TRUE(pixel_near(out, 120, 60, c.left ? std::array<int, 3>{0, 0, 0} : std::array<int, 3>{255, 255, 255}))
            << c.frame;
    }
    renderer->destroy(m);
}

TEST_F(GlTest, SkyFacesComeInTheirOrderAndAreClamped) {
    const std::array<std::uint8_t, 4> colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                                                     {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    std::array<const Texture*, 6> faces{};
    for (int k = 0; k < 6; ++k)
        faces[static_cast<std::size_t>(k)] = renderer->texture_image("face" + std::to_string(k), test::solid_picture(2, 2, colours[k]));
    const glm::vec3 dirs[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Enhanced graphics add clouds, which would alter the plain face colours compared below.
    renderer->enhanced = false;
    renderer->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    const glm::vec3 eye{5, 2, -7};  // the box follows the eye
    for (int k = 0; k < 6; ++k) {
        // When looking along y the up vector must be another axis, because lookAt can't build a
        // view from an up vector parallel to the direction.
        const glm::vec3 up = k == 2 || k == 3 ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        renderer->view = glm::lookAt(eye, eye + dirs[k], up);
        begin();
        renderer->draw_sky(faces);
        const auto& c = colours[k];
        EXPECT_TRUE(pixel_near(read(), 80, 60, {c[0], c[1], c[2]})) << "face " << k;
    }
    GLint wrap = 0;
    glBindTexture(GL_TEXTURE_2D, faces[0]->handle);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // A null face is white.
    renderer->view = glm::lookAt(eye, eye + dirs[0], glm::vec3(0, 1, 0));
    // This is the face the view above looks at, along +x.
    faces[0] = nullptr;
    begin();
    renderer->draw_sky(faces);
    EXPECT_TRUE(pixel_near(read(), 80, 60, {255, 255, 255}));
}

TEST_F(GlTest, CloudsShowAboveTheHorizonOnlyWithEnhancedGraphics) {
    // All six faces are null and so drawn white, which leaves the clouds as the only source of
    // difference between two pictures.
    std::array<const Texture*, 6> faces{};
    renderer->proj = glm::perspective(glm::radians(90.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    auto sky = [&](glm::vec3 dir, bool enhanced) {
        renderer->enhanced = enhanced;
        renderer->view = glm::lookAt(glm::vec3(0), dir, std::abs(dir.y) > 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0));
        begin();
        renderer->draw_sky(faces);
        return read();
    };
    // Looking down: nothing to march.
    EXPECT_EQ(test::mean_difference(sky({0, -1, 0}, true), sky({0, -1, 0}, false), 0, 0, kWidth, kHeight), 0.0);
    // Looking up in some direction: clouds somewhere.
    double most = 0;
    // A given direction may happen to be clear, so the largest difference of the four counts.
    for (const glm::vec3 dir : {glm::vec3(0, 1, 0), glm::vec3(1, 0.5f, 0), glm::vec3(0, 0.5f, 1), glm::vec3(-1, 0.5f, -1)})
        most = std::max(most, test::mean_difference(sky(dir, true), sky(dir, false), 0, 0, kWidth, kHeight));
    EXPECT_GT(most, 1.0);
}

TEST_F(GlTest, SeaMovesWithTime) {
    Pictures pics;
    Image water = test::solid_picture(16, 16, {30, 80, 140, 255});
    // Every third pixel is greener, which gives the surface a pattern whose movement can be seen.
    // Red stays 30 in all pixels, and the unlit check at the end relies on that.
    for (int i = 0; i < 16 * 16; i += 3) water.rgba[static_cast<std::size_t>(i) * 4 + 1] = 160;
    pics.add("deniz.jpg", water);
    GpuMesh sea = renderer->upload(test::square_mesh(test::material("deniz.jpg"), {-100, 0, 100}, {200, 0, 0}, {0, 0, -200}),
                                   glm::mat4(1.0f), pics.resolver());
    ASSERT_TRUE(sea.draws.at(0).water);
    renderer->proj = glm::perspective(glm::radians(60.0f), 4.0f / 3.0f, 0.1f, 1000.0f);
    renderer->view = glm::lookAt(glm::vec3(0, 3, 0), glm::vec3(0, 0, -20), glm::vec3(0, 1, 0));
    auto frame = [&](float t) {
        renderer->time = t;
        begin({0, 0, 0});
        renderer->draw(sea, glm::mat4(1.0f), DrawOpts{});
        return read();
    };
    const Image a = frame(0.0f);
    const Image b = frame(2.5f);
    // The lower half is sea, blue-green rather than red.
    const auto p = pixel(a, 80, 100);
    EXPECT_GT(p[2], p[0]);
    // The far edge of the sea lies at about row 48, so the rows from 70 down contain nothing but
    // water.
    EXPECT_GT(test::mean_difference(a, b, 0, 70, kWidth, kHeight), 1.0);
    // Unlit, the sea is just the texture.
    begin({0, 0, 0});
    renderer->draw(sea, glm::mat4(1.0f), unlit());
    const Image flat = read();
    EXPECT_LE(std::abs(pixel(flat, 80, 100)[0] - 30), 3);
    renderer->destroy(sea);
}

TEST_F(GlTest, ReliefChangesThePictureNearAndNotFar) {
    Pictures pics;
    Image rock(test::solid_picture(64, 64, {0, 0, 0, 255}));
    // The fixed seed gives the same noise on every run. The top byte of the generator is used
    // because its low bits repeat after short periods; the grey values run from 60 to 199.
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < rock.rgba.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const auto v = static_cast<std::uint8_t>(60 + (seed >> 24) % 140);
        rock.rgba[i] = rock.rgba[i + 1] = rock.rgba[i + 2] = v;
    }
    pics.add("kaya.jpg", rock);
    // A 20 m ground square with the texture repeated 20 times.
    GpuMesh ground = renderer->upload(test::square_mesh(test::material("kaya.jpg"), {-10, 0, 10}, {20, 0, 0}, {0, 0, -20}),
                                      glm::mat4(1.0f), pics.resolver());
    ASSERT_FLOAT_EQ(ground.draws.at(0).relief, 3.0f);
    renderer->proj = glm::perspective(glm::radians(50.0f), 4.0f / 3.0f, 0.1f, 1000.0f);
    auto frame = [&](float height, bool enhanced) {
        renderer->enhanced = enhanced;
        renderer->view = glm::lookAt(glm::vec3(0, height, 1), glm::vec3(0, 0, 0), glm::vec3(0, 1, 0));
        begin({0, 0, 0});
        DrawOpts o;
        o.uv = {0, 0, 20, 20};
        renderer->draw(ground, glm::mat4(1.0f), o);
        return read();
    };
    EXPECT_GT(test::mean_difference(frame(2, true), frame(2, false), 0, 0, kWidth, kHeight), 2.0);
    // From 60 m up the ground is about 43 pixels wide and high, roughly a tenth of the window. The
    // limit of 0.5 over the whole picture therefore allows a mean change of about 5 on the ground
    // itself.
    EXPECT_LT(test::mean_difference(frame(60, true), frame(60, false), 0, 0, kWidth, kHeight), 0.5);
    renderer->destroy(ground);
}

TEST_F(GlTest, FogBetweenItsStartAndFullDistance) {
    // Small, so that its corners are as far as its centre: the distance is
    // taken per vertex.
    GpuMesh wall = renderer->upload(test::square_mesh(test::material("", {1, 1, 1}), {-1, -1, -10}, {2, 0, 0}, {0, 2, 0}),
                                    glm::mat4(1.0f), {});
    renderer->proj = glm::perspective(glm::radians(10.0f), 4.0f / 3.0f, 0.1f, 100.0f);
    renderer->fog = true;
    renderer->fog_color = {0.2f, 0.4f, 0.6f};
    struct Case {
        float near, far;
        std::array<int, 3> rgb;
    };
    // The wall is 10 m away. That is past 5, so pure fog; before 50, so plain white; and halfway
    // from 0 to 20, so the mean of both: (255 + 51) / 2 = 153, then 178 and 204. Unlit drawing
    // still gets fog.
    for (const Case c : {Case{1, 5, {51, 102, 153}}, Case{50, 100, {255, 255, 255}}, Case{0, 20, {153, 178, 204}}}) {
        renderer->fog_near = c.near;
        renderer->fog_far = c.far;
        begin({0, 0, 0});
        renderer->draw(wall, glm::mat4(1.0f), unlit());
        EXPECT_TRUE(pixel_near(read(), 80, 60, c.rgb, 3)) << c.near << ".." << c.far;
    }
    renderer->destroy(wall);
}

TEST_F(GlTest, UpdateTextureReplacesPixelsOfTheSameSizeOnly) {
    Texture t = renderer->backend_texture(test::solid_picture(2, 2, {255, 0, 0, 255}), false);
    EXPECT_FALSE(t.translucent);
    renderer->update_texture(t, test::solid_picture(2, 2, {0, 255, 0, 255}));
    testing::internal::CaptureStderr();
    // A 3x2 picture doesn't fit the 2x2 texture. It is reported on stderr without an exception,
    // and the green pixels from the update before must survive.
    renderer->update_texture(t, test::solid_picture(3, 2, {0, 0, 255, 255}));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("update_texture"), std::string::npos);
    renderer->begin_window(kWidth, kHeight);
    renderer->begin_2d(kWidth, kHeight);
    renderer->quad(0, 0, kWidth, kHeight, &t, {1, 1, 1, 1}, {0, 0, 1, 1});
    EXPECT_TRUE(pixel_near(read(), 80, 60, {0, 255, 0}));
    renderer->destroy_texture(t);
    Image bad = test::solid_picture(2, 2, {1, 1, 1, 1});
    // 2 * 2 * 4 makes 16 bytes, so dropping one leaves 15, the number the message has to name.
    bad.rgba.pop_back();
    EXPECT_EQ(test::error_of([&] { renderer->backend_texture(bad, true); }), "texture: a 2x2 picture with 15 pixel bytes");
    // A single alpha value below 255 is enough to mark a texture translucent.
    EXPECT_TRUE(renderer->backend_texture(test::solid_picture(1, 1, {1, 1, 1, 254}), false).translucent);
}

TEST_F(GlTest, ShutdownReleasesCachedTexturesWhiteAndMeshes) {
    Pictures pics;
    pics.add("a.png", test::solid_picture(2, 2, {1, 2, 3, 255}));
    // A second renderer on the fixture's context, so that it can be shut down here while the
    // fixture's own stays usable.
    auto r = make_gl_renderer();
    ASSERT_NE(r, nullptr);
    const Texture* a = r->texture(pics.dir.path() / "a.png");
    testing::internal::CaptureStderr();
    const Texture* missing = r->texture(pics.dir.path() / "none.png");
    testing::internal::GetCapturedStderr();
    // The numbers are copied now because shutdown() empties the texture cache and zeroes the white
    // handle, yet OpenGL must still be asked about the old names afterwards.
    const std::uint32_t handles[] = {a->handle, r->white.handle};
    EXPECT_EQ(missing->handle, r->white.handle);
    GpuMesh m = r->upload(screen_square(test::material("a.png")), glm::mat4(1.0f), pics.resolver());
    for (const auto h : handles) EXPECT_TRUE(glIsTexture(h));
    r->shutdown();
    for (const auto h : handles) EXPECT_FALSE(glIsTexture(h));
    EXPECT_TRUE(r->texture_cache.empty());
    EXPECT_EQ(r->white.handle, 0u);
    r->destroy(m);  // the mesh is gone already; only the record is cleared
    EXPECT_EQ(m.id, 0u);
    r->shutdown();  // twice: nothing more to release
}

}  // namespace
}  // namespace kvr
