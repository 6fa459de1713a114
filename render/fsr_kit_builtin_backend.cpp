// The stand-in kit's Vulkan backend: an FfxInterface whose state lives in
// the caller's scratch memory, with a fixed table of backend contexts (as
// many as the interface was made for), each holding its internal images
// and compute passes.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "render/fsr_kit.h"
#include "render/fsr_kit_builtin.h"

namespace kvr::fsr_builtin {

namespace {

// The scratch memory belongs to the caller and may hold anything, so each operation compares this
// value before it uses the rest.
constexpr std::uint32_t kMagic = 0x4b565246;  // marks scratch memory holding a live backend

// The device operations the backend uses, looked up through the device
// context's procedure lookup.
#define KVR_FSR_DEVICE_FUNCTIONS(X)                                                                            \
    X(CreateImage) X(DestroyImage) X(GetImageMemoryRequirements) X(AllocateMemory) X(FreeMemory)               \
    X(BindImageMemory) X(CreateImageView) X(DestroyImageView) X(CreateSampler) X(DestroySampler)               \
    X(CreateDescriptorPool) X(DestroyDescriptorPool) X(CreateDescriptorSetLayout) X(DestroyDescriptorSetLayout) \
    X(AllocateDescriptorSets) X(UpdateDescriptorSets) X(CreatePipelineLayout) X(DestroyPipelineLayout)          \
    X(CreateShaderModule) X(DestroyShaderModule) X(CreateComputePipelines) X(DestroyPipeline)                   \
    X(CmdPipelineBarrier) X(CmdBindPipeline) X(CmdBindDescriptorSets) X(CmdPushConstants) X(CmdDispatch)         \
    X(GetBufferMemoryRequirements2KHR)

struct DeviceFunctions {
// Expands the list above into one typed pointer per function. ffxGetInterfaceVK expands the same
// list to load them, so a function added there is declared and loaded together.
#define KVR_FSR_MEMBER(name) PFN_vk##name name;
    KVR_FSR_DEVICE_FUNCTIONS(KVR_FSR_MEMBER)
#undef KVR_FSR_MEMBER
};

// An image the backend made itself, as opposed to the caller's images, which are never stored in
// this table. An unused entry is all zero.
struct Resource {
    bool used;
    // Starts false and turns true when the image is first bound. Until then its barrier has to
    // start from the undefined layout.
    bool initialized;  // moved out of the undefined layout
    VkImage image;
    VkDeviceMemory memory;
    VkImageView view;
    VkFormat format;
    FfxResourceDescription description;
    // The caller's pointer, not a copy of the text, so the string has to live as long as the
    // image.
    const wchar_t* name;
};

// A compute pipeline with a ring of descriptor sets. Successive dispatches take successive ring
// entries, because a set may not be rewritten while a recorded dispatch still uses it.
struct Pass {
    bool made;
    VkPipeline pipeline;
    VkPipelineLayout layout;
    VkDescriptorSetLayout set_layout;
    VkDescriptorSet sets[kRing];
    // Only views made for the caller's images are kept here. For the backend's own images and for
    // samplers the entry stays null, so clearing the ring cannot destroy a view that belongs to a
    // Resource.
    VkImageView views[kRing][kMaxBindings];  // views of the caller's images, made per dispatch
    // The ring entry the next dispatch will take, from 0 to kRing - 1.
    std::uint32_t next;
    // run_pass reads the binding tables and names again at each dispatch, so whatever the blob
    // points at must stay valid as long as the pass exists.
    FfxShaderBlob blob;
};

// One effect context. It owns everything below it, which is why destroy_slot alone is enough to
// take an effect down.
struct Slot {
    bool used;
    std::uint32_t effect;
    // Null until the first pass is made; make_slot_objects then creates it once for all passes of
    // the slot.
    VkDescriptorPool pool;
    VkSampler sampler;
    Resource resources[kMaxResources];
    Pass passes[kMaxPasses];
};

// The head of the scratch memory. The caller must neither move nor free that memory while contexts
// exist, since interfaces point straight into it.
struct Backend {
    std::uint32_t magic;
    VkDevice device;
    VkPhysicalDevice physical_device;
    DeviceFunctions fn;
    std::uint32_t max_contexts;
    // Declared with one element but used as an array that runs on to the end of the scratch
    // memory; backend_size gives the room it needs.
    Slot slots[1];  // max_contexts of them
};

// Counts from the start of the array so that the one declared element is not counted twice. Zero
// contexts are sized as one, although ffxGetInterfaceVK refuses zero.
std::size_t backend_size(std::size_t max_contexts) {
    return offsetof(Backend, slots) + (max_contexts == 0 ? 1 : max_contexts) * sizeof(Slot);
}

// The common entry check of the operations: a null interface, null scratch or a wrong mark all
// give null, which the callers turn into an error code.
Backend* backend_of(const FfxInterface* interface) {
    if (interface == nullptr || interface->scratch == nullptr) return nullptr;
    auto* backend = static_cast<Backend*>(interface->scratch);
    return backend->magic == kMagic ? backend : nullptr;
}

// Accepts a null backend so that callers can chain it after backend_of and test once. An id that
// is out of range or not in use gives null as well.
Slot* slot_of(Backend* backend, std::uint32_t context_id) {
    if (backend == nullptr || context_id >= backend->max_contexts) return nullptr;
    Slot* slot = &backend->slots[context_id];
    return slot->used ? slot : nullptr;
}

VkFormat vk_format(const FfxResourceDescription& d) {
    switch (d.format) {
    case kFfxSurfaceFormatRgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case kFfxSurfaceFormatRgba16Float: return VK_FORMAT_R16G16B16A16_SFLOAT;
    case kFfxSurfaceFormatRg16Float: return VK_FORMAT_R16G16_SFLOAT;
    case kFfxSurfaceFormatR32Float:
        // One surface format stands for two Vulkan formats, and the usage decides: with the depth
        // target bit it is a depth image, without it a colour image.
        // ffxGetImageResourceDescriptionVK sets that bit from the image's own usage.
        return (d.usage & kFfxUsageDepthTarget) ? VK_FORMAT_D32_SFLOAT : VK_FORMAT_R32_SFLOAT;
    case kFfxSurfaceFormatR32Uint: return VK_FORMAT_R32_UINT;
    case kFfxSurfaceFormatR8Unorm: return VK_FORMAT_R8_UNORM;
    case kFfxSurfaceFormatUnknown: break;
    }
    // Callers treat this as a refusal, so no image or view is made with an undefined format.
    return VK_FORMAT_UNDEFINED;
}

// Unordered access wins if several bits are set. Any other state is taken as shader-readable, so
// the caller must have moved such an image to that layout beforehand.
VkImageLayout layout_of(FfxResourceStates state) {
    return (state & kFfxStateUnorderedAccess) ? VK_IMAGE_LAYOUT_GENERAL : VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
}

// Depth images need the depth aspect in views and barriers. D32 is the one depth format vk_format
// can return, so one comparison is enough.
VkImageAspectFlags aspect_of(VkFormat format) {
    return format == VK_FORMAT_D32_SFLOAT ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Bit i of `allowed` stands for memory type i. With 0b0110 and only type 2 device-local, the first
// loop returns 2; if neither were, the second would return 1.
std::uint32_t memory_type(VkPhysicalDevice physical_device, std::uint32_t allowed) {
    VkPhysicalDeviceMemoryProperties properties{};
    vkGetPhysicalDeviceMemoryProperties(physical_device, &properties);
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if ((allowed & (1u << i)) && (properties.memoryTypes[i].propertyFlags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT))
            return i;
    for (std::uint32_t i = 0; i < properties.memoryTypeCount; ++i)
        if (allowed & (1u << i)) return i;
    // No type fits; create_resource checks for this value before it allocates.
    return UINT32_MAX;
}

// The null checks let it clean up an image that was only half created. The view goes before its
// image and the image before its memory, and the reset frees the table entry.
void destroy_resource_objects(Backend& b, Resource& r) {
    if (r.view != VK_NULL_HANDLE) b.fn.DestroyImageView(b.device, r.view, nullptr);
    if (r.image != VK_NULL_HANDLE) b.fn.DestroyImage(b.device, r.image, nullptr);
    if (r.memory != VK_NULL_HANDLE) b.fn.FreeMemory(b.device, r.memory, nullptr);
    r = Resource{};
}

// Clears one ring entry. The GPU must have finished the dispatch that used it, since a view may
// not be destroyed while it is in use.
void destroy_ring_views(Backend& b, Pass& pass, std::size_t ring) {
    for (VkImageView& view : pass.views[ring]) {
        if (view != VK_NULL_HANDLE) b.fn.DestroyImageView(b.device, view, nullptr);
        view = VK_NULL_HANDLE;
    }
}

// Also works on a pass whose build stopped half-way, as whatever was not made is still null.
void destroy_pass(Backend& b, Pass& pass) {
    for (std::size_t ring = 0; ring < kRing; ++ring) destroy_ring_views(b, pass, ring);
    if (pass.pipeline != VK_NULL_HANDLE) b.fn.DestroyPipeline(b.device, pass.pipeline, nullptr);
    if (pass.layout != VK_NULL_HANDLE) b.fn.DestroyPipelineLayout(b.device, pass.layout, nullptr);
    if (pass.set_layout != VK_NULL_HANDLE) b.fn.DestroyDescriptorSetLayout(b.device, pass.set_layout, nullptr);
    pass = Pass{};  // the sets go back with the pool
}

// Nothing waits for the GPU here, so the caller must make sure that no recorded work still uses
// the slot. Passes and their views go first, then the images, then the pool.
void destroy_slot(Backend& b, Slot& slot) {
    for (Pass& pass : slot.passes) destroy_pass(b, pass);
    for (Resource& r : slot.resources)
        if (r.used) destroy_resource_objects(b, r);
    // Takes the descriptor sets of all passes with it, which is why destroy_pass does not free
    // them one by one.
    if (slot.pool != VK_NULL_HANDLE) b.fn.DestroyDescriptorPool(b.device, slot.pool, nullptr);
    if (slot.sampler != VK_NULL_HANDLE) b.fn.DestroySampler(b.device, slot.sampler, nullptr);
    // Clears `used` too, so the id can be handed out again; an old handle with that id would then
    // reach the new owner's images.
    slot = Slot{};
}

// ---- The interface's operations ----------------------------------------------

FfxErrorCode get_device_capabilities(FfxInterface* interface, FfxDeviceCapabilities* caps) {
    Backend* b = backend_of(interface);
    if (b == nullptr || caps == nullptr) return kFfxErrorInvalidPointer;
    // The two queries work by chaining: each extra structure hangs on pNext of the main one and is
    // filled by the same call, provided its sType is set.
    VkPhysicalDeviceSubgroupProperties subgroup{};
    subgroup.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    properties.pNext = &subgroup;
    vkGetPhysicalDeviceProperties2(b->physical_device, &properties);
    VkPhysicalDeviceVulkan12Features v12{};
    v12.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    VkPhysicalDeviceFeatures2 features{};
    features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    features.pNext = &v12;
    vkGetPhysicalDeviceFeatures2(b->physical_device, &features);
    *caps = FfxDeviceCapabilities{};
    // Vulkan's basic subgroup query names one size, so it serves as both minimum and maximum. The
    // effects compare the minimum with 64 to pick their shader permutation.
    caps->wave_lane_count_min = subgroup.subgroupSize;
    caps->wave_lane_count_max = subgroup.subgroupSize;
    // Says what the physical device supports, not what the logical device was created with, so the
    // program has to enable the feature for 16-bit permutations to be valid.
    caps->fp16_supported = v12.shaderFloat16 == VK_TRUE;
    caps->raytracing_supported = false;
    caps->device_coherent_memory_supported = false;
    caps->dedicated_allocation_supported = true;
    caps->buffer_marker_supported = false;
    caps->extended_synchronization_supported = false;
    caps->descriptor_indexing_supported = v12.descriptorIndexing == VK_TRUE;
    return kFfxOk;
}

// Hands out the lowest free entry of the table. It creates no Vulkan objects: those come with the
// first pass or image, so a context without passes costs only its slot.
FfxErrorCode create_backend_context(FfxInterface* interface, std::uint32_t effect,
                                    const FfxEffectBindlessConfig* /*bindless*/, std::uint32_t* effect_context_id) {
    Backend* b = backend_of(interface);
    if (b == nullptr || effect_context_id == nullptr) return kFfxErrorInvalidPointer;
    // Lets the failure variable single out one effect by its number, as in
    // create_backend_context:3.
    char qualifier[16];
    std::snprintf(qualifier, sizeof qualifier, "%u", effect);
    if (fail_injected("create_backend_context", qualifier)) return kFfxErrorBackendApi;
    for (std::uint32_t id = 0; id < b->max_contexts; ++id) {
        Slot& slot = b->slots[id];
        if (slot.used) continue;
        // Starts from zero so that the null checks in the destroy functions hold for the new slot.
        slot = Slot{};
        slot.used = true;
        slot.effect = effect;
        *effect_context_id = id;
        return kFfxOk;
    }
    // The table never grows. An interface made for two contexts refuses the third until one of
    // them is destroyed.
    return kFfxErrorOutOfResources;
}

// slot_of gives null for a dead interface as well as for an unused id, so a repeated destroy
// returns an error and frees nothing.
FfxErrorCode destroy_backend_context(FfxInterface* interface, std::uint32_t effect_context_id) {
    Backend* b = backend_of(interface);
    Slot* slot = slot_of(b, effect_context_id);
    if (slot == nullptr) return kFfxErrorInvalidArgument;
    destroy_slot(*b, *slot);
    return kFfxOk;
}

// Builds the image in a local and copies it into the table only when it is complete, so a failure
// leaves the slot as it was.
FfxErrorCode create_resource(FfxInterface* interface, const FfxCreateResourceDescription* description,
                             std::uint32_t effect_context_id, FfxResourceInternal* out) {
    Backend* b = backend_of(interface);
    if (b == nullptr || description == nullptr || out == nullptr) return kFfxErrorInvalidPointer;
    Slot* slot = slot_of(b, effect_context_id);
    if (slot == nullptr) return kFfxErrorInvalidArgument;
    // Used only to match the failure variable; longer names are cut to 63 characters for that
    // comparison.
    char name[64];
    narrow_name(description->name, name, sizeof name);
    if (fail_injected("create_resource", name)) return kFfxErrorBackendApi;
    const FfxResourceDescription& d = description->description;
    const VkFormat format = vk_format(d);
    // Depth images are refused because what follows asks for storage usage and a colour view, and
    // an empty image cannot be created in Vulkan.
    if (format == VK_FORMAT_UNDEFINED || format == VK_FORMAT_D32_SFLOAT || d.width == 0 || d.height == 0)
        return kFfxErrorInvalidArgument;
    std::size_t index = 0;
    while (index < kMaxResources && slot->resources[index].used) ++index;
    // Checked before any Vulkan object is made, so a full table needs no clean-up.
    if (index == kMaxResources) return kFfxErrorOutOfResources;

    Resource r{};
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = format;
    info.extent = {d.width, d.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.samples = VK_SAMPLE_COUNT_1_BIT;
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    // Storage and sampled together, because an internal image can be written by one pass and read
    // by another, as the kept frame of interpolation is.
    info.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                 VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    // The image has no contents and no usable layout yet. The move to the general layout is
    // recorded by run_pass at its first use, since there is no command buffer here.
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (b->fn.CreateImage(b->device, &info, nullptr, &r.image) != VK_SUCCESS) return kFfxErrorBackendApi;
    VkMemoryRequirements requirements{};
    b->fn.GetImageMemoryRequirements(b->device, r.image, &requirements);
    VkMemoryAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    allocate.allocationSize = requirements.size;
    allocate.memoryTypeIndex = memory_type(b->physical_device, requirements.memoryTypeBits);
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = format;
    view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    // The order is fixed: memory must be bound before a view is made, and each step runs only if
    // the previous one succeeded. The view's image is filled in within the condition, just before
    // it is needed.
    if (allocate.memoryTypeIndex == UINT32_MAX ||
        b->fn.AllocateMemory(b->device, &allocate, nullptr, &r.memory) != VK_SUCCESS ||
        b->fn.BindImageMemory(b->device, r.image, r.memory, 0) != VK_SUCCESS ||
        (view.image = r.image, b->fn.CreateImageView(b->device, &view, nullptr, &r.view)) != VK_SUCCESS) {
        // Frees whatever the chain got done before it stopped; handles that were not reached are
        // still null.
        destroy_resource_objects(*b, r);
        return kFfxErrorBackendApi;
    }
    r.used = true;
    r.format = format;
    r.description = d;
    // Storage usage is added to the description even if it was not asked for, to match how the
    // image was created.
    r.description.usage |= kFfxUsageUnorderedAccess;
    r.name = description->name;
    slot->resources[index] = r;
    // Packs the context and the entry into one number: image 3 of context 2 is 2 x 8 + 3 = 19, and
    // resource_of gets back 19 / 8 = 2 and 19 % 8 = 3.
    out->index = effect_context_id * static_cast<std::uint32_t>(kMaxResources) + static_cast<std::uint32_t>(index);
    return kFfxOk;
}

// Undoes the packing of create_resource and checks both parts, so a handle to a destroyed image or
// context gives null unless the entry has been taken again.
Resource* resource_of(Backend* b, FfxResourceInternal handle) {
    if (b == nullptr || handle.index == kFfxNoResource) return nullptr;
    Slot* slot = slot_of(b, handle.index / kMaxResources);
    if (slot == nullptr) return nullptr;
    Resource& r = slot->resources[handle.index % kMaxResources];
    return r.used ? &r : nullptr;
}

FfxErrorCode destroy_resource(FfxInterface* interface, FfxResourceInternal resource, std::uint32_t effect_context_id) {
    // Destroying "no resource" succeeds, even with an interface that is not valid, because this
    // test comes first.
    if (resource.index == kFfxNoResource) return kFfxOk;
    Backend* b = backend_of(interface);
    if (b == nullptr) return kFfxErrorInvalidPointer;
    Resource* r = resource_of(b, resource);
    // The owner is part of the handle, so a context cannot destroy an image that belongs to
    // another one.
    if (r == nullptr || resource.index / kMaxResources != effect_context_id) return kFfxErrorInvalidArgument;
    destroy_resource_objects(*b, *r);
    return kFfxOk;
}

// Returns an empty resource for a bad handle. It has no error code of its own, but bind_image
// refuses a null image later.
FfxResource get_resource(FfxInterface* interface, FfxResourceInternal handle) {
    FfxResource resource{};
    const Resource* r = resource_of(backend_of(interface), handle);
    if (r == nullptr) return resource;
    resource.resource = reinterpret_cast<void*>(r->image);
    resource.description = r->description;
    // Internal images are kept in the general layout between passes, so the state is a constant
    // and need not be tracked.
    resource.state = kFfxStateUnorderedAccess;
    resource.name = r->name;
    return resource;
}

// ---- Passes ---------------------------------------------------------------------

constexpr VkDescriptorType kKindTypes[kFfxBindingKinds] = {
    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE,  VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, VK_DESCRIPTOR_TYPE_SAMPLER,
    VK_DESCRIPTOR_TYPE_MAX_ENUM};
// Positions in the table above. The other kinds have entries too but are turned down by
// build_pass, so their types never reach Vulkan.
constexpr std::size_t kSampledKind = 1, kStorageKind = 2, kSamplerKind = 5;

// Runs at each make_pass but does its work once per slot; the pool doubles as the sign that it was
// done.
FfxErrorCode make_slot_objects(Backend& b, Slot& slot) {
    if (slot.pool != VK_NULL_HANDLE) return kFfxOk;
    // One set per pass and ring entry: 4 x 8 = 32 sets. The pool must hold them all, so raising
    // either limit raises the pool with it.
    const std::uint32_t sets = static_cast<std::uint32_t>(kMaxPasses * kRing);
    // Each image type is counted as if it filled all 8 bindings of every set, 256 in total, so any
    // mix of the two fits. Samplers are counted as one per set.
    const VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, sets * static_cast<std::uint32_t>(kMaxBindings)},
        {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, sets * static_cast<std::uint32_t>(kMaxBindings)},
        {VK_DESCRIPTOR_TYPE_SAMPLER, sets},
    };
    VkDescriptorPoolCreateInfo pool{};
    pool.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    pool.maxSets = sets;
    pool.poolSizeCount = 3;
    pool.pPoolSizes = sizes;
    if (b.fn.CreateDescriptorPool(b.device, &pool, nullptr, &slot.pool) != VK_SUCCESS) return kFfxErrorBackendApi;
    VkSamplerCreateInfo sampler{};
    sampler.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    // Sampled reads return single texels, so a shader that wants a smooth result has to blend them
    // itself.
    sampler.magFilter = VK_FILTER_NEAREST;
    sampler.minFilter = VK_FILTER_NEAREST;
    sampler.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
    // Reads past the border give the nearest edge texel instead of wrapping to the other side.
    sampler.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    sampler.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    if (b.fn.CreateSampler(b.device, &sampler, nullptr, &slot.sampler) != VK_SUCCESS) return kFfxErrorBackendApi;
    return kFfxOk;
}

// Makes the layout, the sets and the pipeline from the shader's binding tables. On an error it
// leaves what it made in `pass`, and make_pass clears it away.
FfxErrorCode build_pass(Backend& b, Slot& slot, Pass& pass) {
    const FfxShaderBlob& blob = pass.blob;
    VkDescriptorSetLayoutBinding bindings[kMaxBindings]{};
    std::uint32_t count = 0;
    for (std::size_t kind = 0; kind < kFfxBindingKinds; ++kind) {
        if (blob.counts[kind] == 0) continue;
        // The stand-in binds images and samplers only.
        if (kind != kSampledKind && kind != kStorageKind && kind != kSamplerKind) return kFfxErrorNotSupported;
        for (std::uint32_t i = 0; i < blob.counts[kind]; ++i) {
            // Bounds the local array and admits only single descriptors in set 0, since run_pass
            // binds one set and writes one descriptor per binding.
            if (count == kMaxBindings || blob.tables[kind].sets[i] != 0 || blob.tables[kind].counts[i] != 1)
                return kFfxErrorNotSupported;
            // Binding numbers come from the shader and may have gaps, so `count` is the position
            // in the array and not the binding number.
            bindings[count].binding = blob.tables[kind].bindings[i];
            bindings[count].descriptorType = kKindTypes[kind];
            bindings[count].descriptorCount = 1;
            bindings[count].stageFlags = VK_SHADER_STAGE_COMPUTE_BIT;
            ++count;
        }
    }
    VkDescriptorSetLayoutCreateInfo set_layout{};
    set_layout.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    set_layout.bindingCount = count;
    set_layout.pBindings = bindings;
    if (b.fn.CreateDescriptorSetLayout(b.device, &set_layout, nullptr, &pass.set_layout) != VK_SUCCESS)
        return kFfxErrorBackendApi;
    // Each pass gets the full 64 bytes whatever its struct needs, so run_pass can send one fixed
    // size.
    const VkPushConstantRange push{VK_SHADER_STAGE_COMPUTE_BIT, 0, kPushBytes};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 1;
    layout.pSetLayouts = &pass.set_layout;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &push;
    if (b.fn.CreatePipelineLayout(b.device, &layout, nullptr, &pass.layout) != VK_SUCCESS) return kFfxErrorBackendApi;

    VkDescriptorSetLayout layouts[kRing];
    // Vulkan wants one layout per set to allocate, even when they are all the same.
    for (VkDescriptorSetLayout& l : layouts) l = pass.set_layout;
    VkDescriptorSetAllocateInfo allocate{};
    allocate.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    allocate.descriptorPool = slot.pool;
    allocate.descriptorSetCount = static_cast<std::uint32_t>(kRing);
    allocate.pSetLayouts = layouts;
    if (b.fn.AllocateDescriptorSets(b.device, &allocate, pass.sets) != VK_SUCCESS) return kFfxErrorBackendApi;

    VkShaderModuleCreateInfo module_info{};
    module_info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // The size is in bytes although the code is read as 32-bit words, so the blob has to be a
    // multiple of 4 long and aligned to 4.
    module_info.codeSize = blob.size;
    module_info.pCode = reinterpret_cast<const std::uint32_t*>(blob.data);
    VkShaderModule module = VK_NULL_HANDLE;
    if (b.fn.CreateShaderModule(b.device, &module_info, nullptr, &module) != VK_SUCCESS) return kFfxErrorBackendApi;
    VkComputePipelineCreateInfo pipeline{};
    pipeline.sType = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
    pipeline.stage.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    pipeline.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
    pipeline.stage.module = module;
    pipeline.stage.pName = "main";
    pipeline.layout = pass.layout;
    const VkResult made = b.fn.CreateComputePipelines(b.device, VK_NULL_HANDLE, 1, &pipeline, nullptr, &pass.pipeline);
    // A shader module is no longer needed once the pipeline call has returned, so it is destroyed
    // before the result is looked at, on success and failure alike.
    b.fn.DestroyShaderModule(b.device, module, nullptr);
    return made == VK_SUCCESS ? kFfxOk : kFfxErrorBackendApi;
}

// The image view and layout of one bound image; views of the caller's
// images are made here and kept with the ring entry.
struct Bound {
    VkImage image;
    VkImageView view;
    // The descriptor names this layout, so the barriers must have brought the image into it when
    // the dispatch runs.
    VkImageLayout layout;        // the layout during the pass
    // What the caller is promised: the image is found and left in this layout.
    VkImageLayout outer_layout;  // the layout before and after it
    bool first_use;              // an internal image leaving the undefined layout
    VkFormat format;
};

// Fills `out` for the barriers and the descriptor. `owned` receives a view only when one is made
// here, so the caller knows by a null that there is nothing to destroy.
FfxErrorCode bind_image(Backend& b, const FfxResource& resource, bool storage, VkImageView& owned, Bound& out) {
    if (resource.resource == nullptr) return kFfxErrorInvalidArgument;
    out = Bound{};
    out.image = reinterpret_cast<VkImage>(resource.resource);
    // An image of this backend's own tables keeps its view and the general layout.
    for (std::uint32_t id = 0; id < b.max_contexts; ++id) {
        Slot& slot = b.slots[id];
        if (!slot.used) continue;
        for (Resource& r : slot.resources)
            if (r.used && r.image == out.image) {
                out.view = r.view;
                out.layout = out.outer_layout = VK_IMAGE_LAYOUT_GENERAL;
                // True only for the first binding. The flag is flipped at once, so later passes
                // keep the contents instead of starting from the undefined layout, which would let
                // them be discarded.
                out.first_use = !r.initialized;
                r.initialized = true;
                out.format = r.format;
                return kFfxOk;
            }
    }
    out.format = vk_format(resource.description);
    if (out.format == VK_FORMAT_UNDEFINED) return kFfxErrorInvalidArgument;
    out.outer_layout = layout_of(resource.state);
    // Storage access needs the general layout. A sampled image stays as the caller left it, so it
    // gets no layout change before or after the pass.
    out.layout = storage ? VK_IMAGE_LAYOUT_GENERAL : out.outer_layout;
    VkImageViewCreateInfo view{};
    view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    view.image = out.image;
    view.viewType = VK_IMAGE_VIEW_TYPE_2D;
    view.format = out.format;
    // Just the first mip level and layer are visible to the shader.
    view.subresourceRange = {aspect_of(out.format), 0, 1, 0, 1};
    if (b.fn.CreateImageView(b.device, &view, nullptr, &owned) != VK_SUCCESS) {
        // Vulkan does not promise a usable handle after a failure, and destroy_ring_views would
        // try to destroy anything that is not null.
        owned = VK_NULL_HANDLE;
        return kFfxErrorBackendApi;
    }
    out.view = owned;
    return kFfxOk;
}

// Serves both directions. The access masks are wide because the caller's earlier and later use is
// not known here; run_pass narrows the source side for the barriers after the dispatch.
VkImageMemoryBarrier image_barrier(const Bound& bound, VkImageLayout from, VkImageLayout to) {
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.oldLayout = from;
    barrier.newLayout = to;
    // No change of queue family: the image must already belong to the family whose command buffer
    // is used.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = bound.image;
    barrier.subresourceRange = {aspect_of(bound.format), 0, 1, 0, 1};
    return barrier;
}

}  // namespace

// ---- Failure injection -------------------------------------------------------------

bool fail_injected(const char* operation, const char* qualifier) {
    const char* value = std::getenv("KVR_FSR_FAIL");
    if (value == nullptr) return false;
    const std::string_view op(operation);
    std::string_view rest(value);
    while (!rest.empty()) {
        // Without a comma the position is npos, and substr then takes the whole rest as the last
        // entry.
        const std::size_t comma = rest.find(',');
        std::string_view entry = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
        const std::size_t colon = entry.find(':');
        // Names must be equal, not just begin alike, and blanks are not trimmed, so an entry with
        // a space after the comma does not match.
        if (entry.substr(0, colon) != op) continue;
        if (colon == std::string_view::npos) return true;
        // An entry with a qualifier never matches a call that passes none; the search then goes
        // on, since a later entry may still match.
        if (qualifier != nullptr && entry.substr(colon + 1) == qualifier) return true;
    }
    return false;
}

// Always ends the text with a zero, so `size` must be at least 1. A null name gives an empty text.
void narrow_name(const wchar_t* name, char* out, std::size_t size) {
    std::size_t n = 0;
    for (; name != nullptr && name[n] != 0 && n + 1 < size; ++n)
        out[n] = name[n] >= 0 && name[n] <= 127 ? static_cast<char>(name[n]) : '?';
    out[n] = 0;
}

bool valid_interface(const FfxInterface* backend) { return backend_of(backend) != nullptr; }

// Failures leave the slot's pass empty, so it can be tried again or left for the context's
// destruction. A pass that was made cannot be replaced, as recorded work may still use it.
FfxErrorCode make_pass(FfxInterface* interface, std::uint32_t context_id, std::uint32_t slot_index,
                       std::uint32_t effect, std::uint32_t pass_number, std::uint32_t options) {
    Backend* b = backend_of(interface);
    Slot* slot = slot_of(b, context_id);
    if (slot == nullptr || slot_index >= kMaxPasses || slot->passes[slot_index].made) return kFfxErrorInvalidArgument;
    Pass& pass = slot->passes[slot_index];
    pass = Pass{};
    FfxErrorCode code = ffxGetPermutationBlobByIndex(effect, pass_number, VK_SHADER_STAGE_COMPUTE_BIT, options, &pass.blob);
    // The pool has to exist first, because build_pass allocates the sets from it.
    if (code == kFfxOk) code = make_slot_objects(*b, *slot);
    if (code == kFfxOk) code = build_pass(*b, *slot, pass);
    if (code != kFfxOk) {
        destroy_pass(*b, pass);
        return code;
    }
    // Set last, because run_pass takes it as proof that pipeline, layout and sets are all there.
    pass.made = true;
    return kFfxOk;
}

// Works in two halves: first all images are bound and checked with nothing recorded, then
// barriers, push constants and the dispatch are recorded. An error can only come from the first
// half, so the command buffer is never left half-filled.
FfxErrorCode run_pass(FfxInterface* interface, std::uint32_t context_id, std::uint32_t slot_index, FfxCommandList cmd,
                      const PassInput* inputs, std::size_t count, const void* push, std::uint32_t push_size,
                      std::uint32_t width, std::uint32_t height) {
    Backend* b = backend_of(interface);
    Slot* slot = slot_of(b, context_id);
    if (slot == nullptr || slot_index >= kMaxPasses || !slot->passes[slot_index].made) return kFfxErrorInvalidArgument;
    if (cmd == nullptr || push_size > kPushBytes) return kFfxErrorInvalidArgument;
    Pass& pass = slot->passes[slot_index];
    const std::size_t ring = pass.next;
    // Frees the views made for this entry 8 dispatches ago. That dispatch must have finished on
    // the GPU, or views still in use would be destroyed.
    destroy_ring_views(*b, pass, ring);

    Bound bound[kMaxBindings]{};
    bool storage[kMaxBindings]{};
    VkDescriptorImageInfo images[kMaxBindings]{};
    VkWriteDescriptorSet writes[kMaxBindings]{};
    std::uint32_t n = 0;
    FfxErrorCode code = kFfxOk;
    // Walks the tables in the same order as build_pass, which has already limited them, so `n`
    // stays within kMaxBindings.
    for (std::size_t kind = 0; kind < kFfxBindingKinds && code == kFfxOk; ++kind) {
        const FfxShaderBindingTable& table = pass.blob.tables[kind];
        for (std::uint32_t i = 0; i < pass.blob.counts[kind] && code == kFfxOk; ++i, ++n) {
            writes[n].sType = VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET;
            writes[n].dstSet = pass.sets[ring];
            writes[n].dstBinding = table.bindings[i];
            writes[n].descriptorCount = 1;
            writes[n].descriptorType = kKindTypes[kind];
            writes[n].pImageInfo = &images[n];
            // Samplers are not among the inputs; the slot's single one is used. Their `bound`
            // entry stays empty, which the barrier loop relies on.
            if (kind == kSamplerKind) {
                images[n].sampler = slot->sampler;
                continue;
            }
            const PassInput* input = nullptr;
            // The shader decides what is needed: a binding without a matching input is an error,
            // while an input the shader does not know is ignored. If a name occurs twice, the last
            // one counts.
            for (std::size_t k = 0; k < count; ++k)
                if (std::strcmp(inputs[k].name, table.names[i]) == 0) input = &inputs[k];
            if (input == nullptr) {
                code = kFfxErrorInvalidArgument;
                break;
            }
            storage[n] = kind == kStorageKind;
            code = bind_image(*b, input->resource, storage[n], pass.views[ring][n], bound[n]);
            images[n].imageView = bound[n].view;
            images[n].imageLayout = bound[n].layout;
        }
    }
    if (code != kFfxOk) {
        // Takes back the views made before the failure. The ring position has not moved, so the
        // next call uses the same entry.
        destroy_ring_views(*b, pass, ring);
        return code;
    }
    // Moves on only when the dispatch is certain to be recorded; after entry 7 comes 0.
    pass.next = static_cast<std::uint32_t>((ring + 1) % kRing);
    b->fn.UpdateDescriptorSets(b->device, n, writes, 0, nullptr);

    auto* command_buffer = static_cast<VkCommandBuffer>(cmd);
    VkImageMemoryBarrier before[kMaxBindings]{}, after[kMaxBindings]{};
    std::uint32_t before_count = 0, after_count = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (bound[i].image == VK_NULL_HANDLE) continue;  // a sampler
        // An internal image on first use really is in the undefined layout, although its outer
        // layout already says general.
        const VkImageLayout from = bound[i].first_use ? VK_IMAGE_LAYOUT_UNDEFINED : bound[i].outer_layout;
        // A sampled image of the caller's needs no barrier here. A storage image handed over as
        // shader-readable goes to general now and back to shader-readable in `after`.
        if (from != bound[i].layout) before[before_count++] = image_barrier(bound[i], from, bound[i].layout);
        // Added for each storage image, even if the layout stays general; then it changes nothing
        // but still orders the writes before later use.
        if (storage[i]) after[after_count++] = image_barrier(bound[i], bound[i].layout, bound[i].outer_layout);
    }
    // Image barriers are recorded only where a layout changes, so this one makes earlier writes
    // visible for the rest, such as an image that the previous pass wrote and this one samples.
    VkMemoryBarrier memory{};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    memory.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    memory.dstAccessMask = VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT;
    b->fn.CmdPipelineBarrier(command_buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, 0,
                             1, &memory, 0, nullptr, before_count, before);
    b->fn.CmdBindPipeline(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pass.pipeline);
    b->fn.CmdBindDescriptorSets(command_buffer, VK_PIPELINE_BIND_POINT_COMPUTE, pass.layout, 0, 1, &pass.sets[ring], 0,
                                nullptr);
    // Padded with zeros up to 64 bytes, so the whole declared range is defined even for a short
    // struct.
    std::uint8_t constants[kPushBytes]{};
    if (push != nullptr) std::memcpy(constants, push, push_size);
    b->fn.CmdPushConstants(command_buffer, pass.layout, VK_SHADER_STAGE_COMPUTE_BIT, 0, kPushBytes, constants);
    // Rounded up to whole groups: 1366 x 768 becomes 171 x 96 groups, which cover 1368 columns.
    // The extra invocations are why the shaders also get the exact size in their push constants.
    b->fn.CmdDispatch(command_buffer, (width + 7) / 8, (height + 7) / 8, 1);
    memory.srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    memory.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    // Before this point only the dispatch wrote to these images, so the wide source mask is
    // narrowed to shader writes, which is what the compute stage in the next call can produce.
    for (std::uint32_t i = 0; i < after_count; ++i) after[i].srcAccessMask = VK_ACCESS_SHADER_WRITE_BIT;
    // Makes the results visible to whatever follows in the command buffer, including the next
    // pass, so callers need no barrier of their own between passes.
    b->fn.CmdPipelineBarrier(command_buffer, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0,
                             1, &memory, 0, nullptr, after_count, after);
    return kFfxOk;
}

}  // namespace kvr::fsr_builtin

