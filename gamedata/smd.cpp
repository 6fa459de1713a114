#include "gamedata/smd.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>
#include <glm/mat4x4.hpp>
#include <glm/matrix.hpp>

#include "gamedata/text.h"

namespace kvr {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

// Line reader: hands out trimmed lines, skipping empty ones and "//"
// comments; `line` is the 1-based number of the line last read.
struct Lines {
    std::string_view text;
    std::size_t pos = 0;
    std::int64_t line = 0;

    bool next(std::string_view& out) {
        while (pos < text.size()) {
            const std::size_t lf = text.find('\n', pos);
            const std::size_t stop = lf == std::string_view::npos ? text.size() : lf;
            const std::string_view l = trim(text.substr(pos, stop - pos));
            pos = lf == std::string_view::npos ? text.size() : lf + 1;
            ++line;
            if (l.empty() || l.starts_with("//")) continue;
            out = l;
            return true;
        }
        return false;
    }

    [[noreturn]] void fail(const std::string& reason) const {
        throw std::runtime_error(fmt::format("SMD line {}: {}", line, reason));
    }
};

void skip_blanks(std::string_view& rest) {
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
}

[[noreturn]] void expected_number(std::string_view rest, const Lines& lines) {
    lines.fail("expected number in '" + std::string(rest) + "'");
}

// An optional '-' and decimal digits, within 32 bits.
std::int32_t num_int(std::string_view& rest, const Lines& lines) {
    skip_blanks(rest);
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc{}) expected_number(rest, lines);
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return value;
}

// An optional '-' and a decimal number, fixed or with an exponent. Infinities,
// NaNs and values beyond the float range are refused: one of them would turn
// every matrix it reaches, and so the posed mesh, into NaNs.
float num_float(std::string_view& rest, const Lines& lines) {
    skip_blanks(rest);
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
    if (ec != std::errc{} || !std::isfinite(value)) expected_number(rest, lines);
    rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
    return value;
}

glm::vec3 num_vec3(std::string_view& rest, const Lines& lines) {
    const float x = num_float(rest, lines);
    const float y = num_float(rest, lines);
    const float z = num_float(rest, lines);
    return {x, y, z};
}

// Bone id to position. When several bones share an id the first one stands
// for it everywhere: for pose lines, parents and vertices alike.
std::unordered_map<std::int32_t, std::size_t> bone_positions(const std::vector<SmdBone>& bones) {
    std::unordered_map<std::int32_t, std::size_t> positions;
    positions.reserve(bones.size());
    for (std::size_t i = 0; i < bones.size(); ++i) positions.try_emplace(bones[i].id, i);
    return positions;
}

glm::mat4 local_matrix(const std::vector<SmdBonePose>& poses, std::size_t i) {
    if (i >= poses.size()) return glm::mat4(1.0f);
    const SmdBonePose& p = poses[i];
    glm::mat4 m = glm::translate(glm::mat4(1.0f), p.pos);
    m = glm::rotate(m, p.rot.z, glm::vec3(0.0f, 0.0f, 1.0f));
    m = glm::rotate(m, p.rot.y, glm::vec3(0.0f, 1.0f, 0.0f));
    m = glm::rotate(m, p.rot.x, glm::vec3(1.0f, 0.0f, 0.0f));
    return m;
}

// World matrix of every bone position for one pose list: parent world times
// the bone's local T * Rz * Ry * Rx. Bones may be listed in any order. A bone
// whose parent chain runs in a circle, and every bone below it, keeps the
// identity; a parent id that no bone has makes the bone a root.
std::vector<glm::mat4> world_matrices(const std::vector<SmdBone>& bones, const std::vector<SmdBonePose>& poses) {
    enum class State : std::uint8_t { pending, visiting, resolved, broken };
    const std::size_t n = bones.size();
    std::vector<glm::mat4> world(n, glm::mat4(1.0f));
    std::vector<State> state(n, State::pending);
    const auto position_of = bone_positions(bones);
    std::vector<std::size_t> chain;  // a bone, its parent, its grandparent, ...
    for (std::size_t i = 0; i < n; ++i) {
        if (state[i] != State::pending) continue;
        chain.clear();
        std::size_t b = i;
        enum class Top { root, below_resolved, broken } top = Top::root;
        std::size_t parent = 0;
        for (;;) {
            state[b] = State::visiting;
            chain.push_back(b);
            const auto found = bones[b].parent < 0 ? position_of.end() : position_of.find(bones[b].parent);
            if (found == position_of.end()) {
                top = Top::root;
                break;
            }
            parent = found->second;
            if (state[parent] == State::resolved) {
                top = Top::below_resolved;
                break;
            }
            if (state[parent] != State::pending) {  // a circle, or below one
                top = Top::broken;
                break;
            }
            b = parent;
        }
        if (top == Top::broken) {
            for (const std::size_t k : chain) state[k] = State::broken;
            continue;
        }
        const std::size_t highest = chain.back();
        world[highest] = top == Top::root ? local_matrix(poses, highest) : world[parent] * local_matrix(poses, highest);
        state[highest] = State::resolved;
        for (std::size_t k = chain.size() - 1; k-- > 0;) {
            world[chain[k]] = world[chain[k + 1]] * local_matrix(poses, chain[k]);
            state[chain[k]] = State::resolved;
        }
    }
    return world;
}

MeshMaterial smd_material(std::string_view line) {
    MeshMaterial m;
    m.name = std::string(line);
    m.texture = cp1254_to_utf8(line);
    m.diffuse = glm::vec3(1.0f);
    return m;
}

}  // namespace

