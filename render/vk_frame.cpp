// The Vulkan back end's window frames: the drawing operations queue
// commands, end_window records them into one command buffer, submits it and
// presents; read_pixels renders the queued frame into a buffer instead.
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <cstring>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include "render/draw_rules.h"
#include "render/matrices.h"
#include "render/vk_renderer.h"

namespace kvr::vk {

namespace {

constexpr VkImageAspectFlags kColor = VK_IMAGE_ASPECT_COLOR_BIT;

// The stages and accesses of the window pass's images in their uses.
constexpr ImageUse kColorAttachment{VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT,
                                    VK_ACCESS_2_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                                    VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
constexpr ImageUse kDepthAttachment{
    VK_PIPELINE_STAGE_2_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_2_LATE_FRAGMENT_TESTS_BIT,
    VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
    VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL};
constexpr ImageUse kTransferSource{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
constexpr ImageUse kTransferDestination{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                        VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};

// An earlier use whose contents are not kept: the layout becomes undefined,
// yet the dependency still waits for `stage`.
constexpr ImageUse discarded(VkPipelineStageFlags2 stage, VkAccessFlags2 access = VK_ACCESS_2_NONE) {
    return {stage, access, VK_IMAGE_LAYOUT_UNDEFINED};
}

std::uint32_t float_bits(float f) {
    std::uint32_t u = 0;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

// The scissor of a pass rectangle (y from the top), clipped to the extent.
VkRect2D clipped(const std::array<std::int32_t, 4>& r, VkExtent2D extent) {
    const auto W = static_cast<std::int64_t>(extent.width);
    const auto H = static_cast<std::int64_t>(extent.height);
    const std::int64_t x0 = std::clamp<std::int64_t>(r[0], 0, W);
    const std::int64_t y0 = std::clamp<std::int64_t>(r[1], 0, H);
    const std::int64_t x1 = std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{r[0]} + r[2], 0), W);
    const std::int64_t y1 = std::min<std::int64_t>(std::max<std::int64_t>(std::int64_t{r[1]} + r[3], 0), H);
    VkRect2D s{};
    s.offset = {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0)};
    s.extent = {static_cast<std::uint32_t>(std::max<std::int64_t>(x1 - x0, 0)),
                static_cast<std::uint32_t>(std::max<std::int64_t>(y1 - y0, 0))};
    return s;
}

}  // namespace

std::size_t folded_clear(const std::vector<Command>& commands, VkExtent2D extent) {
    VkRect2D scissor{};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        if (c.kind == Command::kDraw) break;
        if (c.kind == Command::kPass) {
            scissor = clipped(c.rect, extent);
            continue;
        }
        // The first clear decides: a smaller one must stay where it is.
        const bool whole = scissor.offset.x == 0 && scissor.offset.y == 0 && scissor.extent.width == extent.width &&
                           scissor.extent.height == extent.height;
        if (whole) return i;
        if (scissor.extent.width != 0 && scissor.extent.height != 0) break;
    }
    return commands.size();
}

std::array<std::int32_t, 4> VkRenderer::from_bottom(std::int32_t x, std::int32_t y, std::int32_t w,
                                                    std::int32_t h) const {
    const auto H = static_cast<std::int32_t>(swap_extent.height);
    return {x, H - y - h, w, h};
}

void VkRenderer::begin_window(int /*width*/, int /*height*/) {
    FrameSlot& slot = frame_slots[frame_index];
    check(vkWaitForFences(logical_device, 1, &slot.fence, VK_TRUE, UINT64_MAX), "fence wait");
    process_retired();
    int w = 0, h = 0;
    if (!SDL_GetWindowSizeInPixels(window, &w, &h)) w = h = 0;
    if (swapchain_dirty || w != swap_window_w || h != swap_window_h) {
        check(vkDeviceWaitIdle(logical_device), "device wait");
        destroy_swapchain();
        create_swapchain();
        create_targets();
        swapchain_dirty = false;
    }
    commands.clear();
    cameras.clear();
    instances.clear();
    models.clear();
    camera_captured = false;
    scene_upscaled = false;
    in_frame = true;
    Command pass;
    pass.rect = {0, 0, static_cast<std::int32_t>(swap_extent.width), static_cast<std::int32_t>(swap_extent.height)};
    commands.push_back(pass);
}

