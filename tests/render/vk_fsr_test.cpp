// The Vulkan back end's upscaled 3-D view on lavapipe, under the validation
// layer: the render size of each quality mode, and the upscaled picture
// against the one drawn at full size, with the 2-D overlay still at display
// resolution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "gamedata/image.h"
#include "render/fsr.h"
#include "render/vk.h"
#include "render/vk_renderer.h"
#include "tests/render/gl_fixture.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_validated_fixture.h"

namespace kvr {
namespace {

using test::pixel_near;

class VkFsr : public test::VkValidatedTest {
protected:
    void SetUp() override {
        test::VkValidatedTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(r->upscaler_supported());
        // Red on the left half, green on the right, drawn unlit at depth 0.
        red = r->upload(test::screen_square(test::material("", {1, 0, 0}), 0.0f, -1.0f, 1.0f), glm::mat4(1.0f), {});
        green = r->upload(test::screen_square(test::material("", {0, 1, 0}), 0.0f, 0.0f, 1.0f), glm::mat4(1.0f), {});
    }
    void TearDown() override {
        if (r) {
            r->destroy(red);
            r->destroy(green);
        }
        test::VkValidatedTest::TearDown();
    }
    // One window frame: the view, then a white 2-D bar 1 pixel high.
    Image frame(bool end = true) {
        begin({0, 0, 1});
        r->draw(red, glm::mat4(1.0f), test::unlit());
        r->draw(green, glm::mat4(1.0f), test::unlit());
        r->begin_2d(kWidth, kHeight);
        r->quad(0, 60, kWidth, 1, nullptr, {1, 1, 1, 1}, {0, 0, 1, 1});
        Image out = read();
        if (end) r->end_window();
        return out;
    }

    GpuMesh red, green;
};

TEST_F(VkFsr, EachQualityModeRendersTheViewAtItsSize) {
    const VkExtent2D display{kWidth, kHeight};
    for (const FsrQuality mode : {FsrQuality::NativeAA, FsrQuality::Quality, FsrQuality::Balanced,
                                  FsrQuality::Performance, FsrQuality::UltraPerformance}) {
        SCOPED_TRACE(static_cast<int>(mode));
        r->set_upscaler(static_cast<std::int32_t>(mode));
        frame();
        frame();
        const VkExtent2D render = Fsr3Upscaler::render_extent(display, mode);
        EXPECT_EQ(r->fsr_render.width, render.width);
        EXPECT_EQ(r->fsr_render.height, render.height);
        EXPECT_EQ(r->fsr_color.width, static_cast<std::int32_t>(render.width));
        EXPECT_EQ(r->fsr_color.height, static_cast<std::int32_t>(render.height));
        EXPECT_EQ(r->fsr_output.width, kWidth);
        EXPECT_EQ(r->fsr_output.height, kHeight);
        ASSERT_NE(r->fsr, nullptr);
        EXPECT_TRUE(r->prev_upscaled);
    }
    // Performance halves each side.
    EXPECT_EQ(Fsr3Upscaler::render_extent(display, FsrQuality::Performance).width, 80u);
    // Off again: the view is drawn at full size without the upscaler.
    r->set_upscaler(-1);
    frame();
    EXPECT_FALSE(r->prev_upscaled);
}

TEST_F(VkFsr, UpscaledViewMatchesTheFullSizeOneAwayFromEdgesAndTheOverlayStaysSharp) {
    const Image native = frame();
    r->set_upscaler(static_cast<std::int32_t>(FsrQuality::Performance));
    frame();
    const Image upscaled = frame();
    if (const char* dir = std::getenv("KVR_TEST_PICTURES")) {
        save_png(std::string(dir) + "/fsr native.png", native);
        save_png(std::string(dir) + "/fsr performance.png", upscaled);
    }
    for (const Image* img : {&native, &upscaled}) {
        EXPECT_TRUE(pixel_near(*img, 30, 30, {255, 0, 0}, 8));
        EXPECT_TRUE(pixel_near(*img, 130, 90, {0, 255, 0}, 8));
        // The bar is drawn over the upscaled picture at display resolution:
        // one white row between coloured ones.
        EXPECT_TRUE(pixel_near(*img, 30, 60, {255, 255, 255}, 3));
        EXPECT_FALSE(pixel_near(*img, 30, 58, {255, 255, 255}, 60));
        EXPECT_FALSE(pixel_near(*img, 30, 62, {255, 255, 255}, 60));
    }
    EXPECT_LT(test::mean_difference(native, upscaled, 0, 0, kWidth, kHeight), 12.0);
    // The edge between the halves: sharp at full size, filtered from the
    // half-size render when upscaled.
    EXPECT_TRUE(pixel_near(native, 79, 30, {255, 0, 0}, 3));
    EXPECT_TRUE(pixel_near(upscaled, 79, 30, {128, 128, 0}, 40));
}

}  // namespace
}  // namespace kvr
