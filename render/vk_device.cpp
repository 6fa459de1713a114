// The Vulkan back end's instance, GPU choice, logical device, queue,
// command and synchronisation objects, samplers and bindless descriptors.
#include <SDL3/SDL_error.h>
#include <SDL3/SDL_vulkan.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include <fmt/format.h>

#include "render/vk_renderer.h"
#include "render/vk_validation.h"

namespace kvr {

namespace {

// Builds what the Vulkan back end needs before it can record a frame, storing each handle in the
// renderer's members. The steps depend on each other: the surface needs the instance, the GPU
// choice asks about presenting to that surface, and the features found there decide ray tracing
// and upscaling. Those decisions then shape the logical device, the descriptor layout and the
// pool. Validation hangs on one process-wide sink, which has to be set before create_device runs,
// because the layer and messenger are requested only there. Failures of required steps surface as
// std::runtime_error.
VkMessageSink& validation_sink() {
    static VkMessageSink sink;
    return sink;
}

VKAPI_ATTR VkBool32 VKAPI_CALL on_message(VkDebugUtilsMessageSeverityFlagBitsEXT /*severity*/,
                                          VkDebugUtilsMessageTypeFlagsEXT /*types*/,
                                          const VkDebugUtilsMessengerCallbackDataEXT* data, void* /*user*/) {
    // The sink is looked up for every message, so replacing it redirects a live messenger at once
    // and emptying it silences one.
    if (validation_sink() && data && data->pMessage) validation_sink()(data->pMessage);
    // VK_FALSE lets the Vulkan call that triggered the message go on; VK_TRUE would abort it.
    return VK_FALSE;
}

// The result is used twice in create_device: chained into instance creation, and again for the
// messenger that lasts afterwards.
VkDebugUtilsMessengerCreateInfoEXT messenger_info() {
    VkDebugUtilsMessengerCreateInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    info.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    info.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT;
    info.pfnUserCallback = on_message;
    return info;
}

// Names are compared by content, since extensionName is a character array inside each entry; an
// empty list gives false.
bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

}  // namespace

void set_vk_validation(VkMessageSink sink) { validation_sink() = std::move(sink); }

namespace vk {

// Anything but VK_SUCCESS throws, including positive status codes such as VK_SUBOPTIMAL_KHR, so
// calls with acceptable non-zero results, like image acquisition in end_window, must test the
// result themselves. A lost device (-4) during the fence wait reads "fence wait failed (-4)".
void check(VkResult result, const char* what) {
    if (result != VK_SUCCESS) throw std::runtime_error(fmt::format("{} failed ({})", what, static_cast<int>(result)));
}

// Expects `window` to be set and physical_device to be still null, as the test after the GPU loop
// takes a non-null handle to mean that a GPU was found.
void VkRenderer::create_device() {
    Uint32 sdl_count = 0;
    const char* const* sdl_extensions = SDL_Vulkan_GetInstanceExtensions(&sdl_count);
    if (!sdl_extensions) throw std::runtime_error(std::string("SDL_Vulkan_GetInstanceExtensions: ") + SDL_GetError());
    // SDL owns the returned array, so the pointers are copied into a vector that the validation
    // extensions can be added to.
    std::vector<const char*> extensions(sdl_extensions, sdl_extensions + sdl_count);

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "velmora-kavrel";
    app.apiVersion = VK_API_VERSION_1_3;
    VkInstanceCreateInfo ici{};
    ici.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    ici.pApplicationInfo = &app;

    // Validation, when a sink asks for it: the layer with its
    // synchronisation checks, and the messenger already during creation.
    const bool validate = static_cast<bool>(validation_sink());
    const char* layer = "VK_LAYER_KHRONOS_validation";
    VkDebugUtilsMessengerCreateInfoEXT dbg = messenger_info();
    const VkValidationFeatureEnableEXT sync_checks = VK_VALIDATION_FEATURE_ENABLE_SYNCHRONIZATION_VALIDATION_EXT;
    VkValidationFeaturesEXT features{};
    features.sType = VK_STRUCTURE_TYPE_VALIDATION_FEATURES_EXT;
    features.enabledValidationFeatureCount = 1;
    features.pEnabledValidationFeatures = &sync_checks;
    // The chain runs from the instance info to the features to the messenger info. The last link
    // reports problems inside vkCreateInstance itself, when no messenger object can exist yet.
    features.pNext = &dbg;
    // Presence of the layer is not tested first: once a sink is set, a machine without it fails in
    // vkCreateInstance with VK_ERROR_LAYER_NOT_PRESENT.
    if (validate) {
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
        extensions.push_back(VK_EXT_VALIDATION_FEATURES_EXTENSION_NAME);
        ici.enabledLayerCount = 1;
        ici.ppEnabledLayerNames = &layer;
        ici.pNext = &features;
    }
    // Count and pointer are taken only after the last push_back, which may have moved the vector's
    // storage.
    ici.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    ici.ppEnabledExtensionNames = extensions.data();
    check(vkCreateInstance(&ici, nullptr, &instance), "vkCreateInstance");
    if (validate) {
        const auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkCreateDebugUtilsMessengerEXT"));
        // Without the entry point the renderer simply goes on with no lasting messenger.
        if (create) check(create(instance, &dbg, nullptr, &messenger), "debug messenger");
    }

    if (!SDL_Vulkan_CreateSurface(window, instance, nullptr, &surface)) {
        surface = VK_NULL_HANDLE;
        throw std::runtime_error(std::string("surface: ") + SDL_GetError());
    }

    // The GPU: API 1.3 with a graphics family that can present; discrete
    // before integrated before anything else, the first among equals.
    std::uint32_t count = 0;
    // The first call asks only for the count, the second fills the array. With no devices the loop
    // below is skipped and the null test after it throws.
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    // Starting at -1 lets a device of score 0 win when nothing better exists. For scores 0, 2, 2
    // in that order, best goes from -1 to 0 to 2, and the third device loses because the
    // comparison is strict.
    int best = -1;
    for (VkPhysicalDevice d : devices) {
        VkPhysicalDeviceProperties props{};
        vkGetPhysicalDeviceProperties(d, &props);
        if (props.apiVersion < VK_API_VERSION_1_3) continue;
        std::uint32_t nf = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(d, &nf, nullptr);
        std::vector<VkQueueFamilyProperties> families(nf);
        vkGetPhysicalDeviceQueueFamilyProperties(d, &nf, families.data());
        for (std::uint32_t f = 0; f < nf; ++f) {
            VkBool32 present = VK_FALSE;
            vkGetPhysicalDeviceSurfaceSupportKHR(d, f, surface, &present);
            // One family must do both, so a single queue draws and presents and swapchain images
            // need no ownership transfer.
            if (!(families[f].queueFlags & VK_QUEUE_GRAPHICS_BIT) || !present) continue;
            const int score = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU     ? 2
                              : props.deviceType == VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU ? 1
                                                                                           : 0;
            if (score > best) {
                best = score;
                physical_device = d;
                queue_family = f;
                device_name = props.deviceName;
                software_device = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
            }
            // The score belongs to the device, not the family, so later families of the same
            // device could not beat the first suitable one.
            break;
        }
    }
    if (!physical_device) throw std::runtime_error("no Vulkan 1.3 GPU with a presentable graphics queue");
    vkGetPhysicalDeviceMemoryProperties(physical_device, &memory_properties);

    std::uint32_t next = 0;
    vkEnumerateDeviceExtensionProperties(physical_device, nullptr, &next, nullptr);
    std::vector<VkExtensionProperties> device_extensions(next);
    vkEnumerateDeviceExtensionProperties(physical_device, nullptr, &next, device_extensions.data());
    if (!has_extension(device_extensions, VK_KHR_SWAPCHAIN_EXTENSION_NAME)) {
        throw std::runtime_error("no Vulkan 1.3 GPU with a presentable graphics queue");
    }

    // Ray queries need all three extensions and their features.
    const bool rt_possible = has_extension(device_extensions, VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME) &&
                             has_extension(device_extensions, VK_KHR_RAY_QUERY_EXTENSION_NAME) &&
                             has_extension(device_extensions, VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
    VkPhysicalDeviceRayQueryFeaturesKHR fquery{};
    fquery.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR fas{};
    fas.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    fas.pNext = &fquery;
    VkPhysicalDeviceVulkan13Features f13{};
    f13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    // The ray-tracing structures join the query only when their extensions exist. Otherwise they
    // keep their zeros, and the rt_supported test below reads them as unsupported.
    if (rt_possible) f13.pNext = &fas;
    VkPhysicalDeviceVulkan12Features f12{};
    f12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    f12.pNext = &f13;
    VkPhysicalDeviceFeatures2 f2{};
    f2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    f2.pNext = &f12;
    vkGetPhysicalDeviceFeatures2(physical_device, &f2);
    // These are hard requirements, unlike ray tracing and anisotropy, which are merely switched
    // off. Barriers and submissions use the synchronization2 calls, and the bindless texture array
    // needs the descriptor features. The one message also stands for a missing synchronization2 or
    // demote feature.
    if (!f13.dynamicRendering || !f13.synchronization2 || !f12.runtimeDescriptorArray ||
        !f12.descriptorBindingPartiallyBound || !f12.descriptorBindingSampledImageUpdateAfterBind ||
        !f12.shaderSampledImageArrayNonUniformIndexing || !f13.shaderDemoteToHelperInvocation) {
        throw std::runtime_error("GPU lacks dynamic rendering / descriptor indexing");
    }
    VkPhysicalDeviceProperties props{};
    vkGetPhysicalDeviceProperties(physical_device, &props);
    // Vulkan 1.3 guarantees only 128 bytes of push constants. The block holds two matrices and
    // four 16-byte vectors, 2 * 64 + 4 * 16 = 192, so the number in the message has to follow any
    // change to PushBlock.
    if (props.limits.maxPushConstantsSize < sizeof(PushBlock)) throw std::runtime_error("maxPushConstantsSize < 192");
    anisotropy = f2.features.samplerAnisotropy == VK_TRUE;
    rt_supported = rt_possible && fas.accelerationStructure && fquery.rayQuery && f12.bufferDeviceAddress;
    // A GPU limit of 16 gives 8, a limit of 4 stays 4, and no support gives 1.
    max_anisotropy = anisotropy ? std::min(props.limits.maxSamplerAnisotropy, 8.0f) : 1.0f;

    // The device with exactly the features used.
    VkPhysicalDeviceRayQueryFeaturesKHR equery{};
    equery.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_QUERY_FEATURES_KHR;
    equery.rayQuery = VK_TRUE;
    VkPhysicalDeviceAccelerationStructureFeaturesKHR eas{};
    eas.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR;
    eas.pNext = &equery;
    eas.accelerationStructure = VK_TRUE;
    VkPhysicalDeviceVulkan13Features e13{};
    e13.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    // Linked on rt_supported rather than rt_possible: requesting a feature the GPU reported as
    // absent would make vkCreateDevice fail.
    if (rt_supported) e13.pNext = &eas;
    e13.dynamicRendering = VK_TRUE;
    e13.synchronization2 = VK_TRUE;
    e13.shaderDemoteToHelperInvocation = VK_TRUE;
    VkPhysicalDeviceVulkan12Features e12{};
    e12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    e12.pNext = &e13;
    e12.runtimeDescriptorArray = VK_TRUE;
    e12.descriptorBindingPartiallyBound = VK_TRUE;
    e12.descriptorBindingSampledImageUpdateAfterBind = VK_TRUE;
    e12.shaderSampledImageArrayNonUniformIndexing = VK_TRUE;
    e12.bufferDeviceAddress = rt_supported ? VK_TRUE : VK_FALSE;
    VkPhysicalDeviceFeatures2 e2{};
    e2.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    e2.pNext = &e12;
    e2.features.samplerAnisotropy = anisotropy ? VK_TRUE : VK_FALSE;
    // The upscaler: its view pipelines blend only the colour, not the motion.
    const char* why = nullptr;
    // independentBlend is tested first, so without it the upscaler is not asked at all. The reason
    // left in `why` is not read here.
    upscaler_available = f2.features.independentBlend && Fsr3Upscaler::supported(physical_device, &why);
    if (upscaler_available) {
        frame_generation_available = Fsr3Upscaler::frame_generation_supported(physical_device, kColorFormat, &why);
        e2.features.independentBlend = VK_TRUE;
        // Has to come before vkCreateDevice, which reads e2 through dci.pNext; features added
        // later would have no effect.
        Fsr3Upscaler::enable_features(physical_device, e2.features);
    } else {
        frame_generation_available = false;
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo qci{};
    qci.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    qci.queueFamilyIndex = queue_family;
    qci.queueCount = 1;
    qci.pQueuePriorities = &priority;
    std::vector<const char*> device_enabled = {VK_KHR_SWAPCHAIN_EXTENSION_NAME};
    if (rt_supported) {
        device_enabled.push_back(VK_KHR_ACCELERATION_STRUCTURE_EXTENSION_NAME);
        device_enabled.push_back(VK_KHR_RAY_QUERY_EXTENSION_NAME);
        device_enabled.push_back(VK_KHR_DEFERRED_HOST_OPERATIONS_EXTENSION_NAME);
    }
    VkDeviceCreateInfo dci{};
    dci.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    // Features travel in the chain, so pEnabledFeatures stays null; Vulkan forbids giving both.
    dci.pNext = &e2;
    dci.queueCreateInfoCount = 1;
    dci.pQueueCreateInfos = &qci;
    dci.enabledExtensionCount = static_cast<std::uint32_t>(device_enabled.size());
    dci.ppEnabledExtensionNames = device_enabled.data();
    check(vkCreateDevice(physical_device, &dci, nullptr, &logical_device), "vkCreateDevice");
    vkGetDeviceQueue(logical_device, queue_family, 0, &queue);
    if (rt_supported) {
        const auto fetch = [this](auto& fn, const char* name) {
            // decltype(fn) is a reference to the member, so the reference is stripped to get the
            // function pointer type to cast to.
            fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(vkGetDeviceProcAddr(logical_device, name));
        };
        fetch(create_as, "vkCreateAccelerationStructureKHR");
        fetch(destroy_as, "vkDestroyAccelerationStructureKHR");
        fetch(as_build_sizes, "vkGetAccelerationStructureBuildSizesKHR");
        fetch(cmd_build_as, "vkCmdBuildAccelerationStructuresKHR");
        fetch(as_address, "vkGetAccelerationStructureDeviceAddressKHR");
        // A single missing entry point turns ray tracing off, and the descriptor layout and pool
        // below then leave out binding 2.
        rt_supported = create_as && destroy_as && as_build_sizes && cmd_build_as && as_address;
    }
    // rt_supported is the capability, rt_enabled the switch: record builds the ray-tracing scene
    // on the first, while draw sets the ray query flag on the second.
    rt_enabled = rt_supported;

    VkCommandPoolCreateInfo pci{};
    pci.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
    // end_window resets each slot's command buffer on its own, which the pool allows only with
    // this flag.
    pci.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pci.queueFamilyIndex = queue_family;
    check(vkCreateCommandPool(logical_device, &pci, nullptr, &command_pool), "command pool");
    VkCommandBufferAllocateInfo cai{};
    cai.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
    cai.commandPool = command_pool;
    cai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    cai.commandBufferCount = 1;
    check(vkAllocateCommandBuffers(logical_device, &cai, &immediate_cmd), "command buffer");
    VkFenceCreateInfo fci{};
    fci.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    check(vkCreateFence(logical_device, &fci, nullptr, &immediate_fence), "fence");
    // Frame fences start signalled so that the first begin_window on each slot, which waits before
    // anything was submitted, returns at once. The immediate fence above starts unsignalled.
    fci.flags = VK_FENCE_CREATE_SIGNALED_BIT;
    VkSemaphoreCreateInfo sci{};
    sci.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
    for (FrameSlot& slot : frame_slots) {
        check(vkAllocateCommandBuffers(logical_device, &cai, &slot.cmd), "command buffer");
        check(vkCreateFence(logical_device, &fci, nullptr, &slot.fence), "fence");
        // A slot has one semaphore per image it may acquire in a frame; with frame generation
        // end_window takes two.
        for (VkSemaphore& acquired : slot.acquired) {
            check(vkCreateSemaphore(logical_device, &sci, nullptr, &acquired), "semaphore");
        }
    }

    // Colour and depth are attached to the same pass and need equal sample counts, so only counts
    // both support qualify. Colour 1|2|4|8 with depth 1|4 leaves 1|4, hence 4 samples; at 1 sample
    // record_main draws straight into the resolve target.
    const VkSampleCountFlags common =
        props.limits.framebufferColorSampleCounts & props.limits.framebufferDepthSampleCounts;
    samples = (common & VK_SAMPLE_COUNT_4_BIT)   ? VK_SAMPLE_COUNT_4_BIT
              : (common & VK_SAMPLE_COUNT_2_BIT) ? VK_SAMPLE_COUNT_2_BIT
                                                 : VK_SAMPLE_COUNT_1_BIT;

    VkSamplerCreateInfo smp{};
    smp.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    smp.magFilter = VK_FILTER_LINEAR;
    smp.minFilter = VK_FILTER_LINEAR;
    smp.mipmapMode = VK_SAMPLER_MIPMAP_MODE_LINEAR;
    smp.addressModeU = smp.addressModeV = smp.addressModeW = VK_SAMPLER_ADDRESS_MODE_REPEAT;
    smp.anisotropyEnable = anisotropy ? VK_TRUE : VK_FALSE;
    smp.maxAnisotropy = max_anisotropy;
    // High enough never to limit the mip level; the image's own level count does.
    smp.maxLod = 1000.0f;
    check(vkCreateSampler(logical_device, &smp, nullptr, &sampler_repeat), "sampler");
    // The same structure is reused, so linear filtering carries over while the fields set here
    // differ. A maxLod of 0 keeps this sampler on the base level.
    smp.addressModeU = smp.addressModeV = smp.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    smp.anisotropyEnable = VK_FALSE;
    smp.maxAnisotropy = 1.0f;
    smp.maxLod = 0.0f;
    check(vkCreateSampler(logical_device, &smp, nullptr, &sampler_clamp), "sampler");

    // One bindless set per frame slot: the texture array (update after
    // bind, partially bound) and the camera records.
    std::array<VkDescriptorSetLayoutBinding, 3> bindings{};
    bindings[0].binding = 0;
    bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    bindings[0].descriptorCount = kTextureSlots;
    bindings[0].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    bindings[1].binding = 1;
    bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
    bindings[1].descriptorCount = 1;
    bindings[1].stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    // With ray tracing, binding 2 holds the slot's top-level structure.
    bindings[2].binding = 2;
    bindings[2].descriptorType = VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR;
    bindings[2].descriptorCount = 1;
    bindings[2].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    // The third entry is always filled in but counted only with ray tracing, because its
    // descriptor type is not valid without the extension.
    const std::uint32_t binding_count = rt_supported ? 3 : 2;
    // Entries run parallel to `bindings`. Bindings 1 and 2 get no flags, so they must hold valid
    // descriptors when a draw uses them and must not be rewritten while the slot's frame is
    // pending; record therefore uploads a camera record even when none was queued.
    const std::array<VkDescriptorBindingFlags, 3> binding_flags = {
        VK_DESCRIPTOR_BINDING_UPDATE_AFTER_BIND_BIT | VK_DESCRIPTOR_BINDING_PARTIALLY_BOUND_BIT, 0, 0};
    VkDescriptorSetLayoutBindingFlagsCreateInfo bfi{};
    bfi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_BINDING_FLAGS_CREATE_INFO;
    bfi.bindingCount = binding_count;
    bfi.pBindingFlags = binding_flags.data();
    VkDescriptorSetLayoutCreateInfo lci{};
    lci.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    lci.pNext = &bfi;
    // A layout with an update-after-bind binding needs this flag, and its sets can come only from
    // a pool made with the matching flag, as below.
    lci.flags = VK_DESCRIPTOR_SET_LAYOUT_CREATE_UPDATE_AFTER_BIND_POOL_BIT;
    lci.bindingCount = binding_count;
    lci.pBindings = bindings.data();
    check(vkCreateDescriptorSetLayout(logical_device, &lci, nullptr, &set_layout), "set layout");

    // Sized for exactly two sets, one per frame slot: each type's count is twice what one set
    // uses. More slots would mean raising these counts and maxSets together, as well as the 1 -
    // frame_index step in end_window.
    const std::array<VkDescriptorPoolSize, 3> sizes = {
        VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 2 * kTextureSlots},
        VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 2},
        VkDescriptorPoolSize{VK_DESCRIPTOR_TYPE_ACCELERATION_STRUCTURE_KHR, 2}};
    VkDescriptorPoolCreateInfo dpi{};
    dpi.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    dpi.flags = VK_DESCRIPTOR_POOL_CREATE_UPDATE_AFTER_BIND_BIT;
    dpi.maxSets = 2;
    dpi.poolSizeCount = rt_supported ? 3 : 2;
    dpi.pPoolSizes = sizes.data();
    check(vkCreateDescriptorPool(logical_device, &dpi, nullptr, &descriptor_pool), "descriptor pool");
    for (FrameSlot& slot : frame_slots) {
        VkDescriptorSetAllocateInfo dai{};
        dai.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        dai.descriptorPool = descriptor_pool;
        dai.descriptorSetCount = 1;
        dai.pSetLayouts = &set_layout;
        check(vkAllocateDescriptorSets(logical_device, &dai, &slot.set), "descriptor set");
    }

    VkPushConstantRange range{};
    // The vkCmdPushConstants calls in record_main name the same two stages, as Vulkan requires for
    // an overlapping range; change both together.
    range.stageFlags = VK_SHADER_STAGE_VERTEX_BIT | VK_SHADER_STAGE_FRAGMENT_BIT;
    range.size = sizeof(PushBlock);
    VkPipelineLayoutCreateInfo pli{};
    pli.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    pli.setLayoutCount = 1;
    pli.pSetLayouts = &set_layout;
    pli.pushConstantRangeCount = 1;
    pli.pPushConstantRanges = &range;
    // record_main binds the slot's set once through this layout, and the set stays bound while it
    // switches between pipelines.
    check(vkCreatePipelineLayout(logical_device, &pli, nullptr, &pipeline_layout), "pipeline layout");
}

}  // namespace vk
}  // namespace kvr
