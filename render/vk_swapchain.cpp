// The Vulkan back end's swapchain and the render targets at its size.
#include <SDL3/SDL_video.h>

#include <algorithm>
#include <stdexcept>

#include "render/vk_renderer.h"

namespace kvr::vk {

// Sizes and builds the swapchain and the images that share its extent, and tears both down.
// create_swapchain settles format, present mode and extent from what the surface reports, and
// create_targets then reads the stored extent, so it has to run second. A zero extent stands for a
// minimised window: both return early and create no images. destroy_swapchain releases the results
// of both, and must run before they are called again, since they overwrite the handles and append
// to the semaphore list.
std::uint32_t swapchain_image_count(std::uint32_t min_images, std::uint32_t max_images, bool frame_generation) {
    // With a surface minimum of 2 this gives 3 images, or 4 with frame generation; a minimum of 1
    // gives 2, raised to 3.
    std::uint32_t images = std::max(min_images + 1 + (frame_generation ? 1u : 0u), 3u);
    // A maximum of 0 means the surface sets no upper limit, so clamping to it would ask for no
    // images.
    if (max_images != 0) images = std::min(images, max_images);
    return images;
}

// With a minimum of 2, three images allow a second to be acquired while one is held; two images do
// not.
bool holds_two_images(std::uint32_t images, std::uint32_t min_images) {
    // An acquisition without a time limit may wait forever once the program
    // holds more than images - min_images of them; the second of a pair is
    // asked for while the first is held.
    return images > min_images;
}

void VkRenderer::create_swapchain() {
    VkSurfaceCapabilitiesKHR caps{};
    check(vkGetPhysicalDeviceSurfaceCapabilitiesKHR(physical_device, surface, &caps), "surface capabilities");
    std::uint32_t nformats = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_device, surface, &nformats, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(nformats);
    vkGetPhysicalDeviceSurfaceFormatsKHR(physical_device, surface, &nformats, formats.data());
    if (formats.empty()) throw std::runtime_error("the surface lists no format");
    std::uint32_t nmodes = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_device, surface, &nmodes, nullptr);
    std::vector<VkPresentModeKHR> modes(nmodes);
    vkGetPhysicalDeviceSurfacePresentModesKHR(physical_device, surface, &nmodes, modes.data());

    // The last 8-bit BGRA or RGBA format in the sRGB colour space, else the
    // first listed.
    VkSurfaceFormatKHR format = formats.front();
    for (const VkSurfaceFormatKHR& f : formats) {
        if ((f.format == VK_FORMAT_B8G8R8A8_UNORM || f.format == VK_FORMAT_R8G8B8A8_UNORM) &&
            f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) {
            format = f;
        }
    }
    // Stored ahead of the early return below, so the format is known even while the window is
    // minimised.
    swap_format = format.format;

    const auto listed = [&](VkPresentModeKHR m) { return std::find(modes.begin(), modes.end(), m) != modes.end(); };
    // FIFO is the one mode Vulkan requires of every surface, so it needs no lookup. Without vsync,
    // immediate is preferred to mailbox.
    VkPresentModeKHR mode = VK_PRESENT_MODE_FIFO_KHR;
    if (!vsync && listed(VK_PRESENT_MODE_IMMEDIATE_KHR)) {
        mode = VK_PRESENT_MODE_IMMEDIATE_KHR;
    } else if (!vsync && listed(VK_PRESENT_MODE_MAILBOX_KHR)) {
        mode = VK_PRESENT_MODE_MAILBOX_KHR;
    }