SmdModel parse_smd(std::string_view text) {
    SmdModel model;
    MeshObject object;
    object.name = "smd";
    Lines lines{text};
    std::string_view line;

    if (!lines.next(line) || !line.starts_with("version")) lines.fail("missing 'version' header");

    std::unordered_map<std::int32_t, std::size_t> bone_of;  // id to first position
    // Poses held in all frames. Each "time" line takes one pose per bone known
    // so far, so a few bytes of text could otherwise claim gigabytes.
    std::size_t poses = 0;
    const auto take_poses = [&](std::size_t count) {
        if (count > kMaxSmdPoses - poses) lines.fail("too many bone poses");
        poses += count;
    };
    std::unordered_map<std::string, int> material_of;
    std::string last_material;
    int last_index = -1;

    while (lines.next(line)) {
        if (line == "nodes") {
            while (lines.next(line) && line != "end") {
                std::string_view rest = line;
                SmdBone bone;
                bone.id = num_int(rest, lines);
                const std::size_t open = rest.find('"');
                if (open == std::string_view::npos || open + 1 == rest.size()) lines.fail("bone name must be quoted");
                const std::size_t close = rest.find('"', open + 1);
                if (close == std::string_view::npos) lines.fail("bone name must be quoted");
                bone.name = std::string(rest.substr(open + 1, close - open - 1));
                rest.remove_prefix(close + 1);
                bone.parent = num_int(rest, lines);
                bone_of.try_emplace(bone.id, model.bones.size());
                model.bones.push_back(std::move(bone));
            }
        } else if (line == "skeleton") {
            while (lines.next(line) && line != "end") {
                if (line.size() >= 4 && line.starts_with("time")) {
                    take_poses(model.bones.size());
                    model.frames.emplace_back(model.bones.size());
                    continue;
                }
                if (model.frames.empty()) lines.fail("bone pose before 'time'");
                std::string_view rest = line;
                const std::int32_t id = num_int(rest, lines);
                const auto found = bone_of.find(id);
                if (found == bone_of.end()) lines.fail(fmt::format("pose for unknown bone {}", id));
                SmdBonePose pose;
                pose.pos = num_vec3(rest, lines);
                pose.rot = num_vec3(rest, lines);
                // A bone named after this frame's "time" line gets its entry
                // now; the bones between keep zero poses.
                auto& frame = model.frames.back();
                if (found->second >= frame.size()) {
                    take_poses(found->second + 1 - frame.size());
                    frame.resize(found->second + 1);
                }
                frame[found->second] = pose;
            }
        } else if (line == "triangles") {
            while (lines.next(line) && line != "end") {
                if (last_index < 0 || line != last_material) {
                    const auto [it, added] =
                        material_of.try_emplace(std::string(line), static_cast<int>(model.mesh.materials.size()));
                    if (added) {
                        model.mesh.materials.push_back(smd_material(line));
                        object.groups.push_back({it->second, {}});
                    }
                    last_material = std::string(line);
                    last_index = it->second;
                }
                auto& indices = object.groups[static_cast<std::size_t>(last_index)].indices;
                for (int corner = 0; corner < 3; ++corner) {
                    if (!lines.next(line)) lines.fail("truncated triangle");
                    std::string_view rest = line;
                    const std::int32_t bone = num_int(rest, lines);
                    const glm::vec3 p = num_vec3(rest, lines);
                    const glm::vec3 n = num_vec3(rest, lines);
                    const float u = num_float(rest, lines);
                    const float v = num_float(rest, lines);
                    indices.push_back(static_cast<std::uint32_t>(object.positions.size()));
                    object.positions.push_back(p);
                    object.normals.push_back(n);
                    object.uvs.emplace_back(u, v);
                    model.vertex_bones.push_back(bone);
                }
            }
        } else {
            lines.fail("unknown section '" + std::string(line) + "'");
        }
    }
    if (!object.positions.empty()) model.mesh.objects.push_back(std::move(object));
    return model;
}

Mesh smd_pose(const SmdModel& model, const SmdModel& animation, std::size_t frame) {
    Mesh out = model.mesh;
    if (model.frames.empty() || animation.frames.empty() || out.objects.empty()) return out;

    const std::vector<glm::mat4> rest = world_matrices(model.bones, model.frames.front());

    // Bones beyond the first frame's entries hold the zero pose, which is
    // the identity, as in the rest matrices.
    std::vector<SmdBonePose> poses = model.frames.front();
    if (poses.size() < model.bones.size()) poses.resize(model.bones.size());
    const auto& target = animation.frames[std::min(frame, animation.frames.size() - 1)];
    std::unordered_map<std::string_view, std::size_t> animation_bone;  // name to the last position
    for (std::size_t j = 0; j < animation.bones.size(); ++j) animation_bone[animation.bones[j].name] = j;
    for (std::size_t i = 0; i < model.bones.size(); ++i) {
        const auto found = animation_bone.find(model.bones[i].name);
        if (found != animation_bone.end() && found->second < target.size()) poses[i] = target[found->second];
    }
    const std::vector<glm::mat4> current = world_matrices(model.bones, poses);

    std::vector<glm::mat4> skin(model.bones.size());
    for (std::size_t k = 0; k < skin.size(); ++k) skin[k] = current[k] * glm::inverse(rest[k]);

    const auto position_of = bone_positions(model.bones);
    MeshObject& object = out.objects.front();
    const std::size_t count = std::min(object.positions.size(), model.vertex_bones.size());
    for (std::size_t v = 0; v < count; ++v) {
        const auto found = position_of.find(model.vertex_bones[v]);
        if (found == position_of.end()) continue;
        const glm::mat4& s = skin[found->second];
        object.positions[v] = glm::vec3(s * glm::vec4(object.positions[v], 1.0f));
        if (v < object.normals.size()) object.normals[v] = glm::mat3(s) * object.normals[v];
    }
    return out;
}

}  // namespace kvr