void VkRenderer::begin_frame(int width, int height, const glm::vec3& clear) {
    // The first view of a window frame is the one upscaled: its render size
    // and this frame's jitter.
    if (quality >= 0 && !scene_upscaled && width > 0 && height > 0) {
        scene_upscaled = true;
        const VkExtent2D display{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
        fsr_render = Fsr3Upscaler::render_extent(display, static_cast<FsrQuality>(quality));
        const bool live = fsr && fsr_display.width == display.width && fsr_display.height == display.height &&
                          fsr_quality == quality;
        jitter = live ? fsr->jitter(frame_counter) : std::array<float, 2>{0.0f, 0.0f};
    }
    Command pass;
    pass.rect = from_bottom(viewport.x, viewport.y, width, height);
    commands.push_back(pass);
    Command c;
    c.kind = Command::kClear;
    c.rect = pass.rect;
    c.clear = clear;
    commands.push_back(c);
}

std::uint32_t VkRenderer::camera_index() {
    const glm::mat4 vp = proj * view;
    if (!camera_captured) {
        frame_proj = proj;
        view_proj = vp;
        camera_captured = true;
    }
    glm::mat4 p = proj;
    if (quality >= 0 && scene_upscaled) {
        // The jitter moves the picture by a fraction of a render pixel.
        const glm::vec3 shift(2.0f * jitter[0] / static_cast<float>(fsr_render.width),
                              -2.0f * jitter[1] / static_cast<float>(fsr_render.height), 0.0f);
        p = glm::translate(glm::mat4(1.0f), shift) * p;
    }
    CameraRecord rec;
    rec.view = view;
    rec.proj = p;
    rec.light = glm::vec4(glm::normalize(light_dir), 0.0f);
    rec.ambient = glm::vec4(ambient, 1.0f);
    rec.diffuse = glm::vec4(diffuse, 1.0f);
    rec.fog = glm::vec4(fog_color, fog ? 1.0f : 0.0f);
    rec.params = glm::vec4(fog_near, fog_far, time, 0.0f);
    rec.view_proj = vp;
    rec.prev_view_proj = prev_upscaled ? prev_view_proj : vp;
    if (!cameras.empty() && std::memcmp(&cameras.back(), &rec, sizeof rec) == 0) {
        return static_cast<std::uint32_t>(cameras.size() - 1);
    }
    cameras.push_back(rec);
    return static_cast<std::uint32_t>(cameras.size() - 1);
}

void VkRenderer::draw_sky(const std::array<const Texture*, 6>& faces) {
    const glm::mat4 model = glm::scale(glm::translate(glm::mat4(1.0f), camera_position(view)), glm::vec3(10.0f));
    const std::uint32_t cam = camera_index();
    for (std::uint32_t k = 0; k < 6; ++k) {
        Command c;
        c.kind = Command::kDraw;
        c.pipeline = kPipelineSky;
        c.vertex_buffer = sky_buffer.buffer;
        c.first = 6 * k;
        c.count = 6;
        c.push.model = c.push.prev_model = model;
        const Texture* t = faces[k] ? faces[k] : &white;
        c.push.params = {t->handle, kFlagUnlit | kFlagSky | (enhanced ? kFlagClouds : 0u), cam, 0};
        commands.push_back(c);
    }
}

void VkRenderer::draw(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) {
    const auto it = meshes.find(mesh.id);
    if (it == meshes.end()) return;
    const std::uint32_t cam = camera_index();
    glm::mat4 prev = model;
    if (opts.key != 0) {
        if (const auto p = prev_models.find(opts.key); p != prev_models.end()) prev = p->second;
    }
    for (const auto& d : mesh.draws) {
        const DrawRange r = resolve_draw(*this, mesh, d, opts);
        // A record changed by its holder must not draw past the buffer.
        if (r.first < 0 || r.count <= 0 || std::int64_t{r.first} + r.count > it->second.vertex_count) continue;
        Command c;
        c.kind = Command::kDraw;
        c.pipeline = r.blended ? kPipelineBlended : kPipelineOpaque;
        c.vertex_buffer = it->second.vertices.buffer;
        c.first = static_cast<std::uint32_t>(r.first);
        c.count = static_cast<std::uint32_t>(r.count);
        c.push.model = model;
        c.push.prev_model = prev;
        c.push.color = r.color;
        c.push.uv = opts.uv;
        std::uint32_t flags = !r.lit ? kFlagUnlit : (r.water ? kFlagWater : 0u);
        if (rt_enabled) flags |= kFlagRayQuery;
        c.push.params = {r.texture->handle, flags, cam, float_bits(r.relief)};
        commands.push_back(c);
    }
    keep_object(it->second, model, opts);
}

void VkRenderer::draw_outside_view(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) {
    // Unseen, the object still casts its shadow into the view and keeps its
    // motion history for the frame it comes back into view.
    const auto it = meshes.find(mesh.id);
    if (it != meshes.end()) keep_object(it->second, model, opts);
}

void VkRenderer::keep_object(const MeshRes& res, const glm::mat4& model, const DrawOpts& opts) {
    if (opts.key != 0) models[opts.key] = model;
    // Only the casters go into the frame's ray-tracing scene; blended and
    // unlit draws still receive its shadows.
    if (rt_enabled && opts.casts_shadow && !opts.unlit && res.blas) {
        instances.push_back({model, res.blas_address});
    }
}

void VkRenderer::begin_2d(int width, int height) {
    proj_2d = projection_2d(width, height);
    Command pass;
    pass.rect = from_bottom(viewport.x, viewport.y, viewport.z, viewport.w);
    commands.push_back(pass);
}

void VkRenderer::quad(float x, float y, float w, float h, const Texture* texture, const glm::vec4& color,
                      const glm::vec4& uv) {
    Command c;
    c.kind = Command::kDraw;
    c.pipeline = kPipelineQuad;
    c.count = 4;
    c.push.model = proj_2d;
    c.push.color = color;
    // Textures are stored bottom row first; v counts from the top here.
    c.push.uv = {uv.x, 1.0f - uv.y, uv.z, 1.0f - uv.w};
    c.push.rect = {x, y, w, h};
    c.push.params = {(texture ? texture : &white)->handle, 0, 0, 0};
    commands.push_back(c);
}

void VkRenderer::renew_acquired(VkSemaphore& semaphore) {
    // Consumes the pending signal with an empty submission that waits on it,
    // so that the next acquisition finds the semaphore unsignalled.
    VkSemaphoreSubmitInfo wait{};
    wait.sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
    wait.semaphore = semaphore;
    wait.stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    VkSubmitInfo2 si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    si.waitSemaphoreInfoCount = 1;
    si.pWaitSemaphoreInfos = &wait;
    if (vkQueueSubmit2(queue, 1, &si, VK_NULL_HANDLE) == VK_SUCCESS) {
        vkQueueWaitIdle(queue);
        return;
    }
    vkDeviceWaitIdle(logical_device);
    vkDestroySemaphore(logical_device, semaphore, nullptr);
    semaphore = VK_NULL_HANDLE;
    VkSemaphoreCreateInfo sci{};
    sci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    check(vkCreateSemaphore(logical_device, &sci, nullptr, &semaphore), "semaphore");
}

void VkRenderer::end_window() {
    if (!in_frame) return;
    in_frame = false;
    const auto now = std::chrono::steady_clock::now();
    frame_ms = std::clamp(std::chrono::duration<float, std::milli>(now - last_end).count(), 1.0f, 100.0f);
    last_end = now;
    Scene scene;
    if (quality >= 0) {
        scene = find_scene();
        if (scene.first >= 0) ensure_fsr(scene.extent);
    }
    const bool upscaled_view = scene.first >= 0 && fsr;
    const auto bookkeeping = [this, upscaled_view] {
        std::swap(models, prev_models);
        if (camera_captured) prev_view_proj = view_proj;
        if (upscaled_view) history_reset = false;
        prev_upscaled = upscaled_view;
        ++frame_counter;
    };
    if (!swapchain) {
        bookkeeping();
        return;
    }
    // With frame generation the interpolated frame takes an image of its
    // own, but only when the swapchain lets two be held at once: otherwise
    // the second acquisition could wait forever, and the real frame is
    // presented alone.
    const std::uint32_t count =
        upscaled_view && fsr_frame_generation &&
                holds_two_images(static_cast<std::uint32_t>(swap_images.size()), swap_min_images)
            ? 2
            : 1;
    FrameSlot& slot = frame_slots[frame_index];
    std::array<std::uint32_t, 2> indices{};
    for (std::uint32_t k = 0; k < count; ++k) {
        const VkResult acquired =
            acquire_image(logical_device, swapchain, UINT64_MAX, slot.acquired[k], VK_NULL_HANDLE, &indices[k]);
        if (acquired == VK_SUBOPTIMAL_KHR) swapchain_dirty = true;
        if (acquired == VK_SUCCESS || acquired == VK_SUBOPTIMAL_KHR) continue;
        // Nothing was signalled by the failed acquisition: the slot and its
        // semaphores stay as they were.
        swapchain_dirty = true;
        if (k > 0) {
            // The first image of the pair was acquired and is never
            // presented: its semaphore's signal is consumed here, and the
            // image is given back when begin_window remakes the swapchain.
            vkDeviceWaitIdle(logical_device);
            renew_acquired(slot.acquired[0]);
        }
        bookkeeping();
        return;
    }

    const VkImage interpolated_image = count == 2 ? swap_images[indices[0]] : VK_NULL_HANDLE;
    const VkImage image = swap_images[indices[count - 1]];
    try {
        check(vkResetCommandBuffer(slot.cmd, 0), "command buffer");
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        check(vkBeginCommandBuffer(slot.cmd, &begin), "command buffer");
        record(slot.cmd, slot, interpolated_image, image, nullptr);
        check(vkEndCommandBuffer(slot.cmd), "command buffer");
    } catch (...) {
        // The images stay acquired until the swapchain is made again; the
        // fence was not touched, so nothing waits for a submission that
        // never came.
        for (std::uint32_t k = 0; k < count; ++k) renew_acquired(slot.acquired[k]);
        swapchain_dirty = true;
        throw;
    }

    std::array<VkSemaphoreSubmitInfo, 2> waits{};
    std::array<VkSemaphoreSubmitInfo, 2> signals{};
    for (std::uint32_t k = 0; k < count; ++k) {
        waits[k].sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
        waits[k].semaphore = slot.acquired[k];
        waits[k].stageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        signals[k].sType = VK_STRUCTURE_TYPE_SEMAPHORE_SUBMIT_INFO;
        signals[k].semaphore = present_semaphores[indices[k]];
        signals[k].stageMask = VK_PIPELINE_STAGE_2_ALL_COMMANDS_BIT;
    }
    VkCommandBufferSubmitInfo cbi{};
    cbi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    cbi.commandBuffer = slot.cmd;
    VkSubmitInfo2 si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    si.waitSemaphoreInfoCount = count;
    si.pWaitSemaphoreInfos = waits.data();
    si.commandBufferInfoCount = 1;
    si.pCommandBufferInfos = &cbi;
    si.signalSemaphoreInfoCount = count;
    si.pSignalSemaphoreInfos = signals.data();
    // The fence is reset only right before the submit that signals it.
    check(vkResetFences(logical_device, 1, &slot.fence), "fence");
    const VkResult submitted_result = vkQueueSubmit2(queue, 1, &si, slot.fence);
    if (submitted_result != VK_SUCCESS) {
        // A fence that no submission will signal is replaced by a signalled
        // one, so the next begin_window does not wait forever.
        vkDeviceWaitIdle(logical_device);
        vkDestroyFence(logical_device, slot.fence, nullptr);
        VkFenceCreateInfo fci{};
        fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
        vkCreateFence(logical_device, &fci, nullptr, &slot.fence);
        swapchain_dirty = true;
        check(submitted_result, "queue submit");
    }
    slot.submission = ++submitted;

    // In acquisition order: the interpolated frame first, then the real one.
    for (std::uint32_t k = 0; k < count; ++k) {
        VkPresentInfoKHR present{};
        present.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
        present.waitSemaphoreCount = 1;
        present.pWaitSemaphores = &present_semaphores[indices[k]];
        present.swapchainCount = 1;
        present.pSwapchains = &swapchain;
        present.pImageIndices = &indices[k];
        const VkResult presented = vkQueuePresentKHR(queue, &present);
        ++presents;
        if (presented == VK_ERROR_OUT_OF_DATE_KHR || presented == VK_SUBOPTIMAL_KHR) swapchain_dirty = true;
    }
    bookkeeping();
    frame_index = 1 - frame_index;
}

void VkRenderer::record(VkCommandBuffer cmd, FrameSlot& slot, VkImage interpolated_image, VkImage image,
                        const Buffer* readback) {
    // The ray-tracing scene is rebuilt every frame, whether its rays are
    // switched on or not.
    if (rt_supported) prepare_tlas(slot);
    const std::size_t n = std::max<std::size_t>(1, cameras.size());
    if (slot.camera_buffer.size < n * sizeof(CameraRecord)) {
        // The slot's frame has completed (begin_window waited for it), so its
        // buffer and set are free to change.
        free_buffer(slot.camera_buffer);
        slot.camera_buffer = make_buffer(2 * n * sizeof(CameraRecord), VK_BUFFER_USAGE_STORAGE_BUFFER_BIT, true);
        VkDescriptorBufferInfo info{};
        info.buffer = slot.camera_buffer.buffer;
        info.range = VK_WHOLE_SIZE;
        VkWriteDescriptorSet write{};
        write.sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        write.dstSet = slot.set;
        write.dstBinding = 1;
        write.descriptorCount = 1;
        write.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        write.pBufferInfo = &info;
        vkUpdateDescriptorSets(logical_device, 1, &write, 0, nullptr);
    }
    if (cameras.empty()) {
        const CameraRecord none;
        std::memcpy(slot.camera_buffer.mapped, &none, sizeof none);
    } else {
        std::memcpy(slot.camera_buffer.mapped, cameras.data(), cameras.size() * sizeof(CameraRecord));
    }
    if (rt_supported) record_tlas(cmd, slot);
    const Scene scene = quality >= 0 && fsr ? find_scene() : Scene{};
    if (scene.first < 0 || scene.extent.width != fsr_display.width || scene.extent.height != fsr_display.height) {
        record_main(cmd, slot);
        finish_to(cmd, image, readback);
        // Nothing to interpolate from (a view with a side of 0): the image
        // acquired for the interpolated frame shows the real one as well,
        // so that every presented image holds a rendered frame.
        if (interpolated_image) blit_to_swap(cmd, interpolated_image);
        return;
    }
    record_upscaled(cmd, slot, scene);
    if (fsr_frame_generation && interpolated_image) {
        record_interpolated(cmd);
        record_main(cmd, slot, &scene, interpolated_slot);
        finish_to(cmd, interpolated_image, nullptr);
    }
    record_main(cmd, slot, &scene, output_slot);
    finish_to(cmd, image, readback);
}

void VkRenderer::record_main(VkCommandBuffer cmd, FrameSlot& slot, const Scene* scene, std::uint32_t scene_slot) {
    const bool multisampled = samples != VK_SAMPLE_COUNT_1_BIT;
    // The targets are shared by both frames in flight: each first waits for
    // the earlier frame's last use of it (the resolve target was last read
    // by a copy or a blit).
    if (multisampled) {
        image_barrier(cmd, color_target.image, kColor,
                      discarded(VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT),
                      kColorAttachment);
    }
    image_barrier(cmd, resolve_target.image, kColor, discarded(VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT), kColorAttachment);
    image_barrier(cmd, depth_target.image, VK_IMAGE_ASPECT_DEPTH_BIT,
                  discarded(kDepthAttachment.stage, VK_ACCESS_2_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT), kDepthAttachment);

    // A first clear that covers the whole window before anything is drawn
    // (a 3-D view filling the window) becomes the pass's own clear: the
    // attachments are cleared once, as the pass begins, instead of twice.
    const std::size_t folded = folded_clear(commands, swap_extent);
    const glm::vec3 first_clear = folded < commands.size() ? commands[folded].clear : glm::vec3(0.0f);

    VkRenderingAttachmentInfo color{};
    color.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    color.imageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    color.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    color.clearValue.color = {{first_clear.r, first_clear.g, first_clear.b, 1.0f}};
    if (multisampled) {
        color.imageView = color_target.view;
        color.storeOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        color.resolveMode = VK_RESOLVE_MODE_AVERAGE_BIT;
        color.resolveImageView = resolve_target.view;
        color.resolveImageLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    } else {
        color.imageView = resolve_target.view;
        color.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    }
    const VkRenderingAttachmentInfo depth = depth_attachment(depth_target.view, VK_ATTACHMENT_STORE_OP_DONT_CARE);
    VkRenderingInfo ri{};
    ri.sType = VK_STRUCTURE_TYPE_RENDERING_INFO;
    ri.renderArea.extent = swap_extent;
    ri.layerCount = 1;
    ri.colorAttachmentCount = 1;
    ri.pColorAttachments = &color;
    ri.pDepthAttachment = &depth;
    vkCmdBeginRendering(cmd, &ri);
    vkCmdBindDescriptorSets(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline_layout, 0, 1, &slot.set, 0, nullptr);

    int bound_pipeline = -1;
    VkBuffer bound_buffer = VK_NULL_HANDLE;
    VkRect2D scissor{};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        const bool in_view = scene && scene->first <= static_cast<std::int32_t>(i) &&
                             static_cast<std::int32_t>(i) < scene->end;
        switch (c.kind) {
        case Command::kPass: {
            // A negative height turns y up, as in OpenGL: the pass's bottom
            // row is the viewport's y origin.
            VkViewport vp{};
            vp.x = static_cast<float>(c.rect[0]);
            vp.y = static_cast<float>(c.rect[1] + c.rect[3]);
            vp.width = static_cast<float>(c.rect[2]);
            vp.height = -static_cast<float>(c.rect[3]);
            vp.maxDepth = 1.0f;
            if (vp.width <= 0.0f) vp.width = 1.0f;  // a viewport needs a width; the scissor is empty then
            vkCmdSetViewport(cmd, 0, 1, &vp);
            scissor = clipped(c.rect, swap_extent);
            vkCmdSetScissor(cmd, 0, 1, &scissor);
            break;
        }
        case Command::kClear: {
            if (scissor.extent.width == 0 || scissor.extent.height == 0) break;
            if (i != folded) {
                std::array<VkClearAttachment, 2> clears{};
                clears[0].aspectMask = VK_IMAGE_ASPECT_COLOR_BIT;
                clears[0].clearValue.color = {{c.clear.r, c.clear.g, c.clear.b, 1.0f}};
                clears[1].aspectMask = VK_IMAGE_ASPECT_DEPTH_BIT;
                clears[1].clearValue.depthStencil = {1.0f, 0};
                VkClearRect rect{};
                rect.rect = scissor;
                rect.layerCount = 1;
                vkCmdClearAttachments(cmd, static_cast<std::uint32_t>(clears.size()), clears.data(), 1, &rect);
            }
            if (in_view) {
                // The upscaled picture covers the view.
                const float w = static_cast<float>(scene->extent.width);
                const float h = static_cast<float>(scene->extent.height);
                PushBlock push;
                push.model = projection_2d(static_cast<int>(scene->extent.width),
                                           static_cast<int>(scene->extent.height));
                push.rect = {0.0f, 0.0f, w, h};
                push.params = {scene_slot, 0, 0, 0};
                vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[kPipelineQuad]);
                bound_pipeline = kPipelineQuad;
                vkCmdPushConstants(cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT,
                                   0, sizeof(PushBlock), &push);
                vkCmdDraw(cmd, 4, 1, 0, 0);
            }
            break;
        }
        case Command::kDraw: {
            if (scissor.extent.width == 0 || scissor.extent.height == 0) break;
            // The view's meshes and sky are in the upscaled picture.
            if (in_view && c.pipeline != kPipelineQuad) break;
            if (bound_pipeline != c.pipeline) {
                vkCmdBindPipeline(cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipelines[c.pipeline]);
                bound_pipeline = c.pipeline;
            }
            if (c.pipeline != kPipelineQuad && bound_buffer != c.vertex_buffer) {
                const VkDeviceSize offset = 0;
                vkCmdBindVertexBuffers(cmd, 0, 1, &c.vertex_buffer, &offset);
                bound_buffer = c.vertex_buffer;
            }
            vkCmdPushConstants(cmd, pipeline_layout, VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT, 0,
                               sizeof(PushBlock), &c.push);
            vkCmdDraw(cmd, c.count, 1, c.first, 0);
            break;
        }
        }
    }
    vkCmdEndRendering(cmd);
}

