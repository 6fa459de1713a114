// The shader tables the kit fetches its compute shaders from (through
// ffxGetPermutationBlobByIndex): for each effect a table of entries, each
// entry a SPIR-V module and its bindings by kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kvr::ffx_blobs {

// Binding kinds in table order: uniform buffers, sampled images, storage
// images, read-only storage buffers, storage buffers, samplers.
inline constexpr std::size_t kKinds = 6;

// The bindings of one kind: their names in the shader, binding numbers,
// array sizes and descriptor sets, `count` of each (null when 0).
struct Bindings {
    std::uint32_t count;
    const char* const* names;
    const std::uint32_t* bindings;
    const std::uint32_t* counts;
    const std::uint32_t* sets;
};

// One permutation: its module (null for a pass without a shader), the
// module's size in bytes and its bindings of each kind.
struct Entry {
    const std::uint32_t* module;
    std::uint32_t size;
    Bindings kinds[kKinds];
};

// The upscaler's table holds entry 4 x row + variant for rows 0 to 9, the
// variant being 2 x sharpening + high dynamic range; frame interpolation
// and optical flow hold one entry per pass.
inline constexpr std::size_t kUpscalerRows = 10;
extern const Entry blobs[4 * kUpscalerRows];
extern const Entry fi_blobs[11];
extern const Entry of_blobs[7];

}  // namespace kvr::ffx_blobs
