/*
 * Sets up a headless Vulkan 1.3 device on a CPU driver with the validation layer on, and gives
 * tests simple blocking helpers for images. The constructor builds instance, messenger, device,
 * queue and command pool in that order, stopping at the first failure with the reason in error_.
 * Warnings and errors from the layer gather in messages_, which finish() hands back after tearing
 * everything down. Image creation, upload and download all record through run(), which waits for
 * the queue, so their temporary buffers can be freed at once. Images must be destroyed before
 * finish(), since they belong to the device.
 */
#include "tests/render/vk_test_device.h"

#include <dlfcn.h>

#include <cstring>

namespace kvr::test {

namespace {

// Keeps the software driver and the validation layer loaded after the
// Vulkan loader lets them go, so that the leak checker can still name them
// in its reports at exit.
[[maybe_unused]] const bool kLibrariesKept = [] {
    // A library that cannot be found is passed over: dlopen returns null and the result is not
    // used.
    for (const char* name : {"libvulkan_lvp.so", "libVkLayer_khronos_validation.so"})
        dlopen(name, RTLD_NOW | RTLD_NODELETE);
    return true;
}();

constexpr const char* kValidationLayer = "VK_LAYER_KHRONOS_validation";

// Tells whether the loader lists a layer of exactly this name. Like the other enumerations here it
// asks twice, first for the count and then for the entries.
bool has_layer(const char* name) {
    std::uint32_t count = 0;
    vkEnumerateInstanceLayerProperties(&count, nullptr);
    std::vector<VkLayerProperties> layers(count);
    vkEnumerateInstanceLayerProperties(&count, layers.data());
    for (const VkLayerProperties& layer : layers)
        if (std::strcmp(layer.layerName, name) == 0) return true;
    return false;
}

// Barriers and copies must name the aspect the format really has. D32_SFLOAT is the one depth
// format known here; a further depth or stencil format needs its own case before an image of it
// goes through transition(), upload() or download().
VkImageAspectFlags aspect_of(VkFormat format) {
    return format == VK_FORMAT_D32_SFLOAT ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

}  // namespace

// Takes the first CPU device with Vulkan 1.3 or later, so tests do not depend on the machine's
// graphics card. On failure it returns null and, if why is given, writes the reason there along
// with the number of devices seen.
VkPhysicalDevice VkTestDevice::pick_cpu_device(VkInstance instance, std::string* why) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties properties{};
        vkGetPhysicalDeviceProperties(device, &properties);
        // Packed versions compare as plain numbers here: 1.3 with any patch number passes, 1.2
        // with any patch number does not.
        if (properties.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU && properties.apiVersion >= VK_API_VERSION_1_3)
            return device;
    }
    if (why != nullptr) *why = "no Vulkan 1.3 CPU device (lavapipe) among " + std::to_string(count) + " devices";
    return VK_NULL_HANDLE;
}

