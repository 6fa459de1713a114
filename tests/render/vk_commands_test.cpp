// What the Vulkan back end's drawing operations queue before a frame is
// recorded: pipelines, flags and texture slots of the draws, the shared
// camera records and the pass rectangles counted from the window's top.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "render/vk.h"
#include "render/vk_renderer.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_fixture.h"

namespace kvr {
namespace {

// Drives the renderer through its public drawing calls and then inspects the command list and
// camera records those calls filled, mostly without looking at pixels. SetUp uploads one mesh and
// leaves a window frame open, so a test notes the length of the list, draws, and has draws_since
// pick out what was appended. TearDown closes that frame. The folded-clear test needs no device:
// it builds command lists by hand and passes them to a free function. The last test closes the
// prepared frame and reads back finished ones instead.
class VkCommands : public test::VkTest {
protected:
    void SetUp() override {
        test::VkTest::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this one has to
        // stop by itself. r then stays null, which TearDown checks.
        if (HasFatalFailure()) return;
        // The cast gives access to the queued commands and camera records of the concrete type.
        // renderer keeps ownership, so r must not be used after the base TearDown.
        r = dynamic_cast<vk::VkRenderer*>(renderer.get());
        ASSERT_NE(r, nullptr);
        mesh = r->upload(test::one_material_mesh(test::material("", {0.5f, 0.5f, 0.5f})), glm::mat4(1.0f), {});
        begin({0, 0, 0});
    }
    void TearDown() override {
        if (r) {
            // The frame that may have drawn the mesh ends before the mesh is destroyed, and both
            // come before the base shuts the renderer down. The base ends the window again, which
            // does nothing the second time.
            r->end_window();
            r->destroy(mesh);
        }
        test::VkTest::TearDown();
    }

    // The draws queued since `from`.
    std::vector<vk::Command> draws_since(std::size_t from) const {
        // The commands are copied, so the result stays valid when later draws make the list grow.
        // Passes and clears after `from` are skipped, which lets a test count draws alone.
        std::vector<vk::Command> out;
        for (std::size_t i = from; i < r->commands.size(); ++i)
            if (r->commands[i].kind == vk::Command::kDraw) out.push_back(r->commands[i]);
        return out;
    }

    vk::VkRenderer* r = nullptr;
    GpuMesh mesh;
};

TEST_F(VkCommands, DrawsChooseTheirPipelineAndFlags) {
    struct Case {
        const char* what;
        float alpha;
        bool unlit;
        bool water;
        float relief;
        int pipeline;
        std::uint32_t flags;
        float pushed_relief;
    };
    // Blending begins between alpha 0.999 and 0.998: the first keeps pipeline 0, the second takes
    // pipeline 1 and pushes a relief of 0. Unlit wins over both other settings: it clears the
    // relief and suppresses the water flag.
    const Case cases[] = {
        {"opaque", 1.0f, false, false, 0.0f, 0, 0, 0.0f},
        {"just opaque keeps its relief", 0.999f, false, false, 1.5f, 0, 0, 1.5f},
        {"just blended loses it", 0.998f, false, false, 1.5f, 1, 0, 0.0f},
        {"unlit", 1.0f, true, false, 1.5f, 0, vk::kFlagUnlit, 0.0f},
        {"sea", 1.0f, false, true, 0.0f, 0, vk::kFlagWater, 0.0f},
        {"unlit sea is plain", 1.0f, true, true, 0.0f, 0, vk::kFlagUnlit, 0.0f},
    };
    // With ray tracing on every mesh draw also carries the ray flag.
    for (const bool rays : {false, true}) {
        r->set_ray_tracing(rays);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (rays ? ", rays on" : ", rays off"));
            // The copy keeps the id of the uploaded mesh, so the renderer still recognises it,
            // while water and relief change for this case only.
            GpuMesh m = mesh;
            m.draws.at(0).water = c.water;
            m.draws.at(0).relief = c.relief;
            DrawOpts opts;
            opts.alpha = c.alpha;
            opts.unlit = c.unlit;
            const std::size_t before = r->commands.size();
            r->draw(m, glm::mat4(1.0f), opts);
            const auto draws = draws_since(before);
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].pipeline, c.pipeline);
            EXPECT_EQ(draws[0].push.params[0], r->white.handle);
            EXPECT_EQ(draws[0].push.params[1], c.flags | (rays ? vk::kFlagRayQuery : 0u));
            float relief = 0;
            // The relief travels as raw float bits in an integer slot, so the bytes are copied
            // back rather than converted. The value passes through unchanged, hence the exact
            // comparison.
            std::memcpy(&relief, &draws[0].push.params[3], sizeof relief);
            EXPECT_EQ(relief, c.pushed_relief);
            EXPECT_FLOAT_EQ(draws[0].push.color.a, c.alpha);
        }
    }
}

