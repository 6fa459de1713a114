// The Vulkan back end's upscaler and frame generation: a wrapper over the
// upscaling kit of render/fsr_kit.h. It tells whether a GPU can run them,
// turns on the device features they need, creates the kit's contexts,
// records one upscaling per dispatch and, with frame generation, one
// interpolated frame per interpolate. The back end presents interpolated
// frames itself.
#pragma once

#include <vulkan/vulkan.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "render/fsr_names.h"

namespace kvr {

// Upscaling quality modes; each side of the display size is divided by
// 1.0, 1.5, 1.7, 2.0 and 3.0 in this order.
enum class FsrQuality : std::int32_t {
    NativeAA = 0,
    Quality = 1,
    Balanced = 2,
    Performance = 3,
    UltraPerformance = 4,
};

class Fsr3Upscaler {
public:
    // One image handed to the kit.
    struct ImageRef {
        VkImage image = VK_NULL_HANDLE;
        VkFormat format = VK_FORMAT_UNDEFINED;
        VkExtent2D extent{};
        VkImageUsageFlags usage = 0;
    };

    // The inputs of one upscaling.
    struct Dispatch {
        VkCommandBuffer cmd = VK_NULL_HANDLE;  // recording; the kit records into it
        ImageRef color;                        // rendered colour at render size
        ImageRef depth;
        ImageRef motion;  // screen motion as a fraction of the render size
        ImageRef reactive;
        ImageRef output;  // receives the upscaled frame at display size
        std::array<float, 2> jitter_offset{};  // as jitter returned it
        float frame_time_ms = 0;
        float sharpness = 0;  // above 0 turns sharpening on
        float near = 0;
        float far = 0;
        float fov_y = 0;  // radians
        bool reset = false;  // discard the accumulated history
    };

    // The inputs of one interpolated frame.
    struct Interpolation {
        VkCommandBuffer cmd = VK_NULL_HANDLE;
        ImageRef source;  // the newest frame at display size
        ImageRef output;  // receives the interpolated frame
        float frame_time_ms = 0;
        float near = 0;
        float far = 0;
        float fov_y = 0;
        bool reset = false;
        std::uint64_t frame_id = 0;
    };

    struct Context;

    // Whether the upscaler can run on the device; `why` (may be null)
    // receives the reason when not, else null. Never throws.
    static bool supported(VkPhysicalDevice device, const char** why);
    // Whether frame generation can run with output images of `format`.
    static bool frame_generation_supported(VkPhysicalDevice device, VkFormat format, const char** why);
    // Turns on in `features` (later passed to device creation) what the kit needs.
    static void enable_features(VkPhysicalDevice device, VkPhysicalDeviceFeatures& features);
    // The render size for a display size and mode; no side is 0.
    static VkExtent2D render_extent(VkExtent2D display, FsrQuality mode);

    // Creates the kit's contexts; frame generation only when frame_format
    // is not VK_FORMAT_UNDEFINED. Throws on any failure, leaving nothing
    // behind.
    Fsr3Upscaler(VkPhysicalDevice physical_device, VkDevice device, VkExtent2D render, VkExtent2D display,
                 bool hdr, VkFormat frame_format);
    ~Fsr3Upscaler();
    Fsr3Upscaler(const Fsr3Upscaler&) = delete;
    Fsr3Upscaler& operator=(const Fsr3Upscaler&) = delete;

    // Records one upscaling. Throws on failure.
    void dispatch(const Dispatch& d);
    // Records optical flow and one interpolated frame; throws when frame
    // generation was not set up or a step fails.
    void interpolate(const Interpolation& i);
    // The sub-pixel jitter (x, y) for a frame number, in render pixels.
    std::array<float, 2> jitter(std::uint64_t frame) const;
    // Whether frame interpolation was created.
    bool generates() const;

private:
    struct ContextDeleter {
        void operator()(Context* context) const;
    };

    std::unique_ptr<Context, ContextDeleter> context;
    std::vector<std::uint8_t> scratch;
    std::vector<std::uint8_t> fg_scratch;
    VkExtent2D render{};
    VkExtent2D display{};
};

}  // namespace kvr