// ---- The kit's Vulkan operations --------------------------------------------------

using namespace kvr::fsr_builtin;

extern "C" {

// The caller must allocate at least this much, for the same number of contexts it later gives to
// ffxGetInterfaceVK.
std::size_t ffxGetScratchMemorySizeVK(VkPhysicalDevice /*physical_device*/, std::size_t max_contexts) {
    return backend_size(max_contexts);
}

// Builds the backend in the caller's memory and fills `out` only at the very end, so `out` is
// untouched on any error. It allocates nothing itself.
FfxErrorCode ffxGetInterfaceVK(FfxInterface* out, FfxDevice device, void* scratch, std::size_t scratch_size,
                               std::size_t max_contexts) {
    if (out == nullptr || device == nullptr || scratch == nullptr) return kFfxErrorInvalidPointer;
    if (max_contexts == 0 || max_contexts > 64) return kFfxErrorInvalidArgument;
    if (scratch_size < backend_size(max_contexts)) return kFfxErrorInsufficientMemory;
    // The backend is placed directly at this address, so it has to meet the alignment of the
    // struct; it is not moved up to fit.
    if (reinterpret_cast<std::uintptr_t>(scratch) % alignof(Backend) != 0) return kFfxErrorInvalidArgument;
    // The count as text is the qualifier, so ffxGetInterfaceVK:2 fails only interfaces made for
    // two contexts.
    char contexts[24];
    std::snprintf(contexts, sizeof contexts, "%zu", max_contexts);
    if (fail_injected("ffxGetInterfaceVK", contexts)) return kFfxErrorBackendApi;
    const auto* context = static_cast<const VkDeviceContext*>(device);
    if (context->vk_device == VK_NULL_HANDLE || context->vk_physical_device == VK_NULL_HANDLE ||
        context->vk_device_proc_addr == nullptr)
        return kFfxErrorInvalidArgument;
    // Clears the whole array of slots, as the struct itself covers only the first one; a slot with
    // leftover bytes could look used. It also wipes an older mark, and with it any backend that
    // lived here, whose contexts must be destroyed before.
    std::memset(scratch, 0, backend_size(max_contexts));
    auto* b = new (scratch) Backend{};
    b->device = context->vk_device;
    b->physical_device = context->vk_physical_device;
    b->max_contexts = static_cast<std::uint32_t>(max_contexts);
    bool complete = true;
// Glues the prefix to each name to get the Vulkan function's full name. A single null makes the
// interface fail, and that includes the KHR function in the list, so its extension has to be
// enabled on the device.
#define KVR_FSR_LOAD(name)                                                                                  \
    b->fn.name = reinterpret_cast<PFN_vk##name>(context->vk_device_proc_addr(b->device, "vk" #name)); \
    complete = complete && b->fn.name != nullptr;
    KVR_FSR_DEVICE_FUNCTIONS(KVR_FSR_LOAD)
#undef KVR_FSR_LOAD
    if (!complete) return kFfxErrorBackendApi;
    // Written only after all functions were found, so scratch memory from a failed call is not
    // taken for a live backend.
    b->magic = kMagic;
    *out = FfxInterface{};
    out->get_device_capabilities = get_device_capabilities;
    out->create_backend_context = create_backend_context;
    out->destroy_backend_context = destroy_backend_context;
    out->create_resource = create_resource;
    out->destroy_resource = destroy_resource;
    out->get_resource = get_resource;
    // Keeps the pointer to the caller's device context. The backend itself copied the handles it
    // needs and does not go back to it.
    out->device = device;
    out->scratch = scratch;
    out->scratch_size = scratch_size;
    return kFfxOk;
}

// The device is just the pointer itself, so the structure must still exist when ffxGetInterfaceVK
// reads it.
FfxDevice ffxGetDeviceVK(VkDeviceContext* device) { return device; }

// A command buffer handle travels unchanged as a command list; run_pass casts it back.
FfxCommandList ffxGetCommandListVK(VkCommandBuffer cmd) { return cmd; }

// Works from the create info alone. A format without a counterpart gives the unknown format rather
// than an error, and bind_image then refuses the image.
FfxResourceDescription ffxGetImageResourceDescriptionVK(VkImage /*image*/, VkImageCreateInfo info,
                                                        std::uint32_t additional_usage) {
    FfxResourceDescription d{};
    d.format = ffxGetSurfaceFormatVK(info.format);
    d.width = info.extent.width;
    d.height = info.extent.height;
    d.depth = info.extent.depth;
    d.mip_count = info.mipLevels;
    d.usage = additional_usage;
    if (info.usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) d.usage |= kFfxUsageRenderTarget;
    // This bit tells a depth image from a colour one later: both have the same surface format, and
    // vk_format needs it to return to D32.
    if (info.usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) d.usage |= kFfxUsageDepthTarget;
    if (info.usage & VK_IMAGE_USAGE_STORAGE_BIT) d.usage |= kFfxUsageUnorderedAccess;
    return d;
}

// Only packs its arguments. The state must be the one the image will really be in when the pass
// runs, because run_pass takes its starting layout from it.
FfxResource ffxGetResourceVK(void* vk_resource, FfxResourceDescription description, const wchar_t* name,
                             FfxResourceStates state) {
    FfxResource resource{};
    resource.resource = vk_resource;
    resource.description = description;
    resource.state = state;
    resource.name = name;
    return resource;
}

FfxSurfaceFormat ffxGetSurfaceFormatVK(VkFormat format) {
    switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM: return kFfxSurfaceFormatRgba8Unorm;
    case VK_FORMAT_R16G16B16A16_SFLOAT: return kFfxSurfaceFormatRgba16Float;
    case VK_FORMAT_R16G16_SFLOAT: return kFfxSurfaceFormatRg16Float;
    // Both collapse into one surface format, so the way back needs the depth target usage. A D32
    // image described without it would get a colour view.
    case VK_FORMAT_R32_SFLOAT:
    case VK_FORMAT_D32_SFLOAT: return kFfxSurfaceFormatR32Float;
    case VK_FORMAT_R32_UINT: return kFfxSurfaceFormatR32Uint;
    case VK_FORMAT_R8_UNORM: return kFfxSurfaceFormatR8Unorm;
    default: return kFfxSurfaceFormatUnknown;
    }
}

}  // extern "C"
