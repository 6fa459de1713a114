// Reader of the game's SMD skeletal models and animations (Valve's text
// format: bones, frames of bone poses, triangles whose vertices each follow
// one bone) and posing of a model's mesh into a frame of an animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "gamedata/mesh.h"

namespace kvr {

struct SmdBone {
    std::int32_t id = 0;
    // The bytes between the quotes as the file holds them (not converted).
    std::string name;
    // The parent's id; negative for a root.
    std::int32_t parent = -1;
};

struct SmdBonePose {
    glm::vec3 pos{0.0f};  // translation relative to the parent
    glm::vec3 rot{0.0f};  // angles in radians about x, y and z
};

struct SmdModel {
    // In the order of the "nodes" lines; poses are stored by position here.
    std::vector<SmdBone> bones;
    // One frame per "time" line; entry k belongs to the bone at position k.
    std::vector<std::vector<SmdBonePose>> frames;
    // The triangles: one material and group per distinct material line, at
    // most one object, named "smd".
    Mesh mesh;
    // The bone id of each vertex of the mesh's object.
    std::vector<std::int32_t> vertex_bones;
};

// The most bone poses all frames of one text may hold together (about
// 100 MiB): far beyond any model or animation of the game.
inline constexpr std::size_t kMaxSmdPoses = std::size_t{1} << 22;

// Parses an SMD text. Defects throw std::runtime_error
// "SMD line <n>: <reason>".
SmdModel parse_smd(std::string_view text);

// A copy of the model's mesh with its object skinned into frame `frame` of
// `animation` (the last frame when `frame` lies beyond it); bones are matched
// by name. Missing frames or objects give the mesh unposed.
Mesh smd_pose(const SmdModel& model, const SmdModel& animation, std::size_t frame);

}  // namespace kvr