TEST_F(VkCommands, AnObjectOutsideTheViewQueuesNothingButKeepsItsMotionHistory) {
    DrawOpts o;
    // Both calls use this key, which is how the draw of the next frame finds the matrix given by
    // the unseen one.
    o.key = 0x8001;
    const glm::mat4 before = glm::translate(glm::mat4(1.0f), {1, 0, 0});
    const glm::mat4 now = glm::translate(glm::mat4(1.0f), {2, 0, 0});
    const std::size_t queued = r->commands.size();
    r->draw_outside_view(mesh, before, o);
    EXPECT_EQ(r->commands.size(), queued);
    // The previous matrix is taken from an earlier frame, so the frame has to end before the
    // object is drawn again.
    r->end_window();
    // Back in view the next frame, it moves from where it stood unseen.
    begin({0, 0, 0});
    const std::size_t from = r->commands.size();
    r->draw(mesh, now, o);
    const auto draws = draws_since(from);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].push.model, now);
    EXPECT_EQ(draws[0].push.prev_model, before);
}

TEST_F(VkCommands, SkyFacesAreUnlitUnfoggedAndCloudedWhenEnhanced) {
    for (const bool enhanced : {true, false}) {
        r->enhanced = enhanced;
        const std::size_t before = r->commands.size();
        r->draw_sky({});
        const auto draws = draws_since(before);
        ASSERT_EQ(draws.size(), 6u);
        for (std::size_t k = 0; k < 6; ++k) {
            EXPECT_EQ(draws[k].pipeline, vk::kPipelineSky);
            // Each face starts 6 further on: face 0 at 0, face 5 at 30.
            EXPECT_EQ(draws[k].first, 6 * k);
            // Enhanced mode adds 16 to the flags that are set either way: 3 + 16 = 19.
            EXPECT_EQ(draws[k].push.params[1], enhanced ? 19u : 3u);
        }
    }
}

TEST_F(VkCommands, CameraRecordsAreSharedByConsecutiveDrawsOnly) {
    const glm::mat4 first = r->view;
    r->draw(mesh, glm::mat4(1.0f), DrawOpts{});
    r->draw(mesh, glm::translate(glm::mat4(1.0f), {1, 0, 0}), DrawOpts{});
    // The two draws differ in their model matrix but not in the view, so they share one record.
    EXPECT_EQ(r->cameras.size(), 1u);
    r->view = glm::translate(first, {0, 0, -5});
    r->draw(mesh, glm::mat4(1.0f), DrawOpts{});
    EXPECT_EQ(r->cameras.size(), 2u);
    // Only the last record is compared: going back makes a third.
    r->view = first;
    r->draw(mesh, glm::mat4(1.0f), DrawOpts{});
    EXPECT_EQ(r->cameras.size(), 3u);
    EXPECT_EQ(draws_since(0).back().push.params[2], 2u);
    // A mesh that is not registered queues nothing and takes no record.
    GpuMesh unknown = mesh;
    // The view is changed as well, so a draw that got as far as the camera step would add a fourth
    // record. The unchanged count shows that the mesh is looked up first.
    unknown.id = 9999;
    r->view = glm::translate(first, {0, 3, 0});
    const std::size_t before = r->commands.size();
    r->draw(unknown, glm::mat4(1.0f), DrawOpts{});
    EXPECT_EQ(r->commands.size(), before);
    EXPECT_EQ(r->cameras.size(), 3u);
}

TEST_F(VkCommands, QuadsAndPassesAsTheOpenGlBackEndPlacesThem) {
    // A letterboxed view: 7 rows below, 8 above, in window pixels from the
    // bottom; the pass rectangles count from the top.
    r->viewport = {0, 7, kWidth, kHeight - 15};
    r->begin_2d(320, 240);
    // Copied, because the quads queued below may move the list's storage.
    const vk::Command pass = r->commands.back();
    EXPECT_EQ(pass.kind, vk::Command::kPass);
    // With a height of 120 the view is 105 rows high and starts 7 above the bottom, so its top
    // edge lies at 120 - 7 - 105 = 8.
    EXPECT_EQ(pass.rect, (std::array<std::int32_t, 4>{0, 8, kWidth, kHeight - 15}));
    const Texture t = r->backend_texture(test::solid_picture(2, 2, {1, 2, 3, 255}), false);
    r->quad(10, 20, 30, 40, &t, {1, 0, 0, 1}, {0, 0, 1, 1});
    r->quad(10, 20, 30, 40, nullptr, {1, 0, 0, 1}, {0.25f, 0.5f, 0.75f, 1});
    const auto draws = draws_since(0);
    ASSERT_GE(draws.size(), 2u);
    const vk::Command& a = draws[draws.size() - 2];
    const vk::Command& b = draws.back();
    EXPECT_EQ(a.pipeline, vk::kPipelineQuad);
    EXPECT_EQ(a.count, 4u);
    EXPECT_EQ(a.push.params[0], t.handle);
    EXPECT_EQ(b.push.params[0], r->white.handle);
    // v counts from the picture's top; the rows are stored bottom first.
    EXPECT_EQ(b.push.uv, glm::vec4(0.25f, 0.5f, 0.75f, 0.0f));
    EXPECT_EQ(a.push.rect, glm::vec4(10, 20, 30, 40));
    // The 2-D pass maps (0, 0) to the top-left corner, (320, 240) to the bottom-right.
    const glm::vec4 corner = a.push.model * glm::vec4(320, 240, 0, 1);
    EXPECT_FLOAT_EQ(corner.x, 1.0f);
    // The matrix has y pointing up as in OpenGL, so the bottom edge is -1.
    EXPECT_FLOAT_EQ(corner.y, -1.0f);
}