// A failed step leaves error_ set and returns with the later handles unmade. finish() tests
// handles for null, so it can release a half-built device as well as a full one.
VkTestDevice::VkTestDevice(const FeatureChoice& choose_features) {
    // Asked first because vkCreateInstance fails when a requested layer is absent, and its error
    // would say less about the cause.
    if (!has_layer(kValidationLayer)) {
        error_ = "the Khronos validation layer is not installed";
        return;
    }
    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "velmora-kavrel-tests";
    app.apiVersion = VK_API_VERSION_1_3;
    // Synchronisation checks are off in the layer by default. They are what reports missing or too
    // narrow barriers.
    const VkValidationFeatureEnableEXT enables[] = {VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT};
    VkValidationFeaturesEXT validation{};
    validation.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
    // The layer's synchronisation checks leak memory of their own at exit,
    // which would fail the leak checker of sanitised builds.
#if defined(__SANITIZE_ADDRESS__)
    validation.enabledValidationFeatureCount = 0;
#else
    validation.enabledValidationFeatureCount = 1;
#endif
    validation.pEnabledValidationFeatures = enables;
    const char* extensions[] = {VK_EXT_DEBUG_UTILS_EXTENSION_NAME};
    VkInstanceCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    // The validation settings reach the layer only through this chain, so the struct must live
    // until vkCreateInstance returns.
    info.pNext = &validation;
    info.pApplicationInfo = &app;
    info.enabledLayerCount = 1;
    info.ppEnabledLayerNames = &kValidationLayer;
    info.enabledExtensionCount = 1;
    info.ppEnabledExtensionNames = extensions;
    if (vkCreateInstance(&info, nullptr, &instance_) != VK_SUCCESS) {
        error_ = "vkCreateInstance failed";
        // Reset because finish() destroys whatever is not null, and the handle's value after a
        // failed call is not to be relied on.
        instance_ = VK_NULL_HANDLE;
        return;
    }
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    // Info and verbose messages are left out, so an entry in messages_ means at least a warning.
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = on_message;
    // The messenger keeps this address until finish() destroys it, so the object must not move in
    // memory while it is alive.
    messenger.pUserData = this;
    // An extension function has to be looked up through the instance; null means that the
    // extension is not available.
    auto create_messenger = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance_, "vkCreateDebugUtilsMessengerEXT"));
    if (create_messenger == nullptr || create_messenger(instance_, &messenger, nullptr, &messenger_) != VK_SUCCESS) {
        error_ = "no debug messenger";
        return;
    }
    // The reason for a failure goes straight into error_, so the null check below only has to
    // return.
    physical_ = pick_cpu_device(instance_, &error_);
    if (physical_ == VK_NULL_HANDLE) return;

    std::uint32_t family_count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &family_count, nullptr);
    std::vector<VkQueueFamilyProperties> families(family_count);
    vkGetPhysicalDeviceQueueFamilyProperties(physical_, &family_count, families.data());
    // A single family that does both graphics and compute lets one queue and one command pool
    // serve the tests, with no ownership transfers between families.
    const VkQueueFlags wanted = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT;
    // family_count is one past the last valid index and stands for "none found". The loop ends at
    // the first match: with three families and a match at index 1, family_ goes from 3 to 1 and
    // index 2 is not looked at.
    family_ = family_count;
    for (std::uint32_t i = 0; i < family_count && family_ == family_count; ++i)
        if ((families[i].queueFlags & wanted) == wanted) family_ = i;
    if (family_ == family_count) {
        error_ = "no graphics and compute queue";
        return;
    }
    // Features start all off. The callback gets the physical device too, so it can query what is
    // supported before switching anything on; an empty callback leaves them off.
    VkPhysicalDeviceFeatures features{};
    if (choose_features) choose_features(physical_, features);
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{};
    queue.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue.queueFamilyIndex = family_;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    VkDeviceCreateInfo device{};
    device.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device.queueCreateInfoCount = 1;
    device.pQueueCreateInfos = &queue;
    device.pEnabledFeatures = &features;
    if (vkCreateDevice(physical_, &device, nullptr, &device_) != VK_SUCCESS) {
        error_ = "vkCreateDevice failed";
        device_ = VK_NULL_HANDLE;
        return;
    }
    vkGetDeviceQueue(device_, family_, 0, &queue_);
    VkCommandPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pool.queueFamilyIndex = family_;
    // On failure the device stays alive with error_ set, and finish() destroys it later.
    if (vkCreateCommandPool(device_, &pool, nullptr, &pool_) != VK_SUCCESS) error_ = "vkCreateCommandPool failed";
}

// If finish() was already called, the handles are null and this second call destroys nothing.
VkTestDevice::~VkTestDevice() { finish(); }

// Takes things down in reverse order of creation and returns a copy of the collected messages.
// Calling it again is allowed and gives the same list.
std::vector<std::string> VkTestDevice::finish() {
    if (device_ != VK_NULL_HANDLE) {
        // Neither the pool nor the device may be destroyed while the queue still works on
        // submitted commands.
        vkDeviceWaitIdle(device_);
        if (pool_ != VK_NULL_HANDLE) vkDestroyCommandPool(device_, pool_, nullptr);
        vkDestroyDevice(device_, nullptr);
    }
    pool_ = VK_NULL_HANDLE;
    device_ = VK_NULL_HANDLE;
    // The messenger outlives the device on purpose: the layer reports objects a test forgot to
    // destroy during vkDestroyDevice, and those reports must still reach messages_.
    if (messenger_ != VK_NULL_HANDLE) {
        auto destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance_, "vkDestroyDebugUtilsMessengerEXT"));
        destroy_messenger(instance_, messenger_, nullptr);
        messenger_ = VK_NULL_HANDLE;
    }
    // The instance goes last, as the messenger is its child and is destroyed through it.
    if (instance_ != VK_NULL_HANDLE) vkDestroyInstance(instance_, nullptr);
    instance_ = VK_NULL_HANDLE;
    return messages_;
}

