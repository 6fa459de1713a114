/*
 * Upscales rendered frames with the FSR 3 kit on Vulkan and, when asked, makes in-between frames
 * from optical flow. The static checks tell whether a device can do it; the constructor then
 * builds the kit's contexts for one fixed pair of render and display sizes. For each frame,
 * jitter() gives the camera offset, dispatch() records the upscaling, and interpolate() records
 * the flow and the generated frame, reading the depth and motion images that dispatch() filled.
 * The extern "C" functions at the end are called by the kit, mainly to fetch its shaders from
 * embedded tables.
 */
#include "render/fsr.h"

#include <cstdio>
#include <stdexcept>
#include <iterator>
#include <string>
#include <string_view>

#include "render/fsr_blobs.h"
#include "render/fsr_kit.h"

namespace kvr {

// The kit's state, in one zero-filled heap block per upscaler.
struct Fsr3Upscaler::Context {
    // Opaque storage for the kit; `upscaler_view` looks at these same bytes.
    FfxFsr3UpscalerContext upscaler;
    // Dilated depth, dilated motion vectors, reconstructed previous nearest depth.
    FfxResourceInternal shared[3];
    // Points into `upscaler` of this same block, to reach the backend interface and effect id the
    // kit keeps there. A copied or moved Context would still point into the old block, so it stays
    // where it was allocated.
    FfxFsr3UpscalerContext_Private* upscaler_view;
    // Serves optical flow, interpolation and the shared context, apart from the upscaler's own
    // interface. A resource handle has meaning only for the interface that created it.
    FfxInterface fg_interface;
    FfxOpticalflowContext opticalflow;
    FfxFrameInterpolationContext frameinterpolation;
    // Each of these flags is set only after its creation succeeded, so release() can take apart a
    // half-built context.
    bool has_opticalflow;
    bool has_frameinterpolation;
    bool has_shared_context;
    // The effect id that owns `of_vector` and `of_scene_change`; valid only while
    // `has_shared_context` is set.
    std::uint32_t shared_context;
    // Written by the optical flow pass and read by the interpolation pass within one interpolate()
    // call.
    FfxResourceInternal of_vector;
    FfxResourceInternal of_scene_change;

