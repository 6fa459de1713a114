// The Vulkan back end's upscaled 3-D view: the view is rendered at the
// upscaler's render size with jitter and screen motion, upscaled into a
// display-size picture, and that picture is drawn where the view goes. With
// frame generation a picture interpolated between the previous and this
// upscaled picture is drawn there too, into the frame presented first.
#include <cmath>
#include <cstdio>
#include <exception>

#include "render/vk_renderer.h"

namespace kvr::vk {

namespace {

// Turns the mesh draws of a recorded command list into an upscaled picture, and optionally an
// in-between one. find_scene picks the command range, and ensure_fsr builds images, descriptor
// slots and the upscaler to fit it. record_upscaled then replays the range and dispatches the
// upscale, and record_interpolated reads that result, so it has to be recorded after it. The
// methods share the image layouts they leave behind and the reset flags that tell the upscaler to
// drop its history. destroy_fsr undoes a complete or half-finished setup.
constexpr VkImageAspectFlags kColor = VK_IMAGE_ASPECT_COLOR_BIT;

constexpr ImageUse kComputeRead{VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                                VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};

// Describes an image to the upscaler. Format and usage are passed in by hand, so each caller must
// give the same constants that ensure_fsr created the image with.
Fsr3Upscaler::ImageRef ref(const ImageRes& image, VkFormat format, VkImageUsageFlags usage) {
    return {image.image, format,
            VkExtent2D{static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height)}, usage};
}

constexpr VkImageUsageFlags kRenderUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
constexpr VkImageUsageFlags kDepthUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
// Transfer destination is needed because the mask gets its content from a clear command; no draw
// or dispatch here writes it.
constexpr VkImageUsageFlags kReactiveUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
// Storage lets compute shaders write the picture, sampled lets the composite read it, and transfer
// destination allows the first clear.
constexpr VkImageUsageFlags kOutputUsage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                           VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;

}  // namespace

// Finds the first pass that begins with a clear and holds at least one draw that is not a quad.
// The range runs from the pass command up to, but not including, the next pass or the end of the
// list. With pass, clear, quad, mesh, pass at 0 to 4, i is 1, end is 4, the mesh at 3 matches and
// the range is 0 to 4. With no match a default Scene comes back.
VkRenderer::Scene VkRenderer::find_scene() const {
    const auto n = static_cast<std::int32_t>(commands.size());
    for (std::int32_t i = 1; i + 1 < n; ++i) {
        if (commands[i - 1].kind != Command::kPass || commands[i].kind != Command::kClear) continue;
        std::int32_t end = i + 1;
        while (end < n && commands[end].kind != Command::kPass) ++end;
        for (std::int32_t k = i + 1; k < end; ++k) {
            if (commands[k].kind == Command::kDraw && commands[k].pipeline != kPipelineQuad) {
                const auto& rect = commands[i - 1].rect;
                // A negative width or height would wrap to a huge unsigned value, so it is clamped
                // to 0, a size ensure_fsr turns away.
                return {i - 1, end,
                        VkExtent2D{static_cast<std::uint32_t>(std::max(rect[2], 0)),
                                   static_cast<std::uint32_t>(std::max(rect[3], 0))},
                        commands[i].clear};
            }
        }
    }
    return {};
}