VkBool32 VKAPI_PTR VkTestDevice::on_message(VkDebugUtilsMessageSeverityFlagBitsEXT /*severity*/,
                                            VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                            const VkDebugUtilsMessengerCallbackDataEXT* data, void* self) {
    // The text is copied because the callback data is valid only during the call. A null message
    // becomes an empty entry, as a string cannot be built from null.
    static_cast<VkTestDevice*>(self)->messages_.emplace_back(data->pMessage != nullptr ? data->pMessage : "");
    // False lets the Vulkan call that caused the message go on; true would make it fail.
    return VK_FALSE;
}

// Bit i of allowed says whether memory type i suits the resource. With allowed = 0b0110, type 0 is
// skipped, and type 1 wins over type 2 if both have all the wanted properties.
std::uint32_t VkTestDevice::memory_type(std::uint32_t allowed, VkMemoryPropertyFlags wanted) const {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physical_, &properties);
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) && (properties.memoryTypes[i].propertyFlags & wanted) == wanted) return i;
    return 0;
}

// Records a layout change for the image's single mip level and layer. The barrier waits for all
// earlier commands and holds back all later ones, which is slower than exact stages but fits
// whatever a test did before or does next.
void VkTestDevice::transition(VkCommandBuffer cmd, const VkTestImage& image, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    // Passing UNDEFINED here lets the driver discard the old pixels. Any other value must be the
    // layout the image is really in.
    barrier.oldLayout = from;
    barrier.newLayout = to;
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange = {aspect_of(image.format), 0, 1, 0, 1};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0,
                         nullptr, 1, &barrier);
}