void VkRenderer::finish_to(VkCommandBuffer cmd, VkImage image, const Buffer* readback) {
    image_barrier(cmd, resolve_target.image, kColor,
                  {VK_PIPELINE_STAGE_2_COLOR_ATTACHMENT_OUTPUT_BIT, VK_ACCESS_2_COLOR_ATTACHMENT_WRITE_BIT,
                   VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL},
                  kTransferSource);
    if (readback) {
        VkBufferImageCopy region{};
        region.imageSubresource.aspectMask = kColor;
        region.imageSubresource.layerCount = 1;
        region.imageExtent = {swap_extent.width, swap_extent.height, 1};
        vkCmdCopyImageToBuffer(cmd, resolve_target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, readback->buffer, 1,
                               &region);
        VkBufferMemoryBarrier2 b{};
        b.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER_2;
        b.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
        b.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
        b.dstStageMask = VK_PIPELINE_STAGE_2_HOST_BIT;
        b.dstAccessMask = VK_ACCESS_2_HOST_READ_BIT;
        b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.buffer = readback->buffer;
        b.size = VK_WHOLE_SIZE;
        VkDependencyInfo dep{};
        dep.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
        dep.bufferMemoryBarrierCount = 1;
        dep.pBufferMemoryBarriers = &b;
        vkCmdPipelineBarrier2(cmd, &dep);
    }
    if (image) blit_to_swap(cmd, image);
}

