// A headless Vulkan device for tests: the CPU device (lavapipe) with the
// Khronos validation layer (with synchronisation checks outside sanitised
// builds) and a debug messenger that collects every warning and error, one
// queue for graphics, compute and transfers, and helpers to make images,
// fill them, read them back and run one-shot command buffers. No window,
// no swapchain.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kvr::test {

struct VkTestImage {
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkFormat format = VK_FORMAT_UNDEFINED;
    VkExtent2D extent{};
    VkImageUsageFlags usage = 0;
};

class VkTestDevice {
public:
    // Sets the core features to enable for the chosen physical device (for
    // example what an upscaler asks for); the device has no extensions.
    using FeatureChoice = std::function<void(VkPhysicalDevice, VkPhysicalDeviceFeatures&)>;
    explicit VkTestDevice(const FeatureChoice& choose_features = {});
    ~VkTestDevice();
    VkTestDevice(const VkTestDevice&) = delete;
    VkTestDevice& operator=(const VkTestDevice&) = delete;

    // Empty when the device is ready, else why not.
    const std::string& error() const { return error_; }
    // The validation layer's and the loader's warnings and errors so far.
    const std::vector<std::string>& messages() const { return messages_; }
    // Destroys the device (the layer then reports every object left alive)
    // and returns all messages collected.
    std::vector<std::string> finish();

    VkPhysicalDevice physical() const { return physical_; }
    VkDevice device() const { return device_; }

    // A 2-D image of one mip level, moved to `layout`; transfer source and
    // destination are added to `usage`.
    VkTestImage make_image(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage, VkImageLayout layout);
    void destroy(VkTestImage& image);
    // Writes the image's texels (tightly packed rows) and leaves it in `layout`.
    void upload(const VkTestImage& image, const void* data, std::size_t bytes, VkImageLayout from, VkImageLayout layout);
    // Reads the image's texels back; it stays in `layout`.
    std::vector<std::uint8_t> download(const VkTestImage& image, VkImageLayout layout);
    // Records with `record` into a fresh command buffer, submits it and waits.
    void run(const std::function<void(VkCommandBuffer)>& record);
    // A layout change with full memory dependencies, for test set-up.
    static void transition(VkCommandBuffer cmd, const VkTestImage& image, VkImageLayout from, VkImageLayout to);

    // The CPU device of the machine, or null (with the reason in `why`).
    static VkPhysicalDevice pick_cpu_device(VkInstance instance, std::string* why);

private:
    static VkBool32 VKAPI_PTR on_message(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                         VkDebugUtilsMessageTypeFlagsEXT types,
                                         const VkDebugUtilsMessengerCallbackDataEXT* data, void* self);
    std::uint32_t memory_type(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const;
    // A host-visible buffer for copies to and from images.
    struct Staging {
        VkBuffer buffer = VK_NULL_HANDLE;
        VkDeviceMemory memory = VK_NULL_HANDLE;
    };
    Staging make_staging(std::size_t bytes, VkBufferUsageFlags usage);
    void free_staging(const Staging& staging);

    std::string error_;
    std::vector<std::string> messages_;
    VkInstance instance_ = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger_ = VK_NULL_HANDLE;
    VkPhysicalDevice physical_ = VK_NULL_HANDLE;
    VkDevice device_ = VK_NULL_HANDLE;
    VkQueue queue_ = VK_NULL_HANDLE;
    std::uint32_t family_ = 0;
    VkCommandPool pool_ = VK_NULL_HANDLE;
};

}  // namespace kvr::test