// The window pass's own clear stands for the first clear with an area when
// that covers the whole window before anything is drawn; any other clear is
// recorded where it is.
TEST(VkFoldedClear, OnlyAWholeWindowClearBeforeAnyDrawIsFolded) {
    constexpr VkExtent2D kExtent{320, 240};
    const auto pass = [](std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
        vk::Command c;
        // Only the rectangle is set; the kind stays at the default of Command.
        c.rect = {x, y, w, h};
        return c;
    };
    const auto clear = [](const vk::Command& of) {
        vk::Command c = of;
        c.kind = vk::Command::kClear;
        return c;
    };
    vk::Command quad;
    quad.kind = vk::Command::kDraw;
    quad.pipeline = vk::kPipelineQuad;
    const vk::Command window = pass(0, 0, 320, 240);
    const vk::Command letterbox = pass(0, 20, 320, 200);
    const vk::Command outside = pass(400, 0, 50, 50);
    // Reaches from -10 to 390 across and to 290 down, so clipping to 320x240 leaves exactly the
    // window.
    const vk::Command larger = pass(-10, -10, 400, 300);
    struct Case {
        const char* what;
        std::vector<vk::Command> commands;
        std::size_t folded;  // 99: none
    };
    // The expected number is the index of the clear in its list. A letterboxed clear has an area,
    // so it ends the search even when a whole-window clear follows. The one at x = 400 is empty
    // once clipped and is passed over, which leaves index 4.
    const Case cases[] = {
        {"a view filling the window", {window, window, clear(window), quad}, 2},
        {"a view larger than the window, clipped to it", {window, larger, clear(larger)}, 2},
        {"a letterboxed view keeps its bars", {window, letterbox, clear(letterbox)}, 99},
        {"a quad drawn before the view", {window, quad, window, clear(window)}, 99},
        {"a smaller clear first", {window, letterbox, clear(letterbox), window, clear(window)}, 99},
        {"a clear outside the window has no area", {window, outside, clear(outside), window, clear(window)}, 4},
        {"no view at all", {window, quad}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::size_t got = vk::folded_clear(c.commands, kExtent);
        // A result equal to the list's length means that nothing is folded. The lists differ in
        // length, so it is mapped to 99 for the table.
        EXPECT_EQ(got == c.commands.size() ? 99 : got, c.folded);
    }
}

TEST_F(VkCommands, AViewFillingTheWindowAndALetterboxedOneShowTheirClearColours) {
    r->end_window();  // the fixture's frame
    for (const int bar : {0, 20}) {
        SCOPED_TRACE(bar);
        // With a bar of 20 the view is 80 rows high, leaving rows 0 to 19 and 100 to 119 outside
        // it.
        r->viewport = {0, bar, kWidth, kHeight - 2 * bar};
        r->begin_window(kWidth, kHeight);
        r->begin_frame(kWidth, kHeight - 2 * bar, {0.0f, 1.0f, 0.0f});
        r->begin_2d(kWidth, kHeight);
        // Read before end_window, since a closed frame gives back an empty image.
        const Image out = r->read_pixels(kWidth, kHeight);
        r->end_window();
        // Stops here if the read failed, because the lookups below index the pixels without a
        // bounds check.
        ASSERT_EQ(out.width, kWidth);
        const auto at = [&](int x, int y) {
            const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(kWidth) + x) * 4;
            return std::array<int, 3>{out.rgba[i], out.rgba[i + 1], out.rgba[i + 2]};
        };
        EXPECT_EQ(at(2, kHeight / 2), (std::array<int, 3>{0, 255, 0}));
        // Rows 1 and 118 lie in the bars when there are any, and must stay black; without bars the
        // clear colour reaches them.
        EXPECT_EQ(at(2, 1), bar ? (std::array<int, 3>{0, 0, 0}) : (std::array<int, 3>{0, 255, 0}));
        EXPECT_EQ(at(2, kHeight - 2), bar ? (std::array<int, 3>{0, 0, 0}) : (std::array<int, 3>{0, 255, 0}));
    }
}

}  // namespace
}  // namespace kvr