void VkRenderer::blit_to_swap(VkCommandBuffer cmd, VkImage image) {
    // The acquisition semaphore is waited for at the transfer stage.
    image_barrier(cmd, image, kColor, discarded(VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT), kTransferDestination);
    VkImageBlit blit{};
    blit.srcSubresource = {kColor, 0, 0, 1};
    blit.srcOffsets[1] = {static_cast<std::int32_t>(swap_extent.width),
                          static_cast<std::int32_t>(swap_extent.height), 1};
    blit.dstSubresource = {kColor, 0, 0, 1};
    blit.dstOffsets[1] = blit.srcOffsets[1];
    vkCmdBlitImage(cmd, resolve_target.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_NEAREST);
    image_barrier(cmd, image, kColor, kTransferDestination,
                  {VK_PIPELINE_STAGE_2_NONE, VK_ACCESS_2_NONE, VK_IMAGE_LAYOUT_PRESENT_SRC_KHR});
}

Image VkRenderer::read_pixels(int /*width*/, int /*height*/) {
    Image out;
    if (!in_frame || !swapchain) return out;
    if (quality >= 0) {
        const Scene scene = find_scene();
        if (scene.first >= 0) ensure_fsr(scene.extent);
    }
    const std::size_t bytes = std::size_t{swap_extent.width} * swap_extent.height * 4;
    Buffer buffer = make_buffer(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT, true);
    try {
        immediate([&](VkCommandBuffer cmd) { record(cmd, frame_slots[frame_index], VK_NULL_HANDLE, VK_NULL_HANDLE, &buffer); });
    } catch (...) {
        free_buffer(buffer);
        throw;
    }
    out.width = static_cast<std::int32_t>(swap_extent.width);
    out.height = static_cast<std::int32_t>(swap_extent.height);
    const auto* p = static_cast<const std::uint8_t*>(buffer.mapped);
    out.rgba.assign(p, p + bytes);
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) out.rgba[i] = 255;
    free_buffer(buffer);
    return out;
}

}  // namespace kvr::vk
