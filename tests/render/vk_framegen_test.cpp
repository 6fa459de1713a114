// Frame generation in the Vulkan back end on lavapipe, under the validation
// layer: the swapchain's image count, the switch, two presentations per
// window frame with the interpolated frame between the real ones, the
// frames that cannot interpolate, and failed constructions of an upscaler
// with frame generation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "render/fsr.h"
#include "render/vk.h"
#include "render/vk_renderer.h"
#include "tests/render/fsr_fail_guard.h"
#include "tests/render/render_fixtures.h"
#include "tests/render/vk_validated_fixture.h"

namespace kvr {
namespace {

TEST(VkSwapchainImages, OneMoreForFrameGenerationWithinTheSurfacesLimits) {
    struct Case {
        std::uint32_t min, max;
        bool frame_generation;
        std::uint32_t images;
    };
    const Case cases[] = {
        {2, 3, false, 3}, {3, 0, false, 4}, {3, 0, true, 5}, {1, 0, false, 3},
        {1, 0, true, 3},  {2, 0, true, 4},  {2, 3, true, 3}, {2, 2, true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(vk::swapchain_image_count(c.min, c.max, c.frame_generation), c.images)
            << c.min << " " << c.max << " " << c.frame_generation;
    }
}

TEST(VkSwapchainImages, TwoAreHeldAtOnceOnlyWithAnImageToSpare) {
    struct Case {
        std::uint32_t images, min;
        bool two;
    };
    // A swapchain capped at its least count (maxImageCount = minImageCount)
    // has no image to spare: a second acquisition could wait forever.
    const Case cases[] = {{5, 3, true}, {3, 2, true}, {4, 3, true}, {2, 2, false}, {3, 3, false}, {1, 1, false}};
    for (const Case& c : cases) EXPECT_EQ(vk::holds_two_images(c.images, c.min), c.two) << c.images << " " << c.min;
}

// Acquisitions still allowed to succeed before one fails as out of date;
// -1: none fails.
int acquisitions_left = -1;

VKAPI_ATTR VkResult VKAPI_CALL failing_acquire(VkDevice device, VkSwapchainKHR swapchain, std::uint64_t timeout,
                                               VkSemaphore semaphore, VkFence fence, std::uint32_t* index) {
    if (acquisitions_left == 0) return VK_ERROR_OUT_OF_DATE_KHR;
    if (acquisitions_left > 0) --acquisitions_left;
    return vkAcquireNextImageKHR(device, swapchain, timeout, semaphore, fence, index);
}

class VkFrameGen : public test::VkValidatedTest {
protected:
    void SetUp() override {
        test::VkValidatedTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(r->frame_generation_supported()) << "lavapipe runs the stand-in's frame generation";
        // A small square in the view's corner: the view counts as a 3-D view,
        // and the rest of it shows the clear colour.
        mesh = r->upload(test::screen_square(test::material("", {1, 1, 1}), 0.0f, -1.0f, 0.2f), glm::mat4(1.0f),
                         {});
    }
    void TearDown() override {
        if (r) r->destroy(mesh);
        test::VkValidatedTest::TearDown();
    }
    // One window frame: a view cleared to `clear` with the square, a 2-D
    // bar over it; returns the presentations it made.
    std::uint64_t frame(const glm::vec3& clear, int view_width = kWidth) {
        const std::uint64_t before = r->presents;
        r->begin_window(kWidth, kHeight);
        r->begin_frame(view_width, kHeight, clear);
        r->draw(mesh, glm::mat4(1.0f), test::unlit());
        r->begin_2d(kWidth, kHeight);
        r->quad(0, 60, kWidth, 1, nullptr, {1, 1, 1, 1}, {0, 0, 1, 1});
        r->end_window();
        return r->presents - before;
    }
    // The texel (x, y) of a display-size upscaler image, read back after the
    // frames so far; the image stays in the shader-read-only layout.
    std::array<std::uint8_t, 4> texel(const vk::ImageRes& image, int x, int y) {
        const VkDeviceSize bytes = VkDeviceSize(image.width) * VkDeviceSize(image.height) * 4;
        vk::Buffer buffer = r->make_buffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
        const vk::ImageUse sampled{VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_WRITE_BIT,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
        const vk::ImageUse source{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                                  VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
        r->immediate([&](VkCommandBuffer cmd) {
            vk::image_barrier(cmd, image.image, VK_IMAGE_ASPECT_COLOR_BIT, sampled, source);
            VkBufferImageCopy region{};
            region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
            region.imageExtent = {std::uint32_t(image.width), std::uint32_t(image.height), 1};
            vkCmdCopyImageToBuffer(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer.buffer, 1, &region);
            vk::image_barrier(cmd, image.image, VK_IMAGE_ASPECT_COLOR_BIT, source,
                              {VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT, VK_ACCESS_2_MEMORY_READ_BIT,
                               VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
            vk::global_barrier(cmd, VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                               VK_PIPELINE_STAGE_2_HOST_BIT, VK_ACCESS_2_HOST_READ_BIT);
        });
        std::array<std::uint8_t, 4> out{};
        std::memcpy(out.data(), static_cast<const std::uint8_t*>(buffer.mapped) + (std::size_t(y) * image.width + x) * 4,
                    4);
        r->free_buffer(buffer);
        return out;
    }
    void expect_texel(const vk::ImageRes& image, int x, int y, std::array<int, 3> want, int tolerance) {
        const auto got = texel(image, x, y);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
    }

    GpuMesh mesh;
};

TEST_F(VkFrameGen, TheSwitchNeedsTheDeviceAndTheUpscalerAndRemakesTheSwapchain) {
    EXPECT_FALSE(r->frame_generation());
    // Wanted while the upscaler is off: marked, not yet on.
    r->swapchain_dirty = false;
    r->set_frame_generation(true);
    EXPECT_TRUE(r->swapchain_dirty);
    EXPECT_TRUE(r->frame_generation_wanted);
    EXPECT_FALSE(r->frame_generation());
    r->set_upscaler(static_cast<std::int32_t>(FsrQuality::Quality));
    EXPECT_TRUE(r->frame_generation());
    // Asking again changes nothing, so the swapchain stays.
    r->swapchain_dirty = false;
    r->set_frame_generation(true);
    EXPECT_FALSE(r->swapchain_dirty);
    r->swapchain_dirty = true;

    // The swapchain made next holds the image of the interpolated frame too.
    frame({0, 0, 0});
    VkSurfaceCapabilitiesKHR caps{};
    ASSERT_EQ(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(r->physical_device, r->surface, &caps), VK_SUCCESS);
    EXPECT_EQ(r->swap_min_images, caps.minImageCount);
    EXPECT_GE(r->swap_images.size(), vk::swapchain_image_count(caps.minImageCount, caps.maxImageCount, true));
    if (caps.maxImageCount == 0) {
        EXPECT_GE(r->swap_images.size(), caps.minImageCount + 2);
    }

    r->set_frame_generation(false);
    EXPECT_TRUE(r->swapchain_dirty);
    EXPECT_FALSE(r->frame_generation());

    // A device without frame generation: the switch stays off and the
    // swapchain is left alone.
    r->frame_generation_available = false;
    r->swapchain_dirty = false;
    r->set_frame_generation(true);
    EXPECT_FALSE(r->frame_generation_wanted);
    EXPECT_FALSE(r->frame_generation());
    EXPECT_FALSE(r->swapchain_dirty);
}

TEST_F(VkFrameGen, TwoPresentationsPerFrameWithTheBlendOfTheLastTwoFirst) {
    r->set_upscaler(static_cast<std::int32_t>(FsrQuality::NativeAA));
    r->set_frame_generation(true);
    EXPECT_EQ(frame({1, 0, 0}), 2u);
    ASSERT_NE(r->fsr, nullptr);
    EXPECT_TRUE(r->fsr->generates());
    EXPECT_TRUE(r->fsr_frame_generation);
    ASSERT_NE(r->fsr_interpolated.image, VK_NULL_HANDLE);
    EXPECT_EQ(r->fsr_interpolated.width, kWidth);
    EXPECT_EQ(r->fsr_interpolated.height, kHeight);
    EXPECT_NE(r->interpolated_slot, 0u);
    EXPECT_NE(r->interpolated_slot, r->output_slot);
    EXPECT_EQ(r->interpolation_id, 1u);
    EXPECT_FALSE(r->interpolation_reset);
    // The first interpolation has nothing before it: the frame itself.
    expect_texel(r->fsr_interpolated, 120, 30, {255, 0, 0}, 2);

    // Red, then blue: the frame shown between them is half of each.
    EXPECT_EQ(frame({0, 0, 1}), 2u);
    EXPECT_EQ(r->interpolation_id, 2u);
    expect_texel(r->fsr_output, 120, 30, {0, 0, 255}, 2);
    expect_texel(r->fsr_interpolated, 120, 30, {128, 0, 128}, 3);
    // The square at rest stays where it is in both.
    expect_texel(r->fsr_interpolated, 10, 110, {255, 255, 255}, 3);

    // A swapchain that cannot spare an image for the pair (its count capped
    // at the surface's least) presents the real frame alone.
    const std::uint32_t least = r->swap_min_images;
    r->swap_min_images = static_cast<std::uint32_t>(r->swap_images.size());
    EXPECT_EQ(frame({0, 0, 1}), 1u);
    EXPECT_EQ(r->interpolation_id, 2u);
    r->swap_min_images = least;
    EXPECT_EQ(frame({0, 0, 1}), 2u);

    // A frame without a 3-D view has nothing to interpolate: one image.
    const std::uint64_t before = r->presents;
    r->begin_window(kWidth, kHeight);
    r->begin_2d(kWidth, kHeight);
    r->quad(0, 0, 10, 10, nullptr, {1, 1, 1, 1}, {0, 0, 1, 1});
    r->end_window();
    EXPECT_EQ(r->presents - before, 1u);

    // Switched off: the upscaler is made again without it, its image and
    // slot given back.
    const std::uint32_t slot = r->interpolated_slot;
    r->set_frame_generation(false);
    EXPECT_EQ(frame({0, 1, 0}), 1u);
    ASSERT_NE(r->fsr, nullptr);
    EXPECT_FALSE(r->fsr->generates());
    EXPECT_FALSE(r->fsr_frame_generation);
    EXPECT_EQ(r->fsr_interpolated.image, VK_NULL_HANDLE);
    EXPECT_EQ(r->interpolated_slot, 0u);
    // (The remade upscaler's output may have taken the slot straight back.)
    EXPECT_TRUE(std::find(r->free_slots.begin(), r->free_slots.end(), slot) != r->free_slots.end() ||
                r->output_slot == slot);
    // And on again: the first interpolation after the remake starts afresh.
    r->set_frame_generation(true);
    EXPECT_EQ(frame({1, 1, 0}), 2u);
    expect_texel(r->fsr_interpolated, 120, 30, {255, 255, 0}, 2);
}

TEST_F(VkFrameGen, AViewThatCannotBeUpscaledStillRendersBothImages) {
    r->set_upscaler(static_cast<std::int32_t>(FsrQuality::Quality));
    r->set_frame_generation(true);
    EXPECT_EQ(frame({1, 0, 0}), 2u);
    // A view 0 pixels wide: no upscaling, yet both acquired images are
    // rendered and readied for presentation. The swapchain is made afresh
    // so that the layer sees images never presented before.
    r->swapchain_dirty = true;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame({0, 1, 0}, 0), 2u);
    // Upscaling the usual view again.
    EXPECT_EQ(frame({0, 0, 1}), 2u);
    EXPECT_NE(r->fsr, nullptr);
}

TEST_F(VkFrameGen, AFailedAcquisitionSkipsTheFrameAndLeavesNothingSignalledOrHeld) {
    r->set_upscaler(static_cast<std::int32_t>(FsrQuality::Quality));
    r->set_frame_generation(true);
    EXPECT_EQ(frame({1, 0, 0}), 2u);
    r->acquire_image = failing_acquire;
    // The second of the pair fails, then the first: each frame is skipped
    // (nothing submitted, the slot kept) and the swapchain marked. The
    // image acquired first is given up with the swapchain, and its
    // semaphore's signal consumed, so the frames after are clean.
    for (const int left : {1, 0}) {
        SCOPED_TRACE(left);
        acquisitions_left = left;
        const std::uint32_t index = r->frame_index;
        const std::uint64_t counter = r->frame_counter;
        EXPECT_EQ(frame({0, 1, 0}), 0u);
        EXPECT_TRUE(r->swapchain_dirty);
        EXPECT_EQ(r->frame_index, index);
        EXPECT_EQ(r->frame_counter, counter + 1);
        acquisitions_left = -1;
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frame({0, 0, 1}), 2u);
    }
    r->acquire_image = vkAcquireNextImageKHR;
}

TEST_F(VkFrameGen, AFailedConstructionWithFrameGenerationLeavesItOffAndNothingBehind) {
    const std::string code = "failed: FfxErrorCode -2147483639";
    struct Case {
        const char* inject;
        const char* message;
    };
    // In the order the construction meets them: the upscaler's own steps,
    // then those of frame generation.
    const Case cases[] = {
        {"ffxGetInterfaceVK:1", "Vulkan backend "},
        {"ffxFsr3UpscalerContextCreate", "context creation "},
        {"create_backend_context:17", "context creation "},
        {"ffxFsr3UpscalerGetSharedResourceDescriptions", "shared resource descriptions "},
        {"create_resource:DilatedDepth", "shared resource "},
        {"create_resource:ReconstructedPrevNearestDepth", "shared resource "},
        {"ffxGetInterfaceVK:3", "Vulkan backend "},
        {"ffxOpticalflowContextCreate", "optical flow context creation "},
        {"ffxFrameInterpolationContextCreate", "frame interpolation context creation "},
        {"create_resource:PreviousInterpolationSource", "frame interpolation context creation "},
        {"create_backend_context:127", "shared resource context "},
        {"ffxOpticalflowGetSharedResourceDescriptions", "optical flow resource descriptions "},
        {"create_resource:OpticalFlowVector", "optical flow vector "},
        {"create_resource:OpticalFlowSceneChange", "optical flow scene change "},
    };
    frame({0, 0, 0});
    const std::size_t textures = r->textures.size();
    const std::size_t free_slots = r->free_slots.size();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inject);
        // As on a fresh device: upscaling and frame generation offered and on.
        r->upscaler_available = r->frame_generation_available = true;
        r->set_upscaler(static_cast<std::int32_t>(FsrQuality::Quality));
        r->set_frame_generation(true);
        std::string err;
        std::uint64_t presented = 0;
        {
            test::FsrFailGuard fail(c.inject);
            testing::internal::CaptureStderr();
            presented = frame({0, 0, 0});
            err = testing::internal::GetCapturedStderr();
        }
        EXPECT_NE(err.find(std::string("FSR 3.1.4 unavailable: FSR 3.1.4 ") + c.message + code + "\n"),
                  std::string::npos)
            << err;
        // Drawn without upscaling, one image; both switched off for good.
        EXPECT_EQ(presented, 1u);
        EXPECT_EQ(r->fsr, nullptr);
        EXPECT_EQ(r->upscaler(), -1);
        EXPECT_FALSE(r->upscaler_supported());
        EXPECT_FALSE(r->frame_generation_supported());
        EXPECT_FALSE(r->frame_generation());
        for (const vk::ImageRes* image : {&r->fsr_color, &r->fsr_motion, &r->fsr_depth, &r->fsr_reactive,
                                          &r->fsr_output, &r->fsr_interpolated}) {
            EXPECT_EQ(image->image, VK_NULL_HANDLE);
        }
        EXPECT_EQ(r->output_slot, 0u);
        EXPECT_EQ(r->interpolated_slot, 0u);
        EXPECT_EQ(r->textures.size(), textures);
        EXPECT_EQ(r->free_slots.size(), free_slots);
        r->set_upscaler(1);
        EXPECT_EQ(r->upscaler(), -1);
    }
    // Without an injected failure it works again.
    r->upscaler_available = r->frame_generation_available = true;
    r->set_upscaler(static_cast<std::int32_t>(FsrQuality::Quality));
    EXPECT_EQ(frame({0, 0, 0}), 2u);
    EXPECT_TRUE(r->fsr && r->fsr->generates());
}

}  // namespace
}  // namespace kvr