    int w = 0, h = 0;
    // A failed query counts as a zero size and so takes the minimised path below.
    if (!SDL_GetWindowSizeInPixels(window, &w, &h)) w = h = 0;
    swap_window_w = w;
    swap_window_h = h;
    VkExtent2D extent = caps.currentExtent;
    if (extent.width == 0xFFFFFFFFu) {
        // The surface takes its size from the swapchain (headless and some
        // window systems): the window's, within the surface's limits.
        extent.width = static_cast<std::uint32_t>(std::max(w, 1));
        extent.height = static_cast<std::uint32_t>(std::max(h, 1));
        // std::clamp is undefined when its upper bound is below its lower one. Taking the larger
        // of the two limits prevents that: a minimum of 1 and a maximum of 0 clamp to 1.
        extent.width = std::clamp(extent.width, caps.minImageExtent.width, std::max(caps.minImageExtent.width, caps.maxImageExtent.width));
        extent.height = std::clamp(extent.height, caps.minImageExtent.height,
                                   std::max(caps.minImageExtent.height, caps.maxImageExtent.height));
    }
    // This overrides the surface's own extent too, even when that is not zero.
    if (w <= 0 || h <= 0) extent = {0, 0};
    swap_extent = extent;
    if (extent.width == 0 || extent.height == 0) return;  // minimised: nothing to draw into

    const std::uint32_t images =
        swapchain_image_count(caps.minImageCount, caps.maxImageCount, frame_generation_wanted);
    swap_min_images = caps.minImageCount;

    VkSwapchainCreateInfoKHR sci{};
    sci.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    sci.surface = surface;
    sci.minImageCount = images;
    sci.imageFormat = format.format;
    sci.imageColorSpace = format.colorSpace;
    sci.imageExtent = extent;
    sci.imageArrayLayers = 1;
    sci.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    sci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    sci.preTransform = caps.currentTransform;
    sci.compositeAlpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if (!(caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)) {
        // Take the first mode the surface offers instead.
        for (VkCompositeAlphaFlagBitsKHR a : {VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                                              VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR,
                                              VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR}) {
            if (caps.supportedCompositeAlpha & a) {
                sci.compositeAlpha = a;
                break;
            }
        }
    }
    sci.presentMode = mode;
    sci.clipped = VK_TRUE;
    check(vkCreateSwapchainKHR(logical_device, &sci, nullptr, &swapchain), "swapchain");

    // The driver may create more images than minImageCount asked for, so the real count is read
    // back.
    std::uint32_t n = 0;
    vkGetSwapchainImagesKHR(logical_device, swapchain, &n, nullptr);
    swap_images.resize(n);
    vkGetSwapchainImagesKHR(logical_device, swapchain, &n, swap_images.data());
    VkSemaphoreCreateInfo semi{};
    semi.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    // One semaphore per swapchain image. Each joins the list once created, so destroy_swapchain
    // still finds the earlier ones if a later creation fails.
    for (std::uint32_t i = 0; i < n; ++i) {
        VkSemaphore s = VK_NULL_HANDLE;
        check(vkCreateSemaphore(logical_device, &semi, nullptr, &s), "semaphore");
        present_semaphores.push_back(s);
    }
}

void VkRenderer::create_targets() {
    if (swap_extent.width == 0 || swap_extent.height == 0) return;
    const auto w = static_cast<std::int32_t>(swap_extent.width);
    const auto h = static_cast<std::int32_t>(swap_extent.height);
    // Transient attachments need not keep their contents after the pass, so the multisampled
    // colour has to be resolved within it. Only the single-sampled resolve target can be a
    // transfer source.
    color_target = make_image(w, h, kColorFormat,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, 1, samples,
                              VK_IMAGE_ASPECT_COLOR_BIT);
    depth_target = make_image(w, h, kDepthFormat,
                              VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, 1,
                              samples, VK_IMAGE_ASPECT_DEPTH_BIT);
    resolve_target = make_image(w, h, kColorFormat,
                                VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, 1,
                                VK_SAMPLE_COUNT_1_BIT, VK_IMAGE_ASPECT_COLOR_BIT);
}

// The GPU must have finished with these objects before the call. The stored extent and format are
// left as they were.
void VkRenderer::destroy_swapchain() {
    free_image(color_target);
    free_image(depth_target);
    free_image(resolve_target);
    for (VkSemaphore s : present_semaphores) vkDestroySemaphore(logical_device, s, nullptr);
    present_semaphores.clear();
    if (swapchain) vkDestroySwapchainKHR(logical_device, swapchain, nullptr);
    // Nulling the handle keeps a second call from destroying the same swapchain again.
    swapchain = VK_NULL_HANDLE;
    // The images belong to the swapchain and went with it; only the stale handles are dropped
    // here.
    swap_images.clear();
}

}  // namespace kvr::vk
