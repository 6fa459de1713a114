// The stand-in kit's effects. The upscaler dilates depth and motion into
// the shared resources and upscales the colour bilinearly (undoing the
// frame's jitter, optionally sharpened); it keeps no history. Optical flow
// estimates nothing: its resources exist for the caller, and frame
// interpolation follows the upscaler's dilated motion vectors instead,
// blending the previous and the current frame half-way along them.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <iterator>

#include "render/fsr_kit.h"
#include "render/fsr_kit_builtin.h"

using namespace kvr::fsr_builtin;

namespace {

// Permutation option bits of the upscaler's shaders.
constexpr std::uint32_t kUpscalerWave64 = 1u << 0;
// Bits 3 and 4 are not set by this code. The sum of these bits is the permutation index handed to
// the shader lookup, so the values must agree with the shaders' own option order.
constexpr std::uint32_t kUpscalerHdr = 1u << 1;
constexpr std::uint32_t kUpscalerRenderSizeMotion = 1u << 2;
// Set for the sharpening slot alone, on top of the options shared by the upscaler's other passes.
constexpr std::uint32_t kUpscalerSharpen = 1u << 5;
constexpr std::uint32_t kUpscalerFp16 = 1u << 6;
// Of frame interpolation's shaders.
constexpr std::uint32_t kInterpolationRenderSizeMotion = 1u << 0;
// The 64-lane option is bit 1 here but bit 0 for the upscaler, so an option word built for one
// effect must not be passed to the other.
constexpr std::uint32_t kInterpolationWave64 = 1u << 1;
constexpr std::uint32_t kInterpolationFp16 = 1u << 2;

// The upscaler's passes: shader pass numbers and the backend context's pass slots.
constexpr std::uint32_t kPreparePass = 0, kUpscalePass = 6, kUpscaleSharpenPass = 7;
// Slots index the fixed pass table of a backend context and so must stay below kMaxPasses; the
// pass numbers above are used only to look up the shader.
constexpr std::uint32_t kPrepareSlot = 0, kUpscaleSlot = 1, kUpscaleSharpenSlot = 2;
// Frame interpolation's.
constexpr std::uint32_t kBlendPass = 0, kKeepPass = 1;
// The slot numbers may repeat the upscaler's because each effect has a backend context of its own.
constexpr std::uint32_t kBlendSlot = 0, kKeepSlot = 1;

// Each side of the display size is divided by these, per quality mode.
constexpr double kRatios[] = {1.0, 1.5, 1.7, 2.0, 3.0};

// Laid over the caller's opaque context memory by a cast, so it may not outgrow that type. The
// entry points trust nothing in it but `created` until a create has succeeded.
struct OpticalflowPrivate {
    // A copy, so the caller's description may go away after the create. Its interface still points
    // at the scratch memory, which has to outlive the context.
    FfxOpticalflowContextDescription description;
    std::uint32_t effect_context_id;
    bool created;
};
// The entry points cast the caller's storage to the private type, so growing the struct past the
// public size would write beyond it; this stops the build instead.
static_assert(sizeof(OpticalflowPrivate) <= sizeof(FfxOpticalflowContext));

// Besides its passes, this effect owns one image that carries the last real frame from one
// dispatch to the next, which makes the order of dispatches matter.
struct FrameInterpolationPrivate {
    FfxFrameInterpolationContextDescription description;
    std::uint32_t effect_context_id;
    bool created;
    bool has_previous;  // a frame has been kept for the next blend
    // Handle of the kept frame's image inside the backend context; it is freed together with that
    // context, not separately.
    FfxResourceInternal previous;
};
static_assert(sizeof(FrameInterpolationPrivate) <= sizeof(FfxFrameInterpolationContext));

// The push structs are copied to the shaders byte for byte, so the order and size of their fields
// must match the shaders' push constant blocks, and none may exceed kPushBytes.
struct PreparePush {
    std::int32_t render[2];
    // Factor from a stored motion vector to a fraction of the image: the caller's scale over the
    // render size. With a scale of 1 and a width of 1280, a motion of 64 becomes 0.05.
    float motion_to_uv[2];
};
struct UpscalePush {
    std::int32_t render[2];
    std::int32_t display[2];
    float jitter[2];
    float sharpness;
    // Fills the struct up to 32 bytes and is sent as zero.
    float unused;
};
struct BlendPush {
    std::int32_t display[2];
    std::int32_t render[2];
    // Nonzero makes the blend ignore the previous image, whose contents mean nothing before the
    // first kept frame.
    std::int32_t reset;
};
struct KeepPush {
    std::int32_t display[2];
};

// The callback is optional, so a failure is also told by the returned code; the message only adds
// the reason.
void report(FfxMessageCallback message, const wchar_t* text, FfxMsgType type = kFfxMessageError) {
    if (message != nullptr) message(type, text);
}

// Tells the user that a failure was asked for, with the variable's text
// (its bytes widened one by one).
void report_injected(FfxMessageCallback message) {
    if (message == nullptr) return;
    // Room for 255 characters and the terminator. The prefix takes 33 of them, so a value longer
    // than 222 bytes is cut off.
    wchar_t text[256];
    const wchar_t prefix[] = L"failure injected by KVR_FSR_FAIL=";
    std::size_t n = 0;
    for (; prefix[n] != 0; ++n) text[n] = prefix[n];
    const char* value = std::getenv("KVR_FSR_FAIL");
    // The bound keeps one element back for the terminator. Going through unsigned char keeps a
    // byte above 127 positive, so 0xC3 becomes 195 and not a negative number.
    for (; value != nullptr && *value != 0 && n + 1 < std::size(text); ++value, ++n)
        text[n] = static_cast<wchar_t>(static_cast<unsigned char>(*value));
    text[n] = 0;
    message(kFfxMessageError, text);
}

// Judges by the description that came with the image, not by the image itself. A larger image
// passes, which lets one allocation serve several render sizes.
bool fits(const FfxResource& r, FfxDimensions2D size) {
    return r.resource != nullptr && r.description.width >= size.width && r.description.height >= size.height;
}

bool usable_size(FfxDimensions2D size) { return size.width > 0 && size.height > 0; }

// Mirrors the digits of `index` in `base` behind the point. Index 3 in base 2 is 11, giving 0.5 +
// 0.25 = 0.75; index 5 in base 3 is 12, giving 2/3 + 1/9, about 0.778. Index 0 skips the loop and
// gives 0.
float halton(std::int32_t index, std::int32_t base) {
    float fraction = 1.0f, result = 0.0f;
    while (index > 0) {
        fraction /= static_cast<float>(base);
        result += fraction * static_cast<float>(index % base);
        index /= base;
    }
    return result;
}

// The caller's context is raw storage for the private struct, so the cast is all there is; it says
// nothing about whether the context was created.
FfxFsr3UpscalerContext_Private* upscaler_of(FfxFsr3UpscalerContext* context) {
    return reinterpret_cast<FfxFsr3UpscalerContext_Private*>(context);
}

}  // namespace