    // Needs a created upscaler context, because it reads the backend interface through
    // `upscaler_view`.
    void release();
};

namespace {

// The device-capabilities operation of the kit's backend, replaced in every
// interface by enabled_capabilities.
FfxErrorCode (*backend_capabilities)(FfxInterface*, FfxDeviceCapabilities*) = nullptr;

// Turns the kit's error codes into exceptions, so that a sequence of kit calls stops at the first
// failure; `what` names the step in the text.
void check(FfxErrorCode code, const char* what) {
    if (code == kFfxOk) return;
    throw std::runtime_error(std::string("FSR 3.1.4 ") + what + " failed: FfxErrorCode " + std::to_string(code));
}

// The capabilities the kit may rely on: 32-wide subgroups, no 16-bit
// floats and no optional Vulkan extensions, so that it only asks for the
// shader permutations the tables hold.
FfxErrorCode enabled_capabilities(FfxInterface* interface, FfxDeviceCapabilities* caps) {
    // The saved pointer is null until backend_interface() has run once; the call then reports an
    // invalid pointer.
    const FfxErrorCode code = backend_capabilities ? backend_capabilities(interface, caps) : kFfxErrorInvalidPointer;
    if (caps == nullptr) return code;
    // Equal minimum and maximum leave the kit no other width to choose, which agrees with
    // ffxIsWave64() answering false. The limits are written even when the backend reported an
    // error, and that error is still returned.
    caps->wave_lane_count_min = 32;
    caps->wave_lane_count_max = 32;
    caps->fp16_supported = false;
    caps->device_coherent_memory_supported = false;
    caps->buffer_marker_supported = false;
    caps->extended_synchronization_supported = false;
    return code;
}

// What the device says about itself, asked once per support check.
struct DeviceAnswers {
    VkPhysicalDeviceFeatures features{};
    VkPhysicalDeviceSubgroupProperties subgroup{};
};

// Collects the features and subgroup properties that both support checks read, so one check asks
// the driver only once.
DeviceAnswers device_answers(VkPhysicalDevice device) {
    DeviceAnswers answers;
    vkGetPhysicalDeviceFeatures(device, &answers.features);
    answers.subgroup.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SUBGROUP_PROPERTIES;
    VkPhysicalDeviceProperties2 properties{};
    properties.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2;
    // The driver fills the chained struct in place, directly inside `answers`. Chaining needs the
    // Properties2 query, which is core since Vulkan 1.1.
    properties.pNext = &answers.subgroup;
    vkGetPhysicalDeviceProperties2(device, &properties);
    answers.subgroup.pNext = nullptr;
    return answers;
}

// Why the upscaler cannot run on the device; null when it can.
const char* upscaler_missing(const DeviceAnswers& answers) {
    // The reasons are string literals, so callers may keep the pointer without owning or freeing
    // it.
    if (!answers.features.shaderStorageImageWriteWithoutFormat) return "shaderStorageImageWriteWithoutFormat unavailable";
    if (!answers.features.shaderStorageImageExtendedFormats) return "shaderStorageImageExtendedFormats unavailable";
    // Both bits must be present: a device with only the basic bit leaves a masked value different
    // from `quad` and is refused.
    const VkSubgroupFeatureFlags quad = VK_SUBGROUP_FEATURE_BASIC_BIT | VK_SUBGROUP_FEATURE_QUAD_BIT;
    if (!(answers.subgroup.supportedStages & VK_SHADER_STAGE_COMPUTE_BIT) ||
        (answers.subgroup.supportedOperations & quad) != quad) {
        return "compute subgroup quad operations unavailable";
    }
    return nullptr;
}

// Why frame generation cannot run with output images of `format` on a
// device that runs the upscaler; null when it can.
const char* frame_generation_missing(VkPhysicalDevice device, const DeviceAnswers& answers, VkFormat format) {
    // Compute stage support is not tested again here, since upscaler_missing() has to pass first.
    if (!(answers.subgroup.supportedOperations & VK_SUBGROUP_FEATURE_ARITHMETIC_BIT))
        return "compute subgroup arithmetic unavailable";
    if (!answers.features.shaderStorageImageReadWithoutFormat) return "shaderStorageImageReadWithoutFormat unavailable";
    VkFormatProperties format_properties{};
    vkGetPhysicalDeviceFormatProperties(device, format, &format_properties);
    // One format has to serve every listed use, so a single absent bit refuses it. Only optimal
    // tiling is looked at; support in linear tiling does not count.
    const VkFormatFeatureFlags needed = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT |
                                        VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_TRANSFER_SRC_BIT |
                                        VK_FORMAT_FEATURE_TRANSFER_DST_BIT;
    if ((format_properties.optimalTilingFeatures & needed) != needed)
        return "display format lacks storage/sampled/attachment/transfer support";
    return nullptr;
}

// Resolves device functions for the kit. The KHR name is replaced by the core one of Vulkan 1.1,
// because a device returns null for commands of an extension that was not enabled.
PFN_vkVoidFunction device_proc(VkDevice device, const char* name) {
    if (std::string_view(name) == "vkGetBufferMemoryRequirements2KHR") name = "vkGetBufferMemoryRequirements2";
    return vkGetDeviceProcAddr(device, name);
}

// Receives the kit's messages and writes each as one line to stderr. Characters outside ASCII
// become '?', and a null text leaves only the prefix.
void message(FfxMsgType type, const wchar_t* text) {
    std::string line = "FSR 3.1.4 ";
    line += type == kFfxMessageError ? "error" : "warning";
    line += ": ";
    for (const wchar_t* c = text; c != nullptr && *c != 0; ++c)
        line += *c >= 0 && *c <= 127 ? static_cast<char>(*c) : '?';
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Makes a backend interface whose working memory is `scratch`. The vector must outlive the
// interface and must not be resized while contexts use it, since the kit keeps pointers into it.
FfxInterface backend_interface(VkDeviceContext& device, std::vector<std::uint8_t>& scratch, std::size_t max_contexts) {
    scratch.assign(ffxGetScratchMemorySizeVK(device.vk_physical_device, max_contexts), 0);
    FfxInterface interface{};
    check(ffxGetInterfaceVK(&interface, ffxGetDeviceVK(&device), scratch.data(), scratch.size(), max_contexts),
          "Vulkan backend");
    // The original operation is saved before it is replaced; in the other order
    // enabled_capabilities() would end up calling itself without end. The pointer is shared by the
    // whole process and is stored anew for each interface.
    backend_capabilities = interface.get_device_capabilities;
    interface.get_device_capabilities = enabled_capabilities;
    return interface;
}

// The kit's view of one image: a 2-D image of one mip level and layer.
FfxResource kit_resource(const Fsr3Upscaler::ImageRef& ref, const wchar_t* name, FfxResourceStates state) {
    // No image is created from this struct; the kit only derives its description from it. Format,
    // extent and usage in `ref` must therefore match how the image was really created, as nothing
    // here checks them.
    VkImageCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = VK_IMAGE_TYPE_2D;
    info.format = ref.format;
    info.extent = {ref.extent.width, ref.extent.height, 1};
    info.mipLevels = 1;
    info.arrayLayers = 1;
    info.usage = ref.usage;
    // `state` is the state the image is in when the kit receives it, and the kit's barriers start
    // from there.
    return ffxGetResourceVK(reinterpret_cast<void*>(ref.image),
                            ffxGetImageResourceDescriptionVK(ref.image, info, kFfxUsageReadOnly), name, state);
}

// Marks a handle as naming no resource, both before creation and after destruction, so no stale
// index is kept.
void set_none(FfxResourceInternal& resource) { resource.index = kFfxNoResource; }

}  // namespace

// Stands here because Context is a complete type only in this file. It frees just the memory;
// release() must have destroyed the kit's objects before.
void Fsr3Upscaler::ContextDeleter::operator()(Context* context) const { delete context; }

// Undoes the constructor in reverse order: shared flow images, interpolation, optical flow, the
// upscaler's shared images and last the upscaler itself.
void Fsr3Upscaler::Context::release() {
    // The two handles may still be marked as none when construction failed between creating this
    // context and its images.
    if (has_shared_context) {
        fg_interface.destroy_resource(&fg_interface, of_vector, shared_context);
        fg_interface.destroy_resource(&fg_interface, of_scene_change, shared_context);
        fg_interface.destroy_backend_context(&fg_interface, shared_context);
        has_shared_context = false;
        set_none(of_vector);
        set_none(of_scene_change);
    }
    if (has_frameinterpolation) {
        ffxFrameInterpolationContextDestroy(&frameinterpolation);
        has_frameinterpolation = false;
    }
    if (has_opticalflow) {
        ffxOpticalflowContextDestroy(&opticalflow);
        has_opticalflow = false;
    }
    // This interface lives inside the upscaler context, so the three shared images must go before
    // that context is destroyed below.
    FfxInterface& own = upscaler_view->description.backend_interface;
    if (own.destroy_resource != nullptr)
        for (FfxResourceInternal& resource : shared) {
            own.destroy_resource(&own, resource, upscaler_view->effect_context_id);
            set_none(resource);
        }
    ffxFsr3UpscalerContextDestroy(&upscaler);
}

// `why` may be null; otherwise it receives the reason, or null when the device is suitable.
bool Fsr3Upscaler::supported(VkPhysicalDevice device, const char** why) {
    const char* reason = upscaler_missing(device_answers(device));
    if (why != nullptr) *why = reason;
    return reason == nullptr;
}

// Frame generation builds on the upscaler, so the upscaler's reasons are reported first and the
// format is examined only when there are none.
bool Fsr3Upscaler::frame_generation_supported(VkPhysicalDevice device, VkFormat format, const char** why) {
    const DeviceAnswers answers = device_answers(device);
    const char* reason = upscaler_missing(answers);
    if (reason == nullptr) reason = frame_generation_missing(device, answers, format);
    if (why != nullptr) *why = reason;
    return reason == nullptr;
}

// Meant for a device that supported() accepted: the first two features are requested
// unconditionally, and Vulkan refuses to create a device with a feature it lacks. The third serves
// frame generation only, so it is requested just where available. Other fields of `features` stay
// as they were.
void Fsr3Upscaler::enable_features(VkPhysicalDevice device, VkPhysicalDeviceFeatures& features) {
    VkPhysicalDeviceFeatures available{};
    vkGetPhysicalDeviceFeatures(device, &available);
    features.shaderStorageImageExtendedFormats = VK_TRUE;
    features.shaderStorageImageWriteWithoutFormat = VK_TRUE;
    features.shaderStorageImageReadWithoutFormat = available.shaderStorageImageReadWithoutFormat;
}

VkExtent2D Fsr3Upscaler::render_extent(VkExtent2D display, FsrQuality mode) {
    VkExtent2D render{};
    // The cast passes the value through unchanged, so the numbers of FsrQuality must equal those
    // of the kit's quality modes. For example, 1920x1080 at a ratio of 1.5 gives 1280x720.
    check(ffxFsr3UpscalerGetRenderResolutionFromQualityMode(&render.width, &render.height, display.width,
                                                            display.height,
                                                            static_cast<FfxFsr3UpscalerQualityMode>(mode)),
          "render resolution");
    // A display 1 pixel wide at a ratio of 2 would come out as 0, and Vulkan images cannot have a
    // zero extent.
    if (render.width == 0) render.width = 1;
    if (render.height == 0) render.height = 1;
    return render;
}

// Builds the upscaler, and the frame generation parts too unless `frame_format` is
// VK_FORMAT_UNDEFINED. It throws when any step fails, leaving nothing of the kit behind.
Fsr3Upscaler::Fsr3Upscaler(VkPhysicalDevice physical_device, VkDevice device, VkExtent2D render_size,
                           VkExtent2D display_size, bool hdr, VkFormat frame_format)
    : context(new Context()), render(render_size), display(display_size) {
    Context& c = *context;
    // Done before any kit call, so that release() finds defined handles wherever construction
    // stops.
    for (FfxResourceInternal& resource : c.shared) set_none(resource);
    set_none(c.of_vector);
    set_none(c.of_scene_change);
    c.upscaler_view = reinterpret_cast<FfxFsr3UpscalerContext_Private*>(&c.upscaler);

    VkDeviceContext vk_device{device, physical_device, device_proc};
    FfxFsr3UpscalerContextDescription description{};
    description.flags = hdr ? kFfxUpscalerHighDynamicRange : 0;
    // The sizes are fixed here and dispatch() sends the same ones, so another resolution needs a
    // new Fsr3Upscaler.
    description.max_render_size = {render.width, render.height};
    description.max_upscale_size = {display.width, display.height};
    description.message = message;
    description.backend_interface = backend_interface(vk_device, scratch, 1);
    // Until the upscaler context exists there is only memory to give back.
    check(ffxFsr3UpscalerContextCreate(&c.upscaler, &description), "context creation");

    // The destructor does not run for an object whose constructor throws, so the catch block below
    // has to release the kit's objects; the memory is freed by the `context` member.
    try {
        FfxFsr3UpscalerSharedResourceDescriptions shared{};
        check(ffxFsr3UpscalerGetSharedResourceDescriptions(&c.upscaler, &shared), "shared resource descriptions");
        FfxInterface& own = c.upscaler_view->description.backend_interface;
        const std::uint32_t own_id = c.upscaler_view->effect_context_id;
        // The position in this list becomes the index in `shared`, which dispatch() and
        // interpolate() rely on: 0 is depth, 1 motion, 2 the previous nearest depth.
        const FfxCreateResourceDescription* order[3] = {&shared.dilated_depth, &shared.dilated_motion_vectors,
                                                        &shared.reconstructed_prev_nearest_depth};
        for (int i = 0; i < 3; ++i) check(own.create_resource(&own, order[i], own_id, &c.shared[i]), "shared resource");
        // Upscaling only: the flags stay false, generates() answers false and interpolate()
        // throws.
        if (frame_format == VK_FORMAT_UNDEFINED) return;

        // Room for three contexts: optical flow, frame interpolation and the one that owns the
        // images they share.
        c.fg_interface = backend_interface(vk_device, fg_scratch, 3);

        FfxOpticalflowContextDescription flow{};
        flow.backend_interface = c.fg_interface;
        flow.flags = 0;
        // Flow is measured on the finished frame, hence at display size rather than render size.
        flow.resolution = {display.width, display.height};
        check(ffxOpticalflowContextCreate(&c.opticalflow, &flow), "optical flow context creation");
        c.has_opticalflow = true;

        FfxFrameInterpolationContextDescription interpolation{};
        interpolation.backend_interface = c.fg_interface;
        interpolation.flags = 0;
        interpolation.max_render_size = {render.width, render.height};
        interpolation.display_size = {display.width, display.height};
        // Both formats are the same because the frame passed to interpolate() is the current back
        // buffer now and the previous source next time.
        interpolation.back_buffer_format = ffxGetSurfaceFormatVK(frame_format);
        interpolation.previous_interpolation_source_format = ffxGetSurfaceFormatVK(frame_format);
        check(ffxFrameInterpolationContextCreate(&c.frameinterpolation, &interpolation),
              "frame interpolation context creation");
        c.has_frameinterpolation = true;

        // A backend context without an effect of its own; it gives the flow images an owner
        // separate from the pass that writes them and the pass that reads them.
        check(c.fg_interface.create_backend_context(&c.fg_interface, kFfxEffectSharedResources, nullptr,
                                                    &c.shared_context),
              "shared resource context");
        c.has_shared_context = true;

        FfxOpticalflowSharedResourceDescriptions flow_shared{};
        check(ffxOpticalflowGetSharedResourceDescriptions(&c.opticalflow, &flow_shared),
              "optical flow resource descriptions");
        check(c.fg_interface.create_resource(&c.fg_interface, &flow_shared.optical_flow_vector, c.shared_context,
                                             &c.of_vector),
              "optical flow vector");
        check(c.fg_interface.create_resource(&c.fg_interface, &flow_shared.optical_flow_scene_change,
                                             c.shared_context, &c.of_scene_change),
              "optical flow scene change");
    } catch (...) {
        c.release();
        throw;
    }
}

// Runs before the members are destroyed, so the scratch memory is still there while the kit cleans
// up. The GPU must have finished all work that uses these contexts.
Fsr3Upscaler::~Fsr3Upscaler() { context->release(); }

// Only records into `d.cmd`; submitting is left to the caller. For a frame that is to be
// interpolated, it comes before interpolate(), which reads the shared images written here.
void Fsr3Upscaler::dispatch(const Dispatch& d) {
    Context& c = *context;
    FfxInterface& own = c.upscaler_view->description.backend_interface;
    FfxFsr3UpscalerDispatchDescription kit{};
    kit.command_list = ffxGetCommandListVK(d.cmd);
    kit.color = kit_resource(d.color, L"KVR_Color", kFfxStateShaderRead);
    kit.depth = kit_resource(d.depth, L"KVR_Depth", kFfxStateShaderRead);
    kit.motion_vectors = kit_resource(d.motion, L"KVR_MotionVectors", kFfxStateShaderRead);
    kit.reactive = kit_resource(d.reactive, L"KVR_Reactive", kFfxStateShaderRead);
    // The output also arrives in the shader-read state; the kit makes the transition for writing
    // itself.
    kit.output = kit_resource(d.output, L"KVR_Upscaled", kFfxStateShaderRead);
    // Shared images are stored as handles and have to be turned into resources by the interface
    // that created them.
    kit.dilated_depth = own.get_resource(&own, c.shared[0]);
    kit.dilated_motion_vectors = own.get_resource(&own, c.shared[1]);
    kit.reconstructed_prev_nearest_depth = own.get_resource(&own, c.shared[2]);
    kit.jitter_offset = {d.jitter_offset[0], d.jitter_offset[1]};
    // Turns motion given as a fraction of the image into render pixels: 0.01 at a render width of
    // 1280 becomes 12.8.
    kit.motion_vector_scale = {static_cast<float>(render.width), static_cast<float>(render.height)};
    kit.render_size = {render.width, render.height};
    kit.upscale_size = {display.width, display.height};
    // A sharpness of 0 or less skips sharpening altogether.
    kit.enable_sharpening = d.sharpness > 0;
    kit.sharpness = d.sharpness;
    kit.frame_time_delta = d.frame_time_ms;
    kit.pre_exposure = 1.0f;
    // Makes the kit drop its accumulated history, as is needed when a frame has no continuity with
    // the one before, such as after a camera cut.
    kit.reset = d.reset;
    kit.camera_near = d.near;
    kit.camera_far = d.far;
    kit.camera_fov_angle_vertical = d.fov_y;
    kit.view_space_to_meters_factor = 1.0f;
    kit.flags = 0;
    check(ffxFsr3UpscalerContextDispatch(&c.upscaler, &kit), "dispatch");
}

// Records two passes into one command list: optical flow from the source image, then interpolation
// from that flow and the upscaler's shared images. The order matters, as the second pass reads
// what the first writes.
void Fsr3Upscaler::interpolate(const Interpolation& i) {
    Context& c = *context;
    if (!c.has_frameinterpolation) throw std::logic_error("FSR 3.1.4 frame interpolation was not created");
    const FfxResource vector = c.fg_interface.get_resource(&c.fg_interface, c.of_vector);
    const FfxResource scene_change = c.fg_interface.get_resource(&c.fg_interface, c.of_scene_change);
    const FfxResource source = kit_resource(i.source, L"KVR_InterpolationSource", kFfxStateShaderRead);
    const FfxCommandList command_list = ffxGetCommandListVK(i.cmd);

    FfxOpticalflowDispatchDescription flow{};
    flow.command_list = command_list;
    flow.color = source;
    flow.optical_flow_vector = vector;
    flow.optical_flow_scene_change = scene_change;
    flow.reset = i.reset;
    flow.backbuffer_transfer_function = 0;
    flow.min_max_luminance = {0, 0};
    check(ffxOpticalflowContextDispatch(&c.opticalflow, &flow), "optical flow dispatch");

    // The depth and motion handles belong to the upscaler's interface, not to `fg_interface`,
    // which resolved the flow handles above.
    FfxInterface& own = c.upscaler_view->description.backend_interface;
    FfxFrameInterpolationDispatchDescription kit{};
    kit.flags = 0;
    kit.command_list = command_list;
    kit.display_size = {display.width, display.height};
    kit.render_size = {render.width, render.height};
    kit.current_back_buffer = source;
    // Unlike the output of dispatch(), this image must already be in the storage-write state.
    kit.output = kit_resource(i.output, L"KVR_Interpolated", kFfxStateUnorderedAccess);
    kit.interpolation_rect = {0, 0, static_cast<std::int32_t>(display.width), static_cast<std::int32_t>(display.height)};
    kit.optical_flow_vector = vector;
    kit.optical_flow_scene_change = scene_change;
    // Brings flow from display pixels to a fraction of the image: 8 pixels at a width of 1920
    // become about 0.0042.
    kit.optical_flow_scale = {1.0f / static_cast<float>(display.width), 1.0f / static_cast<float>(display.height)};
    // One flow vector stands for a block of 8 by 8 pixels, so 1920x1080 has 240x135 vectors.
    kit.optical_flow_block_size = 8;
    kit.camera_near = i.near;
    kit.camera_far = i.far;
    kit.camera_fov_angle_vertical = i.fov_y;
    kit.view_space_to_meters_factor = 1.0f;
    kit.frame_time_delta = i.frame_time_ms;
    kit.reset = i.reset;
    kit.backbuffer_transfer_function = 0;
    kit.frame_id = i.frame_id;
    kit.dilated_depth = own.get_resource(&own, c.shared[0]);
    kit.dilated_motion_vectors = own.get_resource(&own, c.shared[1]);
    kit.reconstructed_prev_depth = own.get_resource(&own, c.shared[2]);
    check(ffxFrameInterpolationDispatch(&c.frameinterpolation, &kit), "frame interpolation dispatch");
}

// Gives the subpixel offset for a frame; the same value belongs in the projection and in the
// `jitter_offset` of that frame's dispatch().
std::array<float, 2> Fsr3Upscaler::jitter(std::uint64_t frame) const {
    // The cycle grows with the square of the scale: from 1280 to 1920 it is 8 * 1.5 * 1.5 = 18
    // phases, so frame 40 uses index 4.
    const std::int32_t phases = ffxFsr3UpscalerGetJitterPhaseCount(static_cast<std::int32_t>(render.width),
                                                                   static_cast<std::int32_t>(display.width));
    // A phase count below 1 is refused by the kit rather than divided by.
    const std::int32_t index = phases > 0 ? static_cast<std::int32_t>(frame % static_cast<std::uint64_t>(phases)) : 0;
    std::array<float, 2> offset{};
    check(ffxFsr3UpscalerGetJitterOffset(&offset[0], &offset[1], index, phases), "jitter");
    return offset;
}

// True exactly when the object was built with a frame format, since a failure in any later step
// would have thrown from the constructor.
bool Fsr3Upscaler::generates() const { return context->has_frameinterpolation; }

}  // namespace kvr

// ---- Operations the kit links against -----------------------------------------

extern "C" {

// Called by the kit as it builds its pipelines. It finds the embedded shader for an effect, pass
// and option set, and refuses combinations the tables do not hold.
FfxErrorCode ffxGetPermutationBlobByIndex(std::uint32_t effect, std::uint32_t pass, std::uint32_t /*stage*/,
                                          std::uint32_t options, FfxShaderBlob* out) {
    using kvr::ffx_blobs::Entry;
    // Stays null for an unknown effect, a pass out of range or options without a shader; the one
    // test after the lookup turns all of these into an error.
    const Entry* entry = nullptr;
    if (effect == kFfxEffectUpscaler) {
        // Passes 6 and 7 share row 6; pass 11 has no shader.
        constexpr int kRows[] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9};
        // Only the low eight option bits are examined; higher ones are ignored.
        const std::uint32_t low = options & 0xffu;
        // Bit 0x04 is required and five others are ruled out, which leaves 0x02 and 0x20 free.
        // These two select one of the four entries in a row.
        const bool allowed = (low & 0x04u) != 0 && (low & (0x01u | 0x08u | 0x10u | 0x40u | 0x80u)) == 0;
        // For example, pass 8 with options 0x26 is allowed and uses row 7: 4 * 7 + 2 * 1 + 1 =
        // entry 31.
        if (pass < std::size(kRows) && allowed)
            entry = &kvr::ffx_blobs::blobs[4 * kRows[pass] + 2 * ((low >> 5) & 1u) + ((low >> 1) & 1u)];
    } else if (effect == kFfxEffectFrameInterpolation) {
        // These tables hold one shader per pass, so the options must match exactly: 1 here and 0
        // for optical flow.
        if (pass < std::size(kvr::ffx_blobs::fi_blobs) && options == 1) entry = &kvr::ffx_blobs::fi_blobs[pass];
    } else if (effect == kFfxEffectOpticalFlow) {
        if (pass < std::size(kvr::ffx_blobs::of_blobs) && options == 0) entry = &kvr::ffx_blobs::of_blobs[pass];
    }
    if (entry == nullptr || entry->module == nullptr || out == nullptr) return kFfxErrorInvalidArgument;
    *out = FfxShaderBlob{};
    // The blob borrows the table's memory without copying, so the receiver must not free it.
    out->data = reinterpret_cast<const std::uint8_t*>(entry->module);
    out->size = entry->size;
    // Binding tables are passed on by resource kind, so the order of kinds in the entry must be
    // the one the kit expects in `counts` and `tables`.
    for (std::size_t kind = 0; kind < kvr::ffx_blobs::kKinds; ++kind) {
        const kvr::ffx_blobs::Bindings& b = entry->kinds[kind];
        out->counts[kind] = b.count;
        out->tables[kind] = {b.names, b.bindings, b.counts, b.sets};
    }
    return kFfxOk;
}

// Keeps the kit on the 32-wide shaders, in line with the subgroup size that enabled_capabilities()
// reports.
FfxErrorCode ffxIsWave64(std::uint32_t /*effect*/, std::uint32_t /*options*/, bool* flag) {
    if (flag != nullptr) *flag = false;
    return kFfxOk;
}

// interpolate() writes to an image supplied by the caller and no swap chain is handed to the kit,
// so a request to configure one is declined.
FfxErrorCode ffxSetFrameGenerationConfigToSwapchainVK(const FfxFrameGenerationConfig* /*config*/) {
    return kFfxErrorNotSupported;
}

}  // extern "C"
