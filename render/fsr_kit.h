// The upscaling kit as kvr::Fsr3Upscaler uses it: exactly the operations,
// records and constants the wrapper calls, with the kit's operation names.
// One implementation is linked: the built-in stand-in of
// render/fsr_kit_builtin*.cpp, which upscales bilinearly and interpolates
// frames by blending on the GPU with compute shaders of its own. Linking
// another kit means another implementation of these declarations.
//
// The program supplies the three operations at the end of this header
// (render/fsr.cpp); the kit calls them to fetch its shaders.
#pragma once

#include <vulkan/vulkan.h>

#include <cstddef>
#include <cstdint>

extern "C" {

// ---- Errors and messages ---------------------------------------------------

// Every kit operation that can fail returns one of these; errors have the
// top bit set, so they print as negative numbers.
using FfxErrorCode = std::int32_t;
inline constexpr FfxErrorCode kFfxOk = 0;
inline constexpr FfxErrorCode kFfxErrorInvalidPointer = static_cast<FfxErrorCode>(0x80000000u);
inline constexpr FfxErrorCode kFfxErrorInsufficientMemory = static_cast<FfxErrorCode>(0x80000002u);
inline constexpr FfxErrorCode kFfxErrorOutOfResources = static_cast<FfxErrorCode>(0x80000003u);
inline constexpr FfxErrorCode kFfxErrorBackendApi = static_cast<FfxErrorCode>(0x80000009u);
inline constexpr FfxErrorCode kFfxErrorInvalidArgument = static_cast<FfxErrorCode>(0x8000000au);
inline constexpr FfxErrorCode kFfxErrorNotSupported = static_cast<FfxErrorCode>(0x8000000du);

enum FfxMsgType : std::int32_t { kFfxMessageError = 0, kFfxMessageWarning = 1 };
using FfxMessageCallback = void (*)(FfxMsgType type, const wchar_t* text);

// ---- Basic records -----------------------------------------------------------

using FfxDevice = void*;
using FfxCommandList = void*;

struct FfxDimensions2D {
    std::uint32_t width;
    std::uint32_t height;
};

struct FfxFloatCoords2D {
    float x;
    float y;
};

struct FfxRect2D {
    std::int32_t left;
    std::int32_t top;
    std::int32_t width;
    std::int32_t height;
};

// Pixel formats of the kit's resources.
enum FfxSurfaceFormat : std::uint32_t {
    kFfxSurfaceFormatUnknown = 0,
    kFfxSurfaceFormatRgba8Unorm,
    kFfxSurfaceFormatRgba16Float,
    kFfxSurfaceFormatRg16Float,
    kFfxSurfaceFormatR32Float,
    kFfxSurfaceFormatR32Uint,
    kFfxSurfaceFormatR8Unorm,
};

// Resource states: bits, so that a state may name several readers.
enum FfxResourceStates : std::uint32_t {
    kFfxStateCommon = 1u << 0,
    kFfxStateUnorderedAccess = 1u << 1,  // storage writes; the general image layout
    kFfxStateComputeRead = 1u << 2,
    kFfxStatePixelRead = 1u << 3,
    kFfxStateShaderRead = kFfxStateComputeRead | kFfxStatePixelRead,  // the shader-read-only layout
    kFfxStateCopySource = 1u << 4,
    kFfxStateCopyDest = 1u << 5,
};

// What a resource is used for, as bits.
inline constexpr std::uint32_t kFfxUsageReadOnly = 0;
inline constexpr std::uint32_t kFfxUsageRenderTarget = 1u << 0;
inline constexpr std::uint32_t kFfxUsageUnorderedAccess = 1u << 1;
inline constexpr std::uint32_t kFfxUsageDepthTarget = 1u << 2;

struct FfxResourceDescription {
    FfxSurfaceFormat format;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t depth;
    std::uint32_t mip_count;
    std::uint32_t usage;  // kFfxUsage* bits
};

// An image of the caller's, handed to one operation.
struct FfxResource {
    void* resource;  // the VkImage; null for "no resource"
    FfxResourceDescription description;
    FfxResourceStates state;  // the state it is in and must be left in
    const wchar_t* name;
};

// A resource the kit's backend created; all bits set means none.
struct FfxResourceInternal {
    std::uint32_t index;
};
inline constexpr std::uint32_t kFfxNoResource = 0xffffffffu;

struct FfxCreateResourceDescription {
    FfxResourceDescription description;
    FfxResourceStates initial_state;
    const wchar_t* name;
};

// ---- The backend interface ---------------------------------------------------

struct FfxDeviceCapabilities {
    std::uint32_t wave_lane_count_min;
    std::uint32_t wave_lane_count_max;
    bool fp16_supported;
    bool raytracing_supported;
    bool device_coherent_memory_supported;
    bool dedicated_allocation_supported;
    bool buffer_marker_supported;
    bool extended_synchronization_supported;
    bool descriptor_indexing_supported;
};

struct FfxEffectBindlessConfig;  // no bindless configuration is ever passed

// Effect numbers of the kit's backend contexts.
inline constexpr std::uint32_t kFfxEffectUpscaler = 17;
inline constexpr std::uint32_t kFfxEffectFrameInterpolation = 18;
inline constexpr std::uint32_t kFfxEffectOpticalFlow = 19;
inline constexpr std::uint32_t kFfxEffectSharedResources = 127;

// The backend: a table of operations over one device, whose state lives in
// scratch memory the caller owns (sized by ffxGetScratchMemorySizeVK).
struct FfxInterface {
    FfxErrorCode (*get_device_capabilities)(FfxInterface* self, FfxDeviceCapabilities* caps);
    FfxErrorCode (*create_backend_context)(FfxInterface* self, std::uint32_t effect,
                                           const FfxEffectBindlessConfig* bindless,
                                           std::uint32_t* effect_context_id);
    FfxErrorCode (*destroy_backend_context)(FfxInterface* self, std::uint32_t effect_context_id);
    FfxErrorCode (*create_resource)(FfxInterface* self, const FfxCreateResourceDescription* description,
                                    std::uint32_t effect_context_id, FfxResourceInternal* out);
    FfxErrorCode (*destroy_resource)(FfxInterface* self, FfxResourceInternal resource,
                                     std::uint32_t effect_context_id);
    FfxResource (*get_resource)(FfxInterface* self, FfxResourceInternal resource);
    FfxDevice device;
    void* scratch;
    std::size_t scratch_size;
};

// The device a Vulkan backend works on: the device, its physical device
// and the lookup of device-level Vulkan operations.
struct VkDeviceContext {
    VkDevice vk_device;
    VkPhysicalDevice vk_physical_device;
    PFN_vkGetDeviceProcAddr vk_device_proc_addr;
};

std::size_t ffxGetScratchMemorySizeVK(VkPhysicalDevice physical_device, std::size_t max_contexts);
FfxErrorCode ffxGetInterfaceVK(FfxInterface* out, FfxDevice device, void* scratch, std::size_t scratch_size,
                               std::size_t max_contexts);
FfxDevice ffxGetDeviceVK(VkDeviceContext* device);
FfxCommandList ffxGetCommandListVK(VkCommandBuffer cmd);
FfxResourceDescription ffxGetImageResourceDescriptionVK(VkImage image, VkImageCreateInfo info,
                                                        std::uint32_t additional_usage);
FfxResource ffxGetResourceVK(void* vk_resource, FfxResourceDescription description, const wchar_t* name,
                             FfxResourceStates state);
FfxSurfaceFormat ffxGetSurfaceFormatVK(VkFormat format);

// ---- The upscaler ----------------------------------------------------------------

enum FfxFsr3UpscalerQualityMode : std::int32_t {
    kFfxQualityNativeAA = 0,
    kFfxQualityQuality = 1,
    kFfxQualityBalanced = 2,
    kFfxQualityPerformance = 3,
    kFfxQualityUltraPerformance = 4,
};

// Context flag: the colour input is high-dynamic-range.
inline constexpr std::uint32_t kFfxUpscalerHighDynamicRange = 1u << 0;

struct FfxFsr3UpscalerContextDescription {
    std::uint32_t flags;
    FfxDimensions2D max_render_size;
    FfxDimensions2D max_upscale_size;
    FfxMessageCallback message;
    FfxInterface backend_interface;
};

// Opaque storage of an upscaler context; the caller zero-fills it.
struct FfxFsr3UpscalerContext {
    alignas(8) std::uint32_t data[64];
};

// The same storage as the kit sees it.
struct FfxFsr3UpscalerContext_Private {
    FfxFsr3UpscalerContextDescription description;
    std::uint32_t effect_context_id;
    bool created;
    std::uint32_t options;  // shader permutation options chosen at creation
};
static_assert(sizeof(FfxFsr3UpscalerContext_Private) <= sizeof(FfxFsr3UpscalerContext));

// Descriptions of the resources the upscaler shares with frame interpolation.
struct FfxFsr3UpscalerSharedResourceDescriptions {
    FfxCreateResourceDescription reconstructed_prev_nearest_depth;
    FfxCreateResourceDescription dilated_depth;
    FfxCreateResourceDescription dilated_motion_vectors;
};

struct FfxFsr3UpscalerDispatchDescription {
    FfxCommandList command_list;
    FfxResource color;
    FfxResource depth;
    FfxResource motion_vectors;
    FfxResource exposure;
    FfxResource reactive;
    FfxResource transparency_and_composition;
    FfxResource dilated_depth;
    FfxResource dilated_motion_vectors;
    FfxResource reconstructed_prev_nearest_depth;
    FfxResource output;
    FfxFloatCoords2D jitter_offset;       // render pixels
    FfxFloatCoords2D motion_vector_scale;  // motion image values times this give render pixels
    FfxDimensions2D render_size;
    FfxDimensions2D upscale_size;
    bool enable_sharpening;
    float sharpness;
    float frame_time_delta;  // milliseconds
    float pre_exposure;
    bool reset;
    float camera_near;
    float camera_far;
    float camera_fov_angle_vertical;
    float view_space_to_meters_factor;
    std::uint32_t flags;
};

FfxErrorCode ffxFsr3UpscalerGetRenderResolutionFromQualityMode(std::uint32_t* render_width,
                                                               std::uint32_t* render_height,
                                                               std::uint32_t display_width,
                                                               std::uint32_t display_height,
                                                               FfxFsr3UpscalerQualityMode mode);
std::int32_t ffxFsr3UpscalerGetJitterPhaseCount(std::int32_t render_width, std::int32_t display_width);
FfxErrorCode ffxFsr3UpscalerGetJitterOffset(float* x, float* y, std::int32_t index, std::int32_t phase_count);
FfxErrorCode ffxFsr3UpscalerContextCreate(FfxFsr3UpscalerContext* context,
                                          const FfxFsr3UpscalerContextDescription* description);
FfxErrorCode ffxFsr3UpscalerContextDestroy(FfxFsr3UpscalerContext* context);
FfxErrorCode ffxFsr3UpscalerGetSharedResourceDescriptions(FfxFsr3UpscalerContext* context,
                                                          FfxFsr3UpscalerSharedResourceDescriptions* out);
FfxErrorCode ffxFsr3UpscalerContextDispatch(FfxFsr3UpscalerContext* context,
                                            const FfxFsr3UpscalerDispatchDescription* description);

// ---- Optical flow ----------------------------------------------------------------

struct FfxOpticalflowContextDescription {
    FfxInterface backend_interface;
    std::uint32_t flags;
    FfxDimensions2D resolution;
};

struct FfxOpticalflowContext {
    alignas(8) std::uint32_t data[64];
};

struct FfxOpticalflowSharedResourceDescriptions {
    FfxCreateResourceDescription optical_flow_vector;
    FfxCreateResourceDescription optical_flow_scene_change;
};

struct FfxOpticalflowDispatchDescription {
    FfxCommandList command_list;
    FfxResource color;
    FfxResource optical_flow_vector;
    FfxResource optical_flow_scene_change;
    bool reset;
    std::int32_t backbuffer_transfer_function;
    FfxFloatCoords2D min_max_luminance;
};

FfxErrorCode ffxOpticalflowContextCreate(FfxOpticalflowContext* context,
                                         const FfxOpticalflowContextDescription* description);
FfxErrorCode ffxOpticalflowContextDestroy(FfxOpticalflowContext* context);
FfxErrorCode ffxOpticalflowGetSharedResourceDescriptions(FfxOpticalflowContext* context,
                                                         FfxOpticalflowSharedResourceDescriptions* out);
FfxErrorCode ffxOpticalflowContextDispatch(FfxOpticalflowContext* context,
                                           const FfxOpticalflowDispatchDescription* description);

// ---- Frame interpolation -----------------------------------------------------------

struct FfxFrameInterpolationContextDescription {
    FfxInterface backend_interface;
    std::uint32_t flags;
    FfxDimensions2D max_render_size;
    FfxDimensions2D display_size;
    FfxSurfaceFormat back_buffer_format;
    FfxSurfaceFormat previous_interpolation_source_format;
};

struct FfxFrameInterpolationContext {
    alignas(8) std::uint32_t data[128];
};

struct FfxFrameInterpolationDispatchDescription {
    std::uint32_t flags;
    FfxCommandList command_list;
    FfxDimensions2D display_size;
    FfxDimensions2D render_size;
    FfxResource current_back_buffer;
    FfxResource current_back_buffer_hudless;
    FfxResource output;
    FfxRect2D interpolation_rect;
    FfxResource optical_flow_vector;
    FfxResource optical_flow_scene_change;
    FfxFloatCoords2D optical_flow_scale;
    std::int32_t optical_flow_block_size;
    float camera_near;
    float camera_far;
    float camera_fov_angle_vertical;
    float view_space_to_meters_factor;
    float frame_time_delta;
    bool reset;
    std::int32_t backbuffer_transfer_function;
    FfxFloatCoords2D min_max_luminance;
    std::uint64_t frame_id;
    FfxResource dilated_depth;
    FfxResource dilated_motion_vectors;
    FfxResource reconstructed_prev_depth;
    FfxResource distortion_field;
};

FfxErrorCode ffxFrameInterpolationContextCreate(FfxFrameInterpolationContext* context,
                                                const FfxFrameInterpolationContextDescription* description);
FfxErrorCode ffxFrameInterpolationContextDestroy(FfxFrameInterpolationContext* context);
FfxErrorCode ffxFrameInterpolationDispatch(FfxFrameInterpolationContext* context,
                                           const FfxFrameInterpolationDispatchDescription* description);

// ---- Supplied by the program -----------------------------------------------------------

// Kinds of shader bindings, in the order of the blob tables; the seventh,
// acceleration structures, is always empty.
inline constexpr std::size_t kFfxBindingKinds = 7;

struct FfxShaderBindingTable {
    const char* const* names;
    const std::uint32_t* bindings;
    const std::uint32_t* counts;
    const std::uint32_t* sets;
};

struct FfxShaderBlob {
    const std::uint8_t* data;
    std::uint32_t size;
    std::uint32_t counts[kFfxBindingKinds];
    FfxShaderBindingTable tables[kFfxBindingKinds];
};

struct FfxFrameGenerationConfig;

FfxErrorCode ffxGetPermutationBlobByIndex(std::uint32_t effect, std::uint32_t pass, std::uint32_t stage,
                                          std::uint32_t options, FfxShaderBlob* out);
FfxErrorCode ffxIsWave64(std::uint32_t effect, std::uint32_t options, bool* flag);
FfxErrorCode ffxSetFrameGenerationConfigToSwapchainVK(const FfxFrameGenerationConfig* config);

}  // extern "C"
