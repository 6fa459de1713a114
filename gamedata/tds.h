// Reader of the game's 3DS model files (Autodesk 3D Studio chunk format):
// materials with colour, transparency, two-sidedness and texture name, and
// triangle meshes with texture coordinates, per-face materials and smoothing
// groups.
#pragma once

#include <cstdint>
#include <span>

#include "gamedata/mesh.h"

namespace kvr {

// Parses a whole 3DS file held in memory. Every defect throws
// std::runtime_error with a message beginning "3DS: " (offsets are decimal
// byte offsets from the start of the file); nothing partial is returned.
Mesh load_3ds(std::span<const std::uint8_t> data);

}  // namespace kvr
