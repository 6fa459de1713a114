#include "render/fsr_blobs.h"

#include "render/fsr_shaders_interpolate.h"
#include "render/fsr_shaders_keep_source.h"
#include "render/fsr_shaders_prepare.h"
#include "render/fsr_shaders_upscale.h"
#include "render/fsr_shaders_upscale_hdr.h"
#include "render/fsr_shaders_upscale_sharpen.h"
#include "render/fsr_shaders_upscale_sharpen_hdr.h"

namespace kvr::ffx_blobs {

namespace {

// Binding tables of the stand-in's modules; every binding is in set 0 and
// no array. The numbers match the layout qualifiers of render/shaders/fsr_*.

constexpr std::uint32_t kZeros[] = {0, 0, 0, 0, 0, 0, 0, 0};
constexpr std::uint32_t kOnes[] = {1, 1, 1, 1, 1, 1, 1, 1};

// fsr_prepare.comp: nearest depth and its motion over 3 x 3 render pixels.
constexpr const char* kPrepareSampled[] = {"r_input_depth", "r_input_motion_vectors"};
constexpr std::uint32_t kPrepareSampledBindings[] = {0, 1};
constexpr const char* kPrepareStorage[] = {"rw_dilated_depth", "rw_dilated_motion_vectors",
                                           "rw_reconstructed_previous_nearest_depth"};
constexpr std::uint32_t kPrepareStorageBindings[] = {2, 3, 4};
constexpr const char* kPrepareSamplers[] = {"s_point_clamp"};
constexpr std::uint32_t kPrepareSamplerBindings[] = {5};

// fsr_upscale.comp in its four variants.
constexpr const char* kUpscaleSampled[] = {"r_input_color"};
constexpr std::uint32_t kUpscaleSampledBindings[] = {0};
constexpr const char* kUpscaleStorage[] = {"rw_upscaled_output"};
constexpr std::uint32_t kUpscaleStorageBindings[] = {1};
constexpr const char* kUpscaleSamplers[] = {"s_point_clamp"};
constexpr std::uint32_t kUpscaleSamplerBindings[] = {2};

// fsr_interpolate.comp: the blend of the previous and the current frame.
constexpr const char* kBlendSampled[] = {"r_current_source", "r_previous_source", "r_dilated_motion_vectors"};
constexpr std::uint32_t kBlendSampledBindings[] = {0, 1, 2};
constexpr const char* kBlendStorage[] = {"rw_output"};
constexpr std::uint32_t kBlendStorageBindings[] = {3};
constexpr const char* kBlendSamplers[] = {"s_point_clamp"};
constexpr std::uint32_t kBlendSamplerBindings[] = {4};

// fsr_keep_source.comp: the current frame kept for the next blend.
constexpr const char* kKeepSampled[] = {"r_current_source"};
constexpr std::uint32_t kKeepSampledBindings[] = {0};
constexpr const char* kKeepStorage[] = {"rw_previous_source"};
constexpr std::uint32_t kKeepStorageBindings[] = {1};
constexpr const char* kKeepSamplers[] = {"s_point_clamp"};
constexpr std::uint32_t kKeepSamplerBindings[] = {2};

template <std::size_t N>
constexpr Bindings kind(const char* const (&names)[N], const std::uint32_t (&bindings)[N]) {
    static_assert(N <= sizeof(kOnes) / sizeof(kOnes[0]));
    return {N, names, bindings, kOnes, kZeros};
}

constexpr Bindings kNone{0, nullptr, nullptr, nullptr, nullptr};

template <std::size_t Words>
constexpr Entry entry(const std::uint32_t (&module)[Words], Bindings sampled, Bindings storage, Bindings samplers) {
    return {module, static_cast<std::uint32_t>(Words * sizeof(std::uint32_t)),
            {kNone, sampled, storage, kNone, kNone, samplers}};
}

constexpr Entry kEmpty{nullptr, 0, {kNone, kNone, kNone, kNone, kNone, kNone}};

constexpr Entry kPrepare = entry(spirv_9c1e4b7f20a35d01, kind(kPrepareSampled, kPrepareSampledBindings),
                                 kind(kPrepareStorage, kPrepareStorageBindings),
                                 kind(kPrepareSamplers, kPrepareSamplerBindings));

template <std::size_t Words>
constexpr Entry upscale(const std::uint32_t (&module)[Words]) {
    return entry(module, kind(kUpscaleSampled, kUpscaleSampledBindings), kind(kUpscaleStorage, kUpscaleStorageBindings),
                 kind(kUpscaleSamplers, kUpscaleSamplerBindings));
}

}  // namespace

// Row 0 prepares the dilated depth and motion; row 6 upscales, with a module
// for each variant. The stand-in has no shader for the other rows.
const Entry blobs[4 * kUpscalerRows] = {
    kPrepare, kPrepare, kPrepare, kPrepare,  // row 0
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 1
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 2
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 3
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 4
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 5
    upscale(spirv_9c1e4b7f20a35d10), upscale(spirv_9c1e4b7f20a35d11),  // row 6: plain, high dynamic range
    upscale(spirv_9c1e4b7f20a35d12), upscale(spirv_9c1e4b7f20a35d13),  // sharpened, both
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 7
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 8
    kEmpty,   kEmpty,   kEmpty,   kEmpty,    // row 9
};

const Entry fi_blobs[11] = {
    entry(spirv_9c1e4b7f20a35d20, kind(kBlendSampled, kBlendSampledBindings), kind(kBlendStorage, kBlendStorageBindings),
          kind(kBlendSamplers, kBlendSamplerBindings)),
    entry(spirv_9c1e4b7f20a35d21, kind(kKeepSampled, kKeepSampledBindings), kind(kKeepStorage, kKeepStorageBindings),
          kind(kKeepSamplers, kKeepSamplerBindings)),
    kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty,
};

// The stand-in estimates no optical flow, so it has no shader for it.
const Entry of_blobs[7] = {kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty, kEmpty};

}  // namespace kvr::ffx_blobs
