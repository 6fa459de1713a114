// How the program names the upscaler kit it is linked with, for the game's
// renderer line and the launcher: the built-in stand-in, said plainly. Kept
// free of Vulkan so the launcher can show the same words.
#pragma once

namespace kvr {

inline constexpr const char* kFsrKitName = "upscaler: built-in bilinear stand-in";
// Its frame generation blends the two latest upscaled frames along their
// motion.
inline constexpr const char* kFsrFrameGenerationName = "frame generation: built-in blending stand-in";

}  // namespace kvr
