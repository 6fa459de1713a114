/*
 * Brings the Vulkan back end up and takes it down again. init builds the device, swapchain,
 * targets and pipelines, then the white texture and the sky vertices; an exception at any step
 * leads to shutdown, which copes with a half-built renderer. The destructor uses the same
 * shutdown, so calling it earlier is allowed. Callers get the result as a plain Renderer from
 * make_vk_renderer.
 */
#include "render/vk.h"

#include <SDL3/SDL_vulkan.h>

#include <cstring>
#include <exception>

#include "render/sky_box.h"
#include "render/vk_renderer.h"

namespace kvr {

namespace vk {

VkRenderer::VkRenderer() = default;

VkRenderer::~VkRenderer() { shutdown(); }

bool VkRenderer::init(SDL_Window* window_in, bool vsync_in, std::string* error) {
    window = window_in;
    vsync = vsync_in;
    try {
        create_device();
        create_swapchain();
        create_targets();
        create_pipelines();
        Image pixel;
        pixel.width = pixel.height = 1;
        pixel.rgba = {255, 255, 255, 255};
        white = backend_texture(pixel, true);
        const std::vector<float> sky = sky_box_vertices();
        sky_buffer = make_buffer(sky.size() * sizeof(float), VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, true);
        // Written straight through the buffer's mapped pointer: 36 vertices of 8 floats, 1152
        // bytes.
        std::memcpy(sky_buffer.mapped, sky.data(), sky.size() * sizeof(float));
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        // Runs after the message is copied and releases whatever the completed steps made.
        shutdown();
        return false;
    }
    return true;
}

void VkRenderer::shutdown() {
    // Reached when no device was created, and again at the end of a full shutdown. The surface and
    // messenger belong to the instance and must go before it. Nulling the handles makes further
    // calls do nothing.
    if (!logical_device) {
        if (surface) SDL_Vulkan_DestroySurface(instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        if (messenger) {
            const auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (destroy) destroy(instance, messenger, nullptr);
            messenger = VK_NULL_HANDLE;
        }
        if (instance) vkDestroyInstance(instance, nullptr);
        instance = VK_NULL_HANDLE;
        return;
    }
    // Submitted work may still use the objects below, and Vulkan forbids destroying them until it
    // has finished.
    vkDeviceWaitIdle(logical_device);
    destroy_fsr();
    drop_all_retired();
    for (FrameSlot& slot : frame_slots) {
        free_buffer(slot.camera_buffer);
        free_tlas(slot);
        if (slot.fence) vkDestroyFence(logical_device, slot.fence, nullptr);
        for (VkSemaphore acquired : slot.acquired) {
            if (acquired) vkDestroySemaphore(logical_device, acquired, nullptr);
        }
        slot = FrameSlot{};
    }
    for (auto& [id, m] : meshes) {
        destroy_structure(m.blas);
        free_buffer(m.blas_buffer);
        free_buffer(m.vertices);
    }
    meshes.clear();
    // Every texture still made, whoever made it (the cache, the text
    // renderer, a movie).
    for (ImageRes& t : textures) free_image(t);
    textures.clear();
    free_slots.clear();
    // These records only refer to textures whose images were just freed, so they are cleared
    // without being destroyed one by one.
    texture_cache.clear();
    white = Texture{};
    free_buffer(sky_buffer);
    destroy_swapchain();
    for (VkPipeline& p : pipelines) {
        if (p) vkDestroyPipeline(logical_device, p, nullptr);
        p = VK_NULL_HANDLE;
    }
    if (pipeline_layout) vkDestroyPipelineLayout(logical_device, pipeline_layout, nullptr);
    if (descriptor_pool) vkDestroyDescriptorPool(logical_device, descriptor_pool, nullptr);
    if (set_layout) vkDestroyDescriptorSetLayout(logical_device, set_layout, nullptr);
    if (sampler_repeat) vkDestroySampler(logical_device, sampler_repeat, nullptr);
    if (sampler_clamp) vkDestroySampler(logical_device, sampler_clamp, nullptr);
    if (immediate_fence) vkDestroyFence(logical_device, immediate_fence, nullptr);
    // Destroying a pool also frees the command buffers allocated from it, so immediate_cmd is only
    // nulled below.
    if (command_pool) vkDestroyCommandPool(logical_device, command_pool, nullptr);
    pipeline_layout = VK_NULL_HANDLE;
    descriptor_pool = VK_NULL_HANDLE;
    set_layout = VK_NULL_HANDLE;
    sampler_repeat = sampler_clamp = VK_NULL_HANDLE;
    immediate_fence = VK_NULL_HANDLE;
    command_pool = VK_NULL_HANDLE;
    immediate_cmd = VK_NULL_HANDLE;
    vkDestroyDevice(logical_device, nullptr);
    logical_device = VK_NULL_HANDLE;
    in_frame = false;
    commands.clear();
    cameras.clear();
    instances.clear();
    rt_supported = rt_enabled = false;
    create_as = nullptr;
    destroy_as = nullptr;
    as_build_sizes = nullptr;
    cmd_build_as = nullptr;
    as_address = nullptr;
    // logical_device is null now, so this call takes the early branch and goes no deeper.
    shutdown();  // the surface, the messenger and the instance
}

}  // namespace vk

std::unique_ptr<Renderer> make_vk_renderer(SDL_Window* window, bool vsync, std::string* error) {
    auto r = std::make_unique<vk::VkRenderer>();
    // On failure the unique_ptr deletes the renderer, and the reason is left in error if the
    // caller passed one.
    if (!r->init(window, vsync, error)) return nullptr;
    return r;
}

bool is_software_vulkan(const Renderer& renderer) {
    // The pointer form of dynamic_cast gives null for another back end, so the answer is then
    // false instead of an exception.
    const auto* v = dynamic_cast<const vk::VkRenderer*>(&renderer);
    return v && v->software_device;
}

}  // namespace kvr