extern "C" {

// ---- The upscaler ----------------------------------------------------------------

FfxErrorCode ffxFsr3UpscalerGetRenderResolutionFromQualityMode(std::uint32_t* render_width,
                                                               std::uint32_t* render_height,
                                                               std::uint32_t display_width,
                                                               std::uint32_t display_height,
                                                               FfxFsr3UpscalerQualityMode mode) {
    if (render_width == nullptr || render_height == nullptr) return kFfxErrorInvalidPointer;
    // The mode is used as an index into kRatios below, so this range check is also the bounds
    // check of the table.
    if (mode < kFfxQualityNativeAA || mode > kFfxQualityUltraPerformance) return kFfxErrorInvalidArgument;
    if (fail_injected("ffxFsr3UpscalerGetRenderResolutionFromQualityMode")) return kFfxErrorBackendApi;
    // The quotient is cut to a whole number, not rounded: with the ratio 1.7, a 1920 x 1080
    // display gives 1129 x 635.
    const double ratio = kRatios[mode];
    *render_width = static_cast<std::uint32_t>(static_cast<double>(display_width) / ratio);
    *render_height = static_cast<std::uint32_t>(static_cast<double>(display_height) / ratio);
    return kFfxOk;
}

std::int32_t ffxFsr3UpscalerGetJitterPhaseCount(std::int32_t render_width, std::int32_t display_width) {
    // Guards the division and gives 0 phases for sizes that make no sense;
    // ffxFsr3UpscalerGetJitterOffset refuses a phase count of 0.
    if (render_width <= 0 || display_width <= 0) return 0;
    // Eight phases per render pixel covered, more the more each is stretched.
    const double ratio = static_cast<double>(display_width) / static_cast<double>(render_width);
    // The ratio is squared because both axes are stretched, although only widths are passed. 1280
    // to 1920 gives 8 x 2.25 = 18 phases, and 960 to 1920 gives 32.
    return static_cast<std::int32_t>(8.0 * ratio * ratio);
}

// The index is wrapped into 1..phase_count, negative ones too: with 18 phases, 18 becomes 1 and -1
// becomes 18. Starting at 1 skips the Halton value 0, which would sit on the pixel's corner. Both
// offsets lie between -0.5 and 0.5; index 0 gives x = 0 and y = 1/3 - 0.5, about -0.167.
FfxErrorCode ffxFsr3UpscalerGetJitterOffset(float* x, float* y, std::int32_t index, std::int32_t phase_count) {
    if (x == nullptr || y == nullptr) return kFfxErrorInvalidPointer;
    if (phase_count <= 0) return kFfxErrorInvalidArgument;
    if (fail_injected("ffxFsr3UpscalerGetJitterOffset")) return kFfxErrorBackendApi;
    // Halton points in bases 2 and 3, centred on the pixel.
    const std::int32_t i = ((index % phase_count) + phase_count) % phase_count + 1;
    *x = halton(i, 2) - 0.5f;
    *y = halton(i, 3) - 0.5f;
    return kFfxOk;
}

// Takes one backend context and fills three of its pass slots. `created` is set last, so a context
// that failed anywhere on the way is refused by the other calls.
FfxErrorCode ffxFsr3UpscalerContextCreate(FfxFsr3UpscalerContext* context,
                                          const FfxFsr3UpscalerContextDescription* description) {
    if (context == nullptr || description == nullptr) return kFfxErrorInvalidPointer;
    FfxFsr3UpscalerContext_Private* u = upscaler_of(context);
    // `created` is read before anything is written, so the memory of a new context must come in
    // zeroed. The check also keeps a live context from being overwritten, which would lose its
    // backend context.
    if (u->created || !valid_interface(&description->backend_interface)) return kFfxErrorInvalidArgument;
    if (!usable_size(description->max_render_size) || !usable_size(description->max_upscale_size)) {
        report(description->message, L"render and display sizes must not be empty");
        return kFfxErrorInvalidArgument;
    }
    // Asked after the argument checks, so an injected failure comes back only from a call whose
    // arguments are good, and before any state is changed.
    if (fail_injected("ffxFsr3UpscalerContextCreate")) {
        report_injected(description->message);
        return kFfxErrorBackendApi;
    }
    *u = FfxFsr3UpscalerContext_Private{};
    u->description = *description;
    // A reference into the context's own copy, not the caller's description. It dies when `*u` is
    // cleared, so backend calls have to come before the clearing.
    FfxInterface& backend = u->description.backend_interface;
    FfxDeviceCapabilities caps{};
    FfxErrorCode code = backend.get_device_capabilities(&backend, &caps);
    // Nothing has been taken from the backend yet, so there is nothing to give back, and `created`
    // is still false.
    if (code != kFfxOk) return code;
    // This bit is set without asking the caller: motion vectors are taken at render size, as the
    // checks in the dispatch also assume.
    u->options = kUpscalerRenderSizeMotion;
    if (description->flags & kFfxUpscalerHighDynamicRange) u->options |= kUpscalerHdr;
    // The backend reports the device's subgroup size as both minimum and maximum, so this holds
    // exactly when that size is 64.
    if (caps.wave_lane_count_min == 64) u->options |= kUpscalerWave64;
    if (caps.fp16_supported) u->options |= kUpscalerFp16;
    code = backend.create_backend_context(&backend, kFfxEffectUpscaler, nullptr, &u->effect_context_id);
    if (code != kFfxOk) return code;
    const std::uint32_t id = u->effect_context_id;
    code = make_pass(&backend, id, kPrepareSlot, kFfxEffectUpscaler, kPreparePass, u->options);
    // Each step runs only if the one before it succeeded, so `code` keeps the first failure. Both
    // upscale variants are made up front because sharpening is chosen per dispatch.
    if (code == kFfxOk) code = make_pass(&backend, id, kUpscaleSlot, kFfxEffectUpscaler, kUpscalePass, u->options);
    if (code == kFfxOk)
        code = make_pass(&backend, id, kUpscaleSharpenSlot, kFfxEffectUpscaler, kUpscaleSharpenPass,
                         u->options | kUpscalerSharpen);
    if (code != kFfxOk) {
        // Destroying the backend context also frees the passes made so far. It has to precede the
        // clearing, since `backend` lives inside `*u`.
        backend.destroy_backend_context(&backend, id);
        *u = FfxFsr3UpscalerContext_Private{};
        return code;
    }
    u->created = true;
    return kFfxOk;
}

// The context is cleared whatever the backend answers, so a second destroy returns an error
// instead of freeing twice. The GPU must be done with all dispatches of this context, since
// nothing here waits.
FfxErrorCode ffxFsr3UpscalerContextDestroy(FfxFsr3UpscalerContext* context) {
    if (context == nullptr) return kFfxErrorInvalidPointer;
    FfxFsr3UpscalerContext_Private* u = upscaler_of(context);
    if (!u->created) return kFfxErrorInvalidArgument;
    // Destroying the backend context also frees what was left in it.
    FfxInterface& backend = u->description.backend_interface;
    // The code is kept in a local because the interface it came from is wiped by the clearing that
    // follows.
    const FfxErrorCode code = backend.destroy_backend_context(&backend, u->effect_context_id);
    *u = FfxFsr3UpscalerContext_Private{};
    return code;
}

// Only describes the images: the caller creates them and hands them back in every dispatch, where
// they are checked and written.
FfxErrorCode ffxFsr3UpscalerGetSharedResourceDescriptions(FfxFsr3UpscalerContext* context,
                                                          FfxFsr3UpscalerSharedResourceDescriptions* out) {
    if (context == nullptr || out == nullptr) return kFfxErrorInvalidPointer;
    const FfxFsr3UpscalerContext_Private* u = upscaler_of(context);
    if (!u->created) return kFfxErrorInvalidArgument;
    if (fail_injected("ffxFsr3UpscalerGetSharedResourceDescriptions")) return kFfxErrorBackendApi;
    // The largest render size, so one set of images stays big enough when the render size changes
    // between dispatches.
    const FfxDimensions2D size = u->description.max_render_size;
    const auto describe = [size](FfxSurfaceFormat format, const wchar_t* name) {
        FfxCreateResourceDescription d{};
        d.description = {format, size.width, size.height, 1, 1, kFfxUsageUnorderedAccess};
        d.initial_state = kFfxStateUnorderedAccess;
        // The names passed in are string literals, so the stored pointer stays valid after this
        // call.
        d.name = name;
        return d;
    };
    out->reconstructed_prev_nearest_depth = describe(kFfxSurfaceFormatR32Float, L"ReconstructedPrevNearestDepth");
    out->dilated_depth = describe(kFfxSurfaceFormatR32Float, L"DilatedDepth");
    out->dilated_motion_vectors = describe(kFfxSurfaceFormatRg16Float, L"DilatedMotionVectors");
    return kFfxOk;
}

// Records two passes into the caller's command list: the first fills the three shared images at
// render size, the second writes the output at display size. No state of the context is changed by
// it beyond the backend's ring positions.
FfxErrorCode ffxFsr3UpscalerContextDispatch(FfxFsr3UpscalerContext* context,
                                            const FfxFsr3UpscalerDispatchDescription* d) {
    if (context == nullptr || d == nullptr) return kFfxErrorInvalidPointer;
    FfxFsr3UpscalerContext_Private* u = upscaler_of(context);
    if (!u->created || d->command_list == nullptr) return kFfxErrorInvalidArgument;
    const FfxDimensions2D render = d->render_size, display = d->upscale_size;
    // The context's maxima are limits, not required sizes, so the caller may render smaller from
    // frame to frame. The test for empty sizes also protects the divisions by the render size
    // below.
    if (!usable_size(render) || !usable_size(display) || render.width > u->description.max_render_size.width ||
        render.height > u->description.max_render_size.height ||
        display.width > u->description.max_upscale_size.width ||
        display.height > u->description.max_upscale_size.height) {
        report(u->description.message, L"render or upscale size outside the context's sizes");
        return kFfxErrorInvalidArgument;
    }
    // Inputs and shared images need to cover the render size, the output the display size. All are
    // checked before anything is recorded, so a refusal here leaves the command list untouched.
    if (!fits(d->color, render) || !fits(d->depth, render) || !fits(d->motion_vectors, render) ||
        !fits(d->output, display) || !fits(d->dilated_depth, render) || !fits(d->dilated_motion_vectors, render) ||
        !fits(d->reconstructed_prev_nearest_depth, render)) {
        report(u->description.message, L"an input or output image is missing or too small");
        return kFfxErrorInvalidArgument;
    }
    if (fail_injected("ffxFsr3UpscalerContextDispatch")) {
        report_injected(u->description.message);
        return kFfxErrorBackendApi;
    }
    // Only a warning: the value is limited further down and the dispatch goes on. A negative value
    // is raised to 0 without a message.
    if (d->enable_sharpening && d->sharpness > 1.0f)
        report(u->description.message, L"sharpness above 1 is taken as 1", kFfxMessageWarning);
    FfxInterface& backend = u->description.backend_interface;
    const std::uint32_t id = u->effect_context_id;

    // The names are compared with the shader's binding names in run_pass, so they must be spelled
    // as in the shader; the order of the entries is free.
    const PassInput prepare_inputs[] = {
        {"r_input_depth", d->depth},
        {"r_input_motion_vectors", d->motion_vectors},
        {"rw_dilated_depth", d->dilated_depth},
        {"rw_dilated_motion_vectors", d->dilated_motion_vectors},
        {"rw_reconstructed_previous_nearest_depth", d->reconstructed_prev_nearest_depth},
    };
    const PreparePush prepare{{static_cast<std::int32_t>(render.width), static_cast<std::int32_t>(render.height)},
                              {d->motion_vector_scale.x / static_cast<float>(render.width),
                               d->motion_vector_scale.y / static_cast<float>(render.height)}};
    FfxErrorCode code = run_pass(&backend, id, kPrepareSlot, d->command_list, prepare_inputs, std::size(prepare_inputs),
                                 &prepare, sizeof prepare, render.width, render.height);
    // The second pass is not recorded if the first one failed.
    if (code != kFfxOk) return code;

    // The upscale reads the colour alone. The dilated images are left for the caller, who passes
    // the motion vectors on to frame interpolation.
    const PassInput upscale_inputs[] = {{"r_input_color", d->color}, {"rw_upscaled_output", d->output}};
    // Limits to 0..1: 1.4 becomes 1 and -0.2 becomes 0. It is sent to the plain variant as well,
    // so both slots share one push layout.
    const float sharpness = d->sharpness < 0.0f ? 0.0f : (d->sharpness > 1.0f ? 1.0f : d->sharpness);
    const UpscalePush upscale{{static_cast<std::int32_t>(render.width), static_cast<std::int32_t>(render.height)},
                              {static_cast<std::int32_t>(display.width), static_cast<std::int32_t>(display.height)},
                              {d->jitter_offset.x, d->jitter_offset.y},
                              sharpness,
                              0.0f};
    // One invocation per display pixel, where the first pass had one per render pixel. If this
    // fails, the first pass is already in the command list.
    return run_pass(&backend, id, d->enable_sharpening ? kUpscaleSharpenSlot : kUpscaleSlot, d->command_list,
                    upscale_inputs, std::size(upscale_inputs), &upscale, sizeof upscale, display.width, display.height);
}

// ---- Optical flow ----------------------------------------------------------------------

FfxErrorCode ffxOpticalflowContextCreate(FfxOpticalflowContext* context,
                                         const FfxOpticalflowContextDescription* description) {
    if (context == nullptr || description == nullptr) return kFfxErrorInvalidPointer;
    auto* o = reinterpret_cast<OpticalflowPrivate*>(context);
    // As with the upscaler, the memory must be zeroed before the first create, because `created`
    // is read from it.
    if (o->created || !valid_interface(&description->backend_interface) || !usable_size(description->resolution))
        return kFfxErrorInvalidArgument;
    if (fail_injected("ffxOpticalflowContextCreate")) return kFfxErrorBackendApi;
    *o = OpticalflowPrivate{};
    o->description = *description;
    FfxInterface& backend = o->description.backend_interface;
    // No pass is made, but an entry of the backend's fixed table is still taken, so the interface
    // has to be sized with this context counted in.
    const FfxErrorCode code =
        backend.create_backend_context(&backend, kFfxEffectOpticalFlow, nullptr, &o->effect_context_id);
    if (code != kFfxOk) {
        *o = OpticalflowPrivate{};
        return code;
    }
    o->created = true;
    return kFfxOk;
}

FfxErrorCode ffxOpticalflowContextDestroy(FfxOpticalflowContext* context) {
    if (context == nullptr) return kFfxErrorInvalidPointer;
    auto* o = reinterpret_cast<OpticalflowPrivate*>(context);
    if (!o->created) return kFfxErrorInvalidArgument;
    FfxInterface& backend = o->description.backend_interface;
    // Must run before the context is cleared, because `backend` refers to the interface stored
    // inside it.
    const FfxErrorCode code = backend.destroy_backend_context(&backend, o->effect_context_id);
    *o = OpticalflowPrivate{};
    return code;
}

FfxErrorCode ffxOpticalflowGetSharedResourceDescriptions(FfxOpticalflowContext* context,
                                                         FfxOpticalflowSharedResourceDescriptions* out) {
    if (context == nullptr || out == nullptr) return kFfxErrorInvalidPointer;
    const auto* o = reinterpret_cast<const OpticalflowPrivate*>(context);
    if (!o->created) return kFfxErrorInvalidArgument;
    if (fail_injected("ffxOpticalflowGetSharedResourceDescriptions")) return kFfxErrorBackendApi;
    // One motion vector per 8 x 8 block; one scene-change value per frame.
    const FfxDimensions2D blocks{(o->description.resolution.width + 7) / 8, (o->description.resolution.height + 7) / 8};
    out->optical_flow_vector = FfxCreateResourceDescription{};
    // Sides are rounded up so that a partial block at the edge gets a vector too: a width of 1366
    // gives (1366 + 7) / 8 = 171 blocks, and 1920 x 1080 gives 240 x 135.
    out->optical_flow_vector.description = {kFfxSurfaceFormatRg16Float, blocks.width, blocks.height, 1, 1,
                                            kFfxUsageUnorderedAccess};
    out->optical_flow_vector.initial_state = kFfxStateUnorderedAccess;
    out->optical_flow_vector.name = L"OpticalFlowVector";
    out->optical_flow_scene_change = FfxCreateResourceDescription{};
    // A single unsigned texel, whatever the resolution.
    out->optical_flow_scene_change.description = {kFfxSurfaceFormatR32Uint, 1, 1, 1, 1, kFfxUsageUnorderedAccess};
    out->optical_flow_scene_change.initial_state = kFfxStateUnorderedAccess;
    out->optical_flow_scene_change.name = L"OpticalFlowSceneChange";
    return kFfxOk;
}

// Checks its arguments and records nothing, so the two output images keep whatever they held. The
// caller must not expect this call to initialise or transition them.
FfxErrorCode ffxOpticalflowContextDispatch(FfxOpticalflowContext* context,
                                           const FfxOpticalflowDispatchDescription* d) {
    if (context == nullptr || d == nullptr) return kFfxErrorInvalidPointer;
    const auto* o = reinterpret_cast<const OpticalflowPrivate*>(context);
    if (!o->created || d->command_list == nullptr || d->color.resource == nullptr ||
        d->optical_flow_vector.resource == nullptr || d->optical_flow_scene_change.resource == nullptr)
        return kFfxErrorInvalidArgument;
    if (fail_injected("ffxOpticalflowContextDispatch")) return kFfxErrorBackendApi;
    return kFfxOk;  // no flow is estimated (see the top of this file)
}

// ---- Frame interpolation -------------------------------------------------------------

FfxErrorCode ffxFrameInterpolationContextCreate(FfxFrameInterpolationContext* context,
                                                const FfxFrameInterpolationContextDescription* description) {
    if (context == nullptr || description == nullptr) return kFfxErrorInvalidPointer;
    auto* f = reinterpret_cast<FrameInterpolationPrivate*>(context);
    // The format is needed to create the kept image, so an unknown one is refused here, before the
    // backend is touched.
    if (f->created || !valid_interface(&description->backend_interface) || !usable_size(description->display_size) ||
        !usable_size(description->max_render_size) ||
        description->previous_interpolation_source_format == kFfxSurfaceFormatUnknown)
        return kFfxErrorInvalidArgument;
    if (fail_injected("ffxFrameInterpolationContextCreate")) return kFfxErrorBackendApi;
    *f = FrameInterpolationPrivate{};
    f->description = *description;
    // Zero would be a valid handle, the first image of the first backend context, so "none" has to
    // be written explicitly after the clearing.
    f->previous.index = kFfxNoResource;
    FfxInterface& backend = f->description.backend_interface;
    FfxDeviceCapabilities caps{};
    FfxErrorCode code = backend.get_device_capabilities(&backend, &caps);
    if (code != kFfxOk) return code;
    std::uint32_t options = kInterpolationRenderSizeMotion;
    if (caps.wave_lane_count_min == 64) options |= kInterpolationWave64;
    if (caps.fp16_supported) options |= kInterpolationFp16;
    code = backend.create_backend_context(&backend, kFfxEffectFrameInterpolation, nullptr, &f->effect_context_id);
    if (code != kFfxOk) return code;
    const std::uint32_t id = f->effect_context_id;
    code = make_pass(&backend, id, kBlendSlot, kFfxEffectFrameInterpolation, kBlendPass, options);
    if (code == kFfxOk) code = make_pass(&backend, id, kKeepSlot, kFfxEffectFrameInterpolation, kKeepPass, options);
    // The image is the last step and is skipped if a pass failed. It has the display's size and
    // the caller's format because whole frames are copied into it.
    if (code == kFfxOk) {
        FfxCreateResourceDescription previous{};
        previous.description = {description->previous_interpolation_source_format, description->display_size.width,
                                description->display_size.height, 1, 1, kFfxUsageUnorderedAccess};
        previous.initial_state = kFfxStateUnorderedAccess;
        previous.name = L"PreviousInterpolationSource";
        // Created under this context's id, which is what lets the destruction of the backend
        // context free it as well.
        code = backend.create_resource(&backend, &previous, id, &f->previous);
    }
    if (code != kFfxOk) {
        // Covers each way to get here, whether one pass, both passes or none were made.
        backend.destroy_backend_context(&backend, id);
        *f = FrameInterpolationPrivate{};
        return code;
    }
    f->created = true;
    return kFfxOk;
}

FfxErrorCode ffxFrameInterpolationContextDestroy(FfxFrameInterpolationContext* context) {
    if (context == nullptr) return kFfxErrorInvalidPointer;
    auto* f = reinterpret_cast<FrameInterpolationPrivate*>(context);
    if (!f->created) return kFfxErrorInvalidArgument;
    FfxInterface& backend = f->description.backend_interface;
    // Frees the kept image along with the passes, so `previous` needs no call of its own.
    const FfxErrorCode code = backend.destroy_backend_context(&backend, f->effect_context_id);
    *f = FrameInterpolationPrivate{};
    return code;
}

// Blends first and then stores the current frame for the next call. Calls must therefore follow
// the order of the frames; after a gap, `reset` keeps an old frame from being mixed in.
FfxErrorCode ffxFrameInterpolationDispatch(FfxFrameInterpolationContext* context,
                                           const FfxFrameInterpolationDispatchDescription* d) {
    if (context == nullptr || d == nullptr) return kFfxErrorInvalidPointer;
    auto* f = reinterpret_cast<FrameInterpolationPrivate*>(context);
    if (!f->created || d->command_list == nullptr) return kFfxErrorInvalidArgument;
    const FfxDimensions2D display = f->description.display_size;
    // The display size must be equal, not merely small enough, because the kept image was created
    // with exactly that size. The render size may vary, as only the motion vectors depend on it.
    if (d->display_size.width != display.width || d->display_size.height != display.height ||
        !usable_size(d->render_size) || !fits(d->current_back_buffer, display) || !fits(d->output, display) ||
        !fits(d->dilated_motion_vectors, d->render_size))
        return kFfxErrorInvalidArgument;
    if (fail_injected("ffxFrameInterpolationDispatch")) return kFfxErrorBackendApi;
    FfxInterface& backend = f->description.backend_interface;
    const std::uint32_t id = f->effect_context_id;
    // Fetched once and used by both passes: the blend reads it, the keep pass writes it.
    const FfxResource previous = backend.get_resource(&backend, f->previous);

    const PassInput blend_inputs[] = {
        {"r_current_source", d->current_back_buffer},
        {"r_previous_source", previous},
        {"r_dilated_motion_vectors", d->dilated_motion_vectors},
        {"rw_output", d->output},
    };
    // Without a kept frame (or told to forget it) the current frame is shown as it is.
    const BlendPush blend{{static_cast<std::int32_t>(display.width), static_cast<std::int32_t>(display.height)},
                          {static_cast<std::int32_t>(d->render_size.width),
                           static_cast<std::int32_t>(d->render_size.height)},
                          d->reset || !f->has_previous ? 1 : 0};
    // Must come before the keep pass, which overwrites the previous frame with the current one;
    // the other way round, the blend would mix the current frame with itself.
    FfxErrorCode code = run_pass(&backend, id, kBlendSlot, d->command_list, blend_inputs, std::size(blend_inputs),
                                 &blend, sizeof blend, display.width, display.height);
    if (code != kFfxOk) return code;
    const PassInput keep_inputs[] = {{"r_current_source", d->current_back_buffer}, {"rw_previous_source", previous}};
    const KeepPush keep{{static_cast<std::int32_t>(display.width), static_cast<std::int32_t>(display.height)}};
    // Runs after a reset too, so the frame shown unblended now is the one the next call can blend
    // with.
    code = run_pass(&backend, id, kKeepSlot, d->command_list, keep_inputs, std::size(keep_inputs), &keep, sizeof keep,
                    display.width, display.height);
    if (code != kFfxOk) return code;
    // Set only once both passes are recorded. On a first call `reset` is 1 because of this flag;
    // from the second on, the caller's own `reset` decides.
    f->has_previous = true;
    return kFfxOk;
}

}  // extern "C"
