// The Vulkan back end's buffers, images, one-shot submissions, textures in
// their bindless slots, meshes, and the deferred destruction of what the
// GPU may still be using.
#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "render/vk_renderer.h"

namespace kvr::vk {

namespace {

// Returns the lowest-numbered memory type that the resource allows and that has all the wanted
// properties; extra properties don't matter. Bit i of `allowed` stands for type i, so 0b1010
// leaves only types 1 and 3 to look at. Vulkan orders its types so that the first match is the one
// to prefer. With no match it throws, which the callers' catch blocks rely on to free what they
// have made.
std::uint32_t memory_type(const VkPhysicalDeviceMemoryProperties& props, std::uint32_t allowed,
                          VkMemoryPropertyFlags wanted) {
    for (std::uint32_t i = 0; i < props.memoryTypeCount; ++i) {
        if ((allowed & (1u << i)) && (props.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    }
    throw std::runtime_error("no suitable Vulkan memory type");
}

// Mip levels of a full chain for a picture whose larger side is `side` (at
// least 1): floor(log2(side)) + 1.
std::uint32_t mip_levels(std::int32_t side) {
    // Level 0 counts even for a side of 1. A side of 300 goes 150, 75, 37, 18, 9, 4, 2, 1, which
    // is eight halvings and so nine levels.
    std::uint32_t levels = 1;
    while (side > 1) {
        side /= 2;
        ++levels;
    }
    return levels;
}

}  // namespace

// Names no buffer or image, so it orders memory but cannot change an image's layout; image_barrier
// does that.
void global_barrier(VkCommandBuffer cmd, VkPipelineStageFlags2 src_stage, VkAccessFlags2 src_access,
                    VkPipelineStageFlags2 dst_stage, VkAccessFlags2 dst_access) {
    VkMemoryBarrier2 barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
    barrier.srcStageMask = src_stage;
    barrier.srcAccessMask = src_access;
    barrier.dstStageMask = dst_stage;
    barrier.dstAccessMask = dst_access;
    VkDependencyInfo dep{};
    dep.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dep.memoryBarrierCount = 1;
    dep.pMemoryBarriers = &barrier;
    vkCmdPipelineBarrier2(cmd, &dep);
}

// The view's image must already be in the depth attachment layout when the pass begins, since
// dynamic rendering makes no transitions of its own. Earlier contents are dropped by the clear, so
// they need not be preserved.
VkRenderingAttachmentInfo depth_attachment(VkImageView view, VkAttachmentStoreOp store) {
    VkRenderingAttachmentInfo depth{};
    depth.sType = VK_STRUCTURE_TYPE_RENDERING_ATTACHMENT_INFO;
    depth.imageView = view;
    depth.imageLayout = VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL;
    depth.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    depth.storeOp = store;
    // Depth 1.0 is the far plane, so a first fragment in front of it passes a less-than test.
    depth.clearValue.depthStencil = {1.0f, 0};
    return depth;
}

// `from.layout` must be the layout the levels are really in, or UNDEFINED, which lets the driver
// throw their contents away. A default ImageUse therefore suits only an image whose contents are
// not needed. The default arguments cover the levels from 0 to the last.
void image_barrier(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, const ImageUse& from,
                   const ImageUse& to, std::uint32_t first_mip, std::uint32_t mips) {
    VkImageMemoryBarrier2 b{};
    b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER_2;
    b.srcStageMask = from.stage;
    b.srcAccessMask = from.access;
    b.dstStageMask = to.stage;
    b.dstAccessMask = to.access;
    b.oldLayout = from.layout;
    b.newLayout = to.layout;
    // No change of queue family: the barrier orders work and changes the layout without an
    // ownership transfer.
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange.aspectMask = aspect;
    b.subresourceRange.baseMipLevel = first_mip;
    b.subresourceRange.levelCount = mips;
    // make_image creates single-layer images, so one layer is the whole of each level.
    b.subresourceRange.layerCount = 1;
    VkDependencyInfo dep{};
    dep.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
    dep.imageMemoryBarrierCount = 1;
    dep.pImageMemoryBarriers = &b;
    vkCmdPipelineBarrier2(cmd, &dep);
}

// Creates the buffer, then binds it to an allocation of its own at offset 0. Host-visible buffers
// stay mapped until they are freed, and their memory is coherent, so writes through `mapped` need
// no flush. The caller owns the result and ends it with free_buffer or through retire.
Buffer VkRenderer::make_buffer(VkDeviceSize size, VkBufferUsageFlags usage, bool host_visible) {
    Buffer out;
    // Vulkan refuses a buffer of size 0, so an empty mesh still gets 16 bytes. `size` holds this
    // raised value, not the one asked for.
    out.size = std::max<VkDeviceSize>(size, 16);
    VkBufferCreateInfo bci{};
    bci.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    bci.size = out.size;
    bci.usage = usage | (rt_supported ? VkBufferUsageFlags{VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT} : VkBufferUsageFlags{0});
    bci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    check(vkCreateBuffer(logical_device, &bci, nullptr, &out.buffer), "buffer");
    // From here on a failure leaves a half-made buffer. `out` holds null for what does not exist
    // yet, so free_buffer can clear up at any step.
    try {
        VkMemoryRequirements req{};
        vkGetBufferMemoryRequirements(logical_device, out.buffer, &req);
        VkMemoryAllocateInfo mai{};
        mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        mai.allocationSize = req.size;
        mai.memoryTypeIndex = memory_type(memory_properties, req.memoryTypeBits,
                                          host_visible ? VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                             VK_MEMORY_PROPERTY_HOST_COHERENT_BIT
                                                       : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        VkMemoryAllocateFlagsInfo flags{};
        flags.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO;
        flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
        // A buffer with the device-address usage needs memory allocated with the matching flag.
        // `flags` is declared outside the condition because the allocation call reads it through
        // pNext.
        if (rt_supported) mai.pNext = &flags;
        check(vkAllocateMemory(logical_device, &mai, nullptr, &out.memory), "buffer memory");
        check(vkBindBufferMemory(logical_device, out.buffer, out.memory, 0), "buffer memory");
        if (host_visible) check(vkMapMemory(logical_device, out.memory, 0, VK_WHOLE_SIZE, 0, &out.mapped), "map memory");
        if (rt_supported) {
            VkBufferDeviceAddressInfo bai{};
            bai.sType = VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO;
            bai.buffer = out.buffer;
            out.address = vkGetBufferDeviceAddress(logical_device, &bai);
        }
    } catch (...) {
        free_buffer(out);
        throw;
    }
    return out;
}

// Destroys at once, so the GPU must have finished with the buffer; otherwise it goes through
// retire. Freeing the memory also ends its mapping. The reset at the end makes a second call do
// nothing, which the error paths below depend on.
void VkRenderer::free_buffer(Buffer& buffer) {
    if (buffer.buffer) vkDestroyBuffer(logical_device, buffer.buffer, nullptr);
    if (buffer.memory) vkFreeMemory(logical_device, buffer.memory, nullptr);
    buffer = Buffer{};
}

// Makes a single-layer 2-D image in device-local memory, with one view over all its levels. The
// image starts in the undefined layout, so a barrier must come before its first use. If a step
// fails, what was made so far is freed and the exception goes on to the caller.
ImageRes VkRenderer::make_image(std::int32_t width, std::int32_t height, VkFormat format, VkImageUsageFlags usage,
                                std::uint32_t mips, VkSampleCountFlagBits image_samples, VkImageAspectFlags aspect) {
    ImageRes out;
    VkImageCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    ici.imageType = VK_IMAGE_TYPE_2D;
    ici.format = format;
    ici.extent = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 1};
    ici.mipLevels = mips;
    ici.arrayLayers = 1;
    ici.samples = image_samples;
    ici.tiling = VK_IMAGE_TILING_OPTIMAL;
    ici.usage = usage;
    ici.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ici.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    check(vkCreateImage(logical_device, &ici, nullptr, &out.image), "image");
    try {
        VkMemoryRequirements req{};
        vkGetImageMemoryRequirements(logical_device, out.image, &req);
        VkMemoryAllocateInfo mai{};
        mai.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
        mai.allocationSize = req.size;
        mai.memoryTypeIndex = memory_type(memory_properties, req.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
        check(vkAllocateMemory(logical_device, &mai, nullptr, &out.memory), "image memory");
        check(vkBindImageMemory(logical_device, out.image, out.memory, 0), "image memory");
        VkImageViewCreateInfo vci{};
        vci.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        vci.image = out.image;
        vci.viewType = VK_IMAGE_VIEW_TYPE_2D;
        vci.format = format;
        vci.subresourceRange.aspectMask = aspect;
        vci.subresourceRange.levelCount = mips;
        vci.subresourceRange.layerCount = 1;
        check(vkCreateImageView(logical_device, &vci, nullptr, &out.view), "image view");
    } catch (...) {
        free_image(out);
        throw;
    }
    out.width = width;
    out.height = height;
    out.mips = mips;
    return out;
}

// The view goes before the image it looks at, and the image before its memory. As with
// free_buffer, null members are skipped and the reset makes a repeated call harmless.
void VkRenderer::free_image(ImageRes& image) {
    if (image.view) vkDestroyImageView(logical_device, image.view, nullptr);
    if (image.image) vkDestroyImage(logical_device, image.image, nullptr);
    if (image.memory) vkFreeMemory(logical_device, image.memory, nullptr);
    image = ImageRes{};
}

// Blocks until the GPU has run the commands, so on a normal return the caller may free its staging
// buffer right away. There is one command buffer for all such work: `record` must not call
// immediate itself, as the inner call would reset the buffer being recorded. These submissions are
// not counted in `submitted`, which numbers frames only.
void VkRenderer::immediate(const std::function<void(VkCommandBuffer)>& record) {
    check(vkResetCommandBuffer(immediate_cmd, 0), "command buffer");
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    check(vkBeginCommandBuffer(immediate_cmd, &begin), "command buffer");
    try {
        record(immediate_cmd);
    } catch (...) {
        // Takes the command buffer out of the recording state before the exception leaves. Nothing
        // has been submitted and the fence is untouched, so the next call can start with its
        // reset.
        vkEndCommandBuffer(immediate_cmd);
        throw;
    }
    check(vkEndCommandBuffer(immediate_cmd), "command buffer");
    // The fence is reset only right before the submit that signals it.
    check(vkResetFences(logical_device, 1, &immediate_fence), "fence");
    VkCommandBufferSubmitInfo cbi{};
    cbi.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_SUBMIT_INFO;
    cbi.commandBuffer = immediate_cmd;
    VkSubmitInfo2 si{};
    si.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO_2;
    si.commandBufferInfoCount = 1;
    si.pCommandBufferInfos = &cbi;
    check(vkQueueSubmit2(queue, 1, &si, immediate_fence), "queue submit");
    check(vkWaitForFences(logical_device, 1, &immediate_fence, VK_TRUE, UINT64_MAX), "fence wait");
}

// The slot is at once the index into `textures`, the texture's handle and its element in the
// descriptor array. Freed slots are reused first, the latest one before the others; otherwise the
// table grows, up to index 4095. The entry returned has no image until the caller stores one.
std::uint32_t VkRenderer::alloc_slot() {
    if (!free_slots.empty()) {
        const std::uint32_t slot = free_slots.back();
        free_slots.pop_back();
        return slot;
    }
    if (textures.size() >= kTextureSlots) throw std::runtime_error("texture slots exhausted");
    textures.emplace_back();
    return static_cast<std::uint32_t>(textures.size() - 1);
}

// Writes the same element in the descriptor sets of both frame slots, because either may be the
// next to draw with the texture. The image must be in the shader-read layout whenever it is
// sampled through this slot.
void VkRenderer::write_texture_slot(std::uint32_t slot, VkImageView view, bool repeat) {
    VkDescriptorImageInfo info{};
    info.sampler = repeat ? sampler_repeat : sampler_clamp;
    info.imageView = view;
    info.imageLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    // The size must match the number of frame slots, since the loop below uses the same index for
    // both.
    std::array<VkWriteDescriptorSet, 2> writes{};
    for (std::size_t i = 0; i < writes.size(); ++i) {
        writes[i].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
        writes[i].dstSet = frame_slots[i].set;
        writes[i].dstBinding = 0;
        writes[i].dstArrayElement = slot;
        writes[i].descriptorCount = 1;
        writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
        writes[i].pImageInfo = &info;
    }
    vkUpdateDescriptorSets(logical_device, static_cast<std::uint32_t>(writes.size()), writes.data(), 0, nullptr);
}

// Takes over the handles, so the caller must drop its own copies. With submitted = 7 the entry is
// tagged 8 and stays until frame submission 8 is known to have completed.
void VkRenderer::retire(Retired r) {
    // Every submission made so far may use the objects, and so may the next
    // one: the open window frame may have queued them. A frame that is never
    // submitted (a failed acquisition, a second begin_window) only delays
    // their release to the submission after.
    r.submission = submitted + 1;
    retired.push_back(std::move(r));
}

// Polls the fences without waiting and raises `completed` to the highest number whose fence has
// signalled. It then frees from the front of the queue, where the oldest entries are, and stops at
// the first that may still be in use. With completed = 7, entries tagged up to 7 go and one tagged
// 8 stays.
void VkRenderer::process_retired() {
    // Submissions complete in order on the one queue: a slot whose fence has
    // signalled vouches for every submission up to its own.
    for (const FrameSlot& slot : frame_slots) {
        if (slot.submission > completed && vkGetFenceStatus(logical_device, slot.fence) == VK_SUCCESS) {
            completed = slot.submission;
        }
    }
    while (!retired.empty() && retired.front().submission <= completed) {
        Retired& r = retired.front();
        // A structure goes before the buffer that stores it.
        for (VkAccelerationStructureKHR& a : r.structures) destroy_structure(a);
        for (Buffer& b : r.buffers) free_buffer(b);
        for (ImageRes& i : r.images) free_image(i);
        // Slots become free only together with their images. Given out earlier, a slot would have
        // its descriptor rewritten while a queued or running frame still samples the old texture
        // through it.
        free_slots.insert(free_slots.end(), r.slots.begin(), r.slots.end());
        retired.pop_front();
    }
}

// Destroys only the structure; the buffer that stores it is the caller's to free afterwards. A
// null structure is accepted, which lets error paths call this without knowing whether a build
// took place.
void VkRenderer::destroy_structure(VkAccelerationStructureKHR& structure) {
    if (structure && destroy_as) destroy_as(logical_device, structure, nullptr);
    structure = VK_NULL_HANDLE;
}

void VkRenderer::drop_all_retired() {
    // retire tags an entry with at most submitted + 1, so this value lets the whole queue through
    // whatever the fences say.
    completed = submitted + 1;
    process_retired();
}

// Uploads the picture through a staging buffer, fills the smaller levels by blitting each from the
// one above, and only then takes a slot, so a failed upload uses none up. The call waits for the
// GPU. Only repeating textures get a mip chain; the others have a single level.
Texture VkRenderer::backend_texture(const Image& picture, bool repeat) {
    check_texture_picture(picture);
    Texture t;
    t.translucent = has_translucent_pixels(picture);
    const std::uint32_t mips = repeat ? mip_levels(std::max(picture.width, picture.height)) : 1;
    ImageRes image = make_image(picture.width, picture.height, kColorFormat,
                                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT |
                                    VK_IMAGE_USAGE_SAMPLED_BIT,
                                mips, VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
    Buffer staging;
    try {
        const std::vector<std::uint8_t> rows = flip_rows(picture);
        staging = make_buffer(rows.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
        std::memcpy(staging.mapped, rows.data(), rows.size());
        immediate([&](VkCommandBuffer cmd) {
            constexpr VkImageAspectFlags color = VK_IMAGE_ASPECT_COLOR_BIT;
            const ImageUse copy_dst{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
            const ImageUse blit_src{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_READ_BIT,
                                    VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL};
            // Moves every level to the copy layout at once. The empty use as source is right for a
            // new image, which has no contents to keep and no earlier work to wait for.
            image_barrier(cmd, image.image, color, {}, copy_dst);
            VkBufferImageCopy region{};
            region.imageSubresource.aspectMask = color;
            region.imageSubresource.layerCount = 1;
            region.imageExtent = {static_cast<std::uint32_t>(picture.width),
                                  static_cast<std::uint32_t>(picture.height), 1};
            // The region leaves the buffer's row length at 0, which means rows packed without
            // gaps, as they are in `rows`.
            vkCmdCopyBufferToImage(cmd, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            std::int32_t w = picture.width, h = picture.height;
            for (std::uint32_t i = 1; i < mips; ++i) {
                // Level i - 1 has just been written, by the copy or by the last blit. It must be
                // finished and in the source layout before level i is made from it.
                image_barrier(cmd, image.image, color, copy_dst, blit_src, i - 1, 1);
                VkImageBlit blit{};
                blit.srcSubresource = {color, i - 1, 0, 1};
                blit.srcOffsets[1] = {w, h, 1};
                // The clamp keeps the shorter side at 1 once it runs out: 8x2 gives 4x1, 2x1 and
                // 1x1.
                w = std::max(w / 2, 1);
                h = std::max(h / 2, 1);
                blit.dstSubresource = {color, i, 0, 1};
                blit.dstOffsets[1] = {w, h, 1};
                vkCmdBlitImage(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, image.image,
                               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &blit, VK_FILTER_LINEAR);
                // Puts the level back into the copy layout, so that the single barrier after the
                // loop finds all levels in the same one.
                image_barrier(cmd, image.image, color, blit_src, copy_dst, i - 1, 1);
            }
            image_barrier(cmd, image.image, color, copy_dst,
                          {VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                           VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL});
        });
        free_buffer(staging);
        const std::uint32_t slot = alloc_slot();
        // The table now owns the image, while `image` still holds the same handles. Nothing that
        // can throw may be added after this line within the try block, or the catch would free an
        // image the table goes on using.
        textures[slot] = image;
        write_texture_slot(slot, image.view, repeat);
        t.handle = slot;
    } catch (...) {
        // Harmless if the staging buffer was already freed above, for example when alloc_slot
        // throws, because free_buffer cleared it.
        free_buffer(staging);
        free_image(image);
        throw;
    }
    t.width = picture.width;
    t.height = picture.height;
    return t;
}

// Writes new pixels into the existing image, so the handle, the view and the descriptors stay as
// they are. An unknown or empty slot, or a picture of another size, is ignored without an error; a
// 64x32 picture must hold exactly 8192 bytes.
void VkRenderer::update_texture(const Texture& texture, const Image& picture) {
    if (texture.handle >= textures.size() || !textures[texture.handle].image) return;
    ImageRes& image = textures[texture.handle];
    if (picture.width != image.width || picture.height != image.height ||
        picture.rgba.size() != static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 4) {
        return;
    }
    // Frames in flight may be sampling the texture.
    check(vkQueueWaitIdle(queue), "queue wait");
    const std::vector<std::uint8_t> rows = flip_rows(picture);
    Buffer staging = make_buffer(rows.size(), VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    std::memcpy(staging.mapped, rows.data(), rows.size());
    try {
        immediate([&](VkCommandBuffer cmd) {
            constexpr VkImageAspectFlags color = VK_IMAGE_ASPECT_COLOR_BIT;
            const ImageUse sampled{VK_PIPELINE_STAGE_2_FRAGMENT_SHADER_BIT, VK_ACCESS_2_SHADER_SAMPLED_READ_BIT,
                                   VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL};
            const ImageUse copy_dst{VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT, VK_ACCESS_2_TRANSFER_WRITE_BIT,
                                    VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL};
            // Starts from the layout backend_texture left the image in, and the last barrier
            // returns to it, so a later update or draw finds what it expects.
            image_barrier(cmd, image.image, color, sampled, copy_dst);
            VkBufferImageCopy region{};
            region.imageSubresource.aspectMask = color;
            region.imageSubresource.layerCount = 1;
            region.imageExtent = {static_cast<std::uint32_t>(picture.width),
                                  static_cast<std::uint32_t>(picture.height), 1};
            vkCmdCopyBufferToImage(cmd, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
            image_barrier(cmd, image.image, color, copy_dst, sampled);
        });
    } catch (...) {
        free_buffer(staging);
        throw;
    }
    free_buffer(staging);
}

// Clears the caller's texture first, even when nothing is destroyed. The white texture and slot 0
// are kept, as other draws share them.
void VkRenderer::destroy_texture(Texture& texture) {
    const std::uint32_t slot = texture.handle;
    texture = Texture{};
    if (slot == 0 || slot == white.handle || slot >= textures.size() || !textures[slot].image) return;
    Retired r;
    r.images.push_back(textures[slot]);
    r.slots.push_back(slot);
    // Emptying the entry makes a second destroy through a copied handle do nothing. The slot
    // itself is not free yet; process_retired hands it back later.
    textures[slot] = ImageRes{};
    retire(std::move(r));
}

// Copies the vertices into device-local memory and, when ray tracing is supported, has the mesh's
// bottom-level structure built in the same submission. The mesh enters the table only once all
// this has succeeded. The id returned is its key there.
std::uint32_t VkRenderer::backend_vertices(const std::vector<float>& vertices, const GpuMesh& mesh) {
    const VkDeviceSize bytes = vertices.size() * sizeof(float);
    MeshRes m;
    m.vertex_count = static_cast<std::int64_t>(vertices.size() / kVertexFloats);
    Buffer staging = make_buffer(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, true);
    try {
        if (bytes > 0) std::memcpy(staging.mapped, vertices.data(), bytes);
        m.vertices = make_buffer(bytes,
                                 VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT |
                                     (rt_supported ? VkBufferUsageFlags{VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR}
                                                   : VkBufferUsageFlags{0}),
                                 false);
        const auto upload = [&](VkCommandBuffer cmd) {
            VkBufferCopy region{};
            // Both buffers were raised to the same least size, so this fits the target and is
            // never the zero that Vulkan forbids. An empty mesh copies 16 bytes that no draw
            // reads, as its vertex count is 0.
            region.size = staging.size;
            vkCmdCopyBuffer(cmd, staging.buffer, m.vertices.buffer, 1, &region);
            // The frames that draw the mesh read what the copy wrote.
            VkMemoryBarrier2 barrier{};
            barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER_2;
            barrier.srcStageMask = VK_PIPELINE_STAGE_2_ALL_TRANSFER_BIT;
            barrier.srcAccessMask = VK_ACCESS_2_TRANSFER_WRITE_BIT;
            barrier.dstStageMask = VK_PIPELINE_STAGE_2_VERTEX_ATTRIBUTE_INPUT_BIT;
            barrier.dstAccessMask = VK_ACCESS_2_VERTEX_ATTRIBUTE_READ_BIT;
            if (rt_supported) {
                // ... and so does the bottom-level build.
                barrier.dstStageMask |= VK_PIPELINE_STAGE_2_ACCELERATION_STRUCTURE_BUILD_BIT_KHR;
                // Vulkan counts a build's reads of its vertex input as shader reads, not as
                // acceleration structure reads.
                barrier.dstAccessMask |= VK_ACCESS_2_SHADER_READ_BIT;
            }
            VkDependencyInfo dep{};
            dep.sType = VK_STRUCTURE_TYPE_DEPENDENCY_INFO;
            dep.memoryBarrierCount = 1;
            dep.pMemoryBarriers = &barrier;
            vkCmdPipelineBarrier2(cmd, &dep);
        };
        // build_blas records `upload` itself, ahead of the build. A mesh without draw ranges has
        // nothing to trace, so its vertices are only copied.
        if (rt_supported && !mesh.draws.empty()) {
            build_blas(m, mesh, upload);
        } else {
            immediate(upload);
        }
    } catch (...) {
        free_buffer(staging);
        // The structure must go before the buffer it lives in. Whatever was not made yet is null
        // and is skipped.
        destroy_structure(m.blas);
        free_buffer(m.blas_buffer);
        free_buffer(m.vertices);
        throw;
    }
    free_buffer(staging);
    const std::uint32_t id = next_id++;
    meshes.emplace(id, m);
    return id;
}

// Queued commands hold the raw vertex buffer handle, so the buffers are retired instead of freed
// here. An id not in the table frees nothing, but the caller's mesh is cleared in either case.
void VkRenderer::destroy(GpuMesh& mesh) {
    if (const auto it = meshes.find(mesh.id); it != meshes.end()) {
        Retired r;
        r.buffers.push_back(it->second.vertices);
        if (it->second.blas) {
            r.buffers.push_back(it->second.blas_buffer);
            r.structures.push_back(it->second.blas);
        }
        meshes.erase(it);
        retire(std::move(r));
    }
    mesh = GpuMesh{};
}

// A slot without an image is free or waiting to be, and is not counted as a texture. Retired
// objects are counted singly: a destroyed mesh with a bottom-level structure adds three (two
// buffers and the structure), a destroyed texture one.
LiveObjects VkRenderer::live_objects() const {
    LiveObjects live;
    for (const ImageRes& t : textures) live.textures += t.image ? 1 : 0;
    live.meshes = static_cast<std::int64_t>(meshes.size());
    for (const Retired& r : retired) {
        live.retired += static_cast<std::int64_t>(r.buffers.size() + r.images.size() + r.structures.size());
    }
    return live;
}

}  // namespace kvr::vk