// Returns an image already in the given layout, but with undefined pixels until something writes
// them. The caller owns it and gives it back through destroy().
VkTestImage VkTestDevice::make_image(VkFormat format, VkExtent2D extent, VkImageUsageFlags usage,
                                     VkImageLayout layout) {
    VkTestImage image;
    image.format = format;
    image.extent = extent;
    image.usage = usage;
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {extent.width, extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // The transfer flags are added so that upload() and download() work whatever usage the caller
    // asked for. The usage kept in the result is the caller's own, without them.
    info.usage = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    vkCreateImage(device_, &info, nullptr, &image.image);
    VkMemoryRequirements requirements{};
    vkGetImageMemoryRequirements(device_, image.image, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    // Chosen from the types this image allows, so the requirements must be queried after the image
    // is created and before memory is allocated.
    allocate.memoryTypeIndex = memory_type(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    vkAllocateMemory(device_, &allocate, nullptr, &image.memory);
    vkBindImageMemory(device_, image.image, image.memory, 0);
    run([&](VkCommandBuffer cmd) { transition(cmd, image, VK_IMAGE_LAYOUT_UNDEFINED, layout); });
    return image;
}

// Clearing the struct at the end makes a second call on the same image harmless, and null handles
// are skipped.
void VkTestDevice::destroy(VkTestImage& image) {
    if (image.image != VK_NULL_HANDLE) vkDestroyImage(device_, image.image, nullptr);
    if (image.memory != VK_NULL_HANDLE) vkFreeMemory(device_, image.memory, nullptr);
    image = VkTestImage{};
}

// Records commands through the callback, submits them and returns only when the queue has
// finished. The callback runs once, before this returns, so it may capture locals by reference.
void VkTestDevice::run(const std::function<void(VkCommandBuffer)>& record) {
    VkCommandBufferAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    allocate.commandPool = pool_;
    allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    allocate.commandBufferCount = 1;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    vkAllocateCommandBuffers(device_, &allocate, &cmd);
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    vkBeginCommandBuffer(cmd, &begin);
    record(cmd);
    vkEndCommandBuffer(cmd);
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &cmd;
    vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE);
    // This wait stands in for a fence. Without it, the command buffer and the callers' staging
    // buffers would be freed while still in use.
    vkQueueWaitIdle(queue_);
    vkFreeCommandBuffers(device_, pool_, 1, &cmd);
}

// Makes a buffer the CPU can map, for one copy in either direction. Release it with free_staging()
// once the commands that use it have finished.
VkTestDevice::Staging VkTestDevice::make_staging(std::size_t bytes, VkBufferUsageFlags usage) {
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = bytes;
    info.usage = usage;
    Staging staging;
    vkCreateBuffer(device_, &info, nullptr, &staging.buffer);
    VkMemoryRequirements requirements{};
    vkGetBufferMemoryRequirements(device_, staging.buffer, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    // The required size can be larger than the bytes asked for because of alignment, so it is the
    // one to allocate.
    allocate.allocationSize = requirements.size;
    // Coherent memory spares upload() a flush after writing and download() an invalidate before
    // reading.
    allocate.memoryTypeIndex = memory_type(requirements.memoryTypeBits, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT |
                                                                            VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    vkAllocateMemory(device_, &allocate, nullptr, &staging.memory);
    vkBindBufferMemory(device_, staging.buffer, staging.memory, 0);
    return staging;
}

void VkTestDevice::free_staging(const Staging& staging) {
    vkDestroyBuffer(device_, staging.buffer, nullptr);
    vkFreeMemory(device_, staging.memory, nullptr);
}

// Replaces all pixels of the image and leaves it in the given layout. The data must be tightly
// packed rows and cover width * height texels. As nothing old is kept, from may be UNDEFINED.
void VkTestDevice::upload(const VkTestImage& image, const void* data, std::size_t bytes, VkImageLayout from,
                          VkImageLayout layout) {
    const Staging staging = make_staging(bytes, VK_BUFFER_USAGE_TRANSFER_SRC_BIT);
    void* mapped = nullptr;
    vkMapMemory(device_, staging.memory, 0, bytes, 0, &mapped);
    std::memcpy(mapped, data, bytes);
    vkUnmapMemory(device_, staging.memory);
    run([&](VkCommandBuffer cmd) {
        transition(cmd, image, from, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
        // A row length and image height of zero in the copy mean tightly packed rows, matching the
        // plain memcpy above.
        VkBufferImageCopy copy{};
        copy.imageSubresource = {aspect_of(image.format), 0, 0, 1};
        copy.imageExtent = {image.extent.width, image.extent.height, 1};
        vkCmdCopyBufferToImage(cmd, staging.buffer, image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &copy);
        transition(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, layout);
    });
    free_staging(staging);
}

// Returns the pixels as tightly packed rows and puts the image back in the layout it came in. That
// layout cannot be UNDEFINED, because an image may not be moved into it.
std::vector<std::uint8_t> VkTestDevice::download(const VkTestImage& image, VkImageLayout layout) {
    // Four bytes fit formats such as RGBA8 and D32_SFLOAT; other sizes need a line here. A 160 x
    // 120 image takes 76800 bytes at four per texel and 153600 as 16-bit floats with four
    // channels.
    std::size_t texel = 4;
    if (image.format == VK_FORMAT_R8_UNORM) texel = 1;
    if (image.format == VK_FORMAT_R16G16B16A16_SFLOAT) texel = 8;
    const std::size_t bytes = texel * image.extent.width * image.extent.height;
    const Staging staging = make_staging(bytes, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    run([&](VkCommandBuffer cmd) {
        transition(cmd, image, layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
        VkBufferImageCopy copy{};
        copy.imageSubresource = {aspect_of(image.format), 0, 0, 1};
        copy.imageExtent = {image.extent.width, image.extent.height, 1};
        vkCmdCopyImageToBuffer(cmd, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging.buffer, 1, &copy);
        transition(cmd, image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout);
        // Waiting for the queue does not by itself make the copied bytes visible to the CPU, even
        // in coherent memory. This barrier does, so it must come after the copy and before the
        // submit.
        VkMemoryBarrier host{};
        host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
        vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host, 0, nullptr,
                             0, nullptr);
    });
    // The bytes are copied out so that the result outlives the staging memory, which is freed just
    // below.
    std::vector<std::uint8_t> texels(bytes);
    void* mapped = nullptr;
    vkMapMemory(device_, staging.memory, 0, bytes, 0, &mapped);
    std::memcpy(texels.data(), mapped, bytes);
    vkUnmapMemory(device_, staging.memory);
    free_staging(staging);
    return texels;
}

}  // namespace kvr::test