// Makes the upscaler match the display size, quality and frame generation setting, and costs
// nothing when all of them are unchanged. With a negative quality or an empty size it returns at
// once and leaves existing resources alone. Any other change rebuilds everything, which waits for
// the device to go idle.
void VkRenderer::ensure_fsr(VkExtent2D display) {
    if (quality < 0 || display.width == 0 || display.height == 0) return;
    const bool interpolates = frame_generation_wanted && frame_generation_available;
    if (fsr && fsr_display.width == display.width && fsr_display.height == display.height && fsr_quality == quality &&
        fsr_frame_generation == interpolates) {
        return;
    }
    destroy_fsr();
    const VkExtent2D render = Fsr3Upscaler::render_extent(display, static_cast<FsrQuality>(quality));
    const auto rw = static_cast<std::int32_t>(render.width), rh = static_cast<std::int32_t>(render.height);
    const auto dw = static_cast<std::int32_t>(display.width), dh = static_cast<std::int32_t>(display.height);
    try {
        fsr_color = make_image(rw, rh, kColorFormat, kRenderUsage, 1, VK_SAMPLE_COUNT_1_BIT, kColor);
        fsr_motion = make_image(rw, rh, kMotionFormat, kRenderUsage, 1, VK_SAMPLE_COUNT_1_BIT, kColor);
        fsr_depth = make_image(rw, rh, kDepthFormat, kDepthUsage, 1, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_ASPECT_DEPTH_BIT);
        fsr_reactive = make_image(rw, rh, VK_FORMAT_R8_UNORM, kReactiveUsage, 1, VK_SAMPLE_COUNT_1_BIT, kColor);
        fsr_output = make_image(dw, dh, kColorFormat, kOutputUsage, 1, VK_SAMPLE_COUNT_1_BIT, kColor);
        if (interpolates) {
            fsr_interpolated = make_image(dw, dh, kColorFormat, kOutputUsage, 1, VK_SAMPLE_COUNT_1_BIT, kColor);
        }
        // The reactive mask stays empty; the output and the interpolated
        // frame start black.
        immediate([&](VkCommandBuffer cmd) {
            const ImageUse dst{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
            const ImageUse sampled{VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                                   VK_ACCESS_2_SHADER_SAMPLED_READ_BIT, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            // The interpolated image exists only with frame generation, hence the null test.
            // Ending in the shader-read layout matters: record_interpolated names that layout as
            // the old one, even on its first run.
            for (const ImageRes* image : {&fsr_reactive, &fsr_output, &fsr_interpolated}) {
                if (!image->image) continue;
                image_barrier(cmd, image->image, kColor, {}, dst);
                const VkClearColorValue black{{0.0f, 0.0f, 0.0f, 1.0f}};
                VkImageSubresourceRange range{kColor, 0, 1, 0, 1};
                vkCmdClearColorImage(cmd, image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &black, 1, &range);
                image_barrier(cmd, image->image, kColor, dst, sampled);
            }
        });
    } catch (...) {
        // Images made before the failure are freed here, then the error goes on to the caller.
        destroy_fsr();
        throw;
    }
    // A failure to create the upscaler is not passed on. It switches upscaling and frame
    // generation off, and the quality of -1 makes later calls return at the first test instead of
    // trying again.
    try {
        fsr = std::make_unique<Fsr3Upscaler>(physical_device, logical_device, render, display, false,
                                             interpolates ? kColorFormat : VK_FORMAT_UNDEFINED);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "FSR 3.1.4 unavailable: %s\n", e.what());
        upscaler_available = false;
        frame_generation_available = false;
        quality = -1;
        destroy_fsr();
        return;
    }
    output_slot = alloc_slot();
    write_texture_slot(output_slot, fsr_output.view, false);
    if (interpolates) {
        interpolated_slot = alloc_slot();
        write_texture_slot(interpolated_slot, fsr_interpolated.view, false);
    }
    fsr_render = render;
    fsr_frame_generation = interpolates;
    fsr_display = display;
    // The new images hold no earlier frame, so both the upscale and the interpolation have to
    // start without history.
    interpolation_reset = true;
    history_reset = true;
    fsr_quality = quality;
}

// Frees whatever exists and may be called repeatedly. The colour image is the first one ensure_fsr
// makes, so testing it also catches a setup that stopped halfway.
void VkRenderer::destroy_fsr() {
    if (!fsr && !fsr_output.image && !fsr_color.image && !fsr_interpolated.image) return;
    // Frames still in flight may use these images and descriptors, so the device must finish
    // before anything is released.
    vkDeviceWaitIdle(logical_device);
    fsr.reset();
    for (ImageRes* image : {&fsr_color, &fsr_motion, &fsr_depth, &fsr_reactive, &fsr_output, &fsr_interpolated}) {
        free_image(*image);
    }
    // Slot 0 stands for no slot. Zeroing the number after handing it back keeps a second call from
    // freeing it twice.
    for (std::uint32_t* slot : {&output_slot, &interpolated_slot}) {
        if (*slot != 0) free_slots.push_back(*slot);
        *slot = 0;
    }
    fsr_frame_generation = false;
    fsr_display = VkExtent2D{};
}

// Draws the scene's meshes into the low-resolution colour, motion and depth images, then records
// the upscale into fsr_output. Needs a successful ensure_fsr and must be called outside any
// rendering, since it begins its own.
void VkRenderer::record_upscaled(VkCommandBuffer cmd, FrameSlot& slot, const Scene& scene) {
    const ImageUse attachment{VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                              VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    const ImageUse depth_attachment{
        VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
        VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
        VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL};
    // The previous frame's upscale read these images last.
    const ImageUse was_read{VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_NONE, VK_IMAGE_LAYOUT_UNDEFINED};
    image_barrier(cmd, fsr_color.image, kColor, was_read, attachment);
    image_barrier(cmd, fsr_motion.image, kColor, was_read, attachment);
    image_barrier(cmd, fsr_depth.image, VK_IMAGE_ASPECT_DEPTH_BIT, was_read, depth_attachment);

    std::array<VkRenderingAttachmentInfo, 2> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) {
        colors[i].sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
        colors[i].imageView = i == 0 ? fsr_color.view : fsr_motion.view;
        colors[i].imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        colors[i].loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
        colors[i].storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    }
    colors[0].clearValue.color = {{scene.clear.r, scene.clear.g, scene.clear.b, 1.0f}};
    colors[1].clearValue.color = {{0.0f, 0.0f, 0.0f, 0.0f}};
    // The vk:: prefix is required, as the local depth_attachment above hides the function. Depth
    // is stored because the upscaler reads it afterwards.
    const VkRenderingAttachmentInfo depth = vk::depth_attachment(fsr_depth.view, VK_ATTACHMENT_STORE_OP_STORE);
    VkRenderingInfo ri{};
    ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    ri.renderArea.extent = fsr_render;
    ri.layerCount = 1;
    ri.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
    ri.pColorAttachments = colors.data();
    ri.pDepthAttachment = &depth;
    vkCmdBeginRendering(cmd, &ri);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &slot.set, 0, nullptr);
    VkViewport vp{};
    // The negative height flips the picture so that clip-space y points up. At a height of 720, y
    // = 1 lands on 720 - 720 = row 0 and y = -1 on row 720.
    vp.y = static_cast<float>(fsr_render.height);
    vp.width = static_cast<float>(fsr_render.width);
    vp.height = -static_cast<float>(fsr_render.height);
    vp.maxDepth = 1.0f;
    vkCmdSetViewport(cmd, 0, 1, &vp);
    const VkRect2D scissor{{0, 0}, fsr_render};
    vkCmdSetScissor(cmd, 0, 1, &scissor);
    int bound_pipeline = -1;
    VkBuffer bound_buffer = VK_NULL_HANDLE;
    for (std::int32_t i = scene.first; i < scene.end; ++i) {
        const Command& c = commands[static_cast<std::size_t>(i)];
        // Quads in the range are skipped and so never reach the upscaler's input.
        if (c.kind != Command::kDraw || c.pipeline == kPipelineQuad) continue;
        // Moves from a normal pipeline to its upscaled-view version, which writes two attachments
        // with one sample. This relies on create_pipelines listing both groups in the same order.
        const int pipeline = c.pipeline + kUpscaledPipelines;
        if (bound_pipeline != pipeline) {
            vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[static_cast<std::size_t>(pipeline)]);
            bound_pipeline = pipeline;
        }
        if (bound_buffer != c.vertex_buffer) {
            const VkDeviceSize offset = 0;
            vkCmdBindVertexBuffers(cmd, 0, 1, &c.vertex_buffer, &offset);
            bound_buffer = c.vertex_buffer;
        }
        vkCmdPushConstants(cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                           sizeof(PushBlock), &c.push);
        vkCmdDraw(cmd, c.count, 1, c.first, 0);
    }
    vkCmdEndRendering(cmd);
    image_barrier(cmd, fsr_color.image, kColor, attachment, kComputeRead);
    image_barrier(cmd, fsr_motion.image, kColor, attachment, kComputeRead);
    image_barrier(cmd, fsr_depth.image, VK_IMAGE_ASPECT_DEPTH_BIT, depth_attachment,
                  {VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
    // The previous frame's composite sampled the output.
    global_barrier(cmd, VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                   VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                   VK_ACCESS_2_SHADER_SAMPLED_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_READ_BIT |
                       VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT);

    Fsr3Upscaler::Dispatch d;
    d.cmd = cmd;
    d.color = ref(fsr_color, kColorFormat, kRenderUsage);
    d.depth = ref(fsr_depth, kDepthFormat, kDepthUsage);
    d.motion = ref(fsr_motion, kMotionFormat, kRenderUsage);
    d.reactive = ref(fsr_reactive, VK_FORMAT_R8_UNORM, kReactiveUsage);
    d.output = ref(fsr_output, kColorFormat, kOutputUsage);
    // Has to be the same jitter the meshes were drawn with, or the upscaler lines up its samples
    // wrongly.
    d.jitter_offset = jitter;
    d.frame_time_ms = frame_ms;
    d.sharpness = 0.3f;
    d.near = 0.1f;
    d.far = 3000.0f;
    // Recovers the vertical field of view in radians from the projection's y scale: 1.732 gives 2
    // * atan(0.577), about 1.047 or 60 degrees.
    d.fov_y = 2.0f * std::atan(1.0f / frame_proj[1][1]);
    // History is dropped on request and also when the previous frame was not upscaled, as the
    // stored history would then be out of date.
    d.reset = history_reset || !prev_upscaled;
    fsr->dispatch(d);
    // The composite samples the output; interpolation reads it too.
    global_barrier(cmd, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                   VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                   VK_ACCESS_2_SHADER_SAMPLED_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_READ_BIT);
}

// Records the in-between picture from fsr_output. Needs frame generation to have been on in
// ensure_fsr, since fsr_interpolated is null otherwise.
void VkRenderer::record_interpolated(VkCommandBuffer cmd) {
    const ImageUse general{VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT,
                           VK_ACCESS_2_SHADER_STORAGE_READ_BIT | VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT |
                               VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                           VK_IMAGE_LAYOUT_GENERAL};
    const ImageUse sampled{VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
    // The previous frame's composite sampled the interpolated frame last.
    image_barrier(cmd, fsr_interpolated.image, kColor, sampled, general);
    // The same test as in record_upscaled, so history_reset must not be cleared between the two
    // calls.
    const bool reset = history_reset || !prev_upscaled;
    Fsr3Upscaler::Interpolation in;
    in.cmd = cmd;
    in.source = ref(fsr_output, kColorFormat, kOutputUsage);
    in.output = ref(fsr_interpolated, kColorFormat, kOutputUsage);
    in.frame_time_ms = frame_ms;
    in.near = 0.1f;
    in.far = 3000.0f;
    in.fov_y = 2.0f * std::atan(1.0f / frame_proj[1][1]);
    // interpolation_reset adds a case of its own: the first interpolation after a rebuild. It is
    // cleared below once that one is recorded.
    in.reset = reset || interpolation_reset;
    // Goes up by one for each interpolation recorded, not for each frame drawn.
    in.frame_id = ++interpolation_id;
    fsr->interpolate(in);
    interpolation_reset = false;
    image_barrier(cmd, fsr_interpolated.image, kColor, general, sampled);
    global_barrier(cmd, VK_PIPELINE_STAGE_2_COMPUTE_SHADER_BIT, VK_ACCESS_2_SHADER_STORAGE_WRITE_BIT,
                   VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT);
}

}  // namespace kvr::vk
