// The inside of the built-in stand-in kit: what its effects
// (render/fsr_kit_builtin.cpp) need from its Vulkan backend
// (render/fsr_kit_builtin_backend.cpp). Nothing outside the stand-in
// includes this.
#pragma once

#include <cstddef>
#include <cstdint>

#include "render/fsr_kit.h"

namespace kvr::fsr_builtin {

// Limits of one backend context: internal resources, compute passes, and
// the bindings of one pass.
inline constexpr std::size_t kMaxResources = 8;
inline constexpr std::size_t kMaxPasses = 4;
inline constexpr std::size_t kMaxBindings = 8;
// Dispatches of one pass that may be recorded and not yet finished on the
// GPU: each gets its own descriptor set and image views.
inline constexpr std::size_t kRing = 8;

// Whether KVR_FSR_FAIL asks this operation to fail. The variable holds
// entries separated by commas, each an operation name, optionally followed
// by ':' and a qualifier that must equal `qualifier` (a resource name, or
// an effect number for create_backend_context, the number of contexts for
// ffxGetInterfaceVK).
bool fail_injected(const char* operation, const char* qualifier = nullptr);

// A wide resource name as plain text (characters above 127 become '?').
void narrow_name(const wchar_t* name, char* out, std::size_t size);

// One image bound to a pass, found by the binding's name in the shader.
struct PassInput {
    const char* name;
    FfxResource resource;
};

// Makes compute pass `slot` of a backend context from the shader the
// program hands out for (effect, pass, options).
FfxErrorCode make_pass(FfxInterface* backend, std::uint32_t context_id, std::uint32_t slot, std::uint32_t effect,
                       std::uint32_t pass, std::uint32_t options);

// Records pass `slot` over width x height invocations (in groups of 8 x 8)
// with these images and push constants (at most 64 bytes). Images come and
// go in the state their FfxResource names; storage images are moved to the
// general layout for the pass and back after it.
FfxErrorCode run_pass(FfxInterface* backend, std::uint32_t context_id, std::uint32_t slot, FfxCommandList cmd,
                      const PassInput* inputs, std::size_t count, const void* push, std::uint32_t push_size,
                      std::uint32_t width, std::uint32_t height);

// Whether the interface was made by ffxGetInterfaceVK and is still usable.
bool valid_interface(const FfxInterface* backend);

inline constexpr std::uint32_t kPushBytes = 64;

}  // namespace kvr::fsr_builtin
