// Drawing the world of one frame: the view state, the sky and the passes of
// the scenery, lights, signs, billboards, litter, pedestrians, train and
// crossing gates; the vehicles follow in draw_vehicles.cpp.
#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "scene/draw_parts.h"
#include "scene/finite.h"
#include "scene/scene.h"
#include "scene/view_volume.h"
#include "sim/traffic.h"

namespace kvr {
namespace {

constexpr glm::vec3 kClearColor{0.55f, 0.7f, 0.9f};
// (0.4, -1, -0.3) normalised: the sun stands high, behind the left shoulder
// of a driver heading +Z.
constexpr glm::vec3 kSunDirection{0.35777089f, -0.89442718f, -0.26832816f};
constexpr glm::vec3 kSceneLight{0.55f, 0.55f, 0.55f};
// The shaders' animation clock wraps so that a float keeps its precision.
constexpr double kClockWrap = 3600.0;

// Lit and dim colours of the red, yellow and green lamps of a traffic light,
// and their heights above the light's point.
constexpr std::array<glm::vec3, 3> kLampLit{glm::vec3(1, 0, 0), glm::vec3(1, 1, 0), glm::vec3(0, 1, 0)};
constexpr std::array<glm::vec3, 3> kLampDim{glm::vec3(0.1f, 0, 0), glm::vec3(0.1f, 0.1f, 0), glm::vec3(0, 0.1f, 0)};
constexpr std::array<float, 3> kLampHeight{0.28f, 0.0f, -0.28f};

constexpr float kWalkFrameSeconds = 0.03f;
constexpr float kStandingSpeed = 0.05f;
constexpr float kDegree = 0.017453292f;

constexpr std::uint64_t kPedestrianKeys = 0x8000;
constexpr std::uint64_t kTrainKey = 0x9000;
constexpr std::uint64_t kGateKeys = 0x9100;

glm::mat4 placed(const glm::mat4& base, glm::vec3 at, glm::vec3 size) {
    return glm::scale(glm::translate(base, at), size);
}

}  // namespace

DrawOpts scene_opts() {
    DrawOpts o;
    // Everything the scene draws casts a shadow unless a pass says not.
    o.casts_shadow = true;
    return o;
}

std::int32_t cycle_frame(double clock, double frame_seconds, std::int32_t frames) {
    const double n = frames < 1 ? 1.0 : static_cast<double>(frames);
    const double f = std::trunc(clock / frame_seconds);
    if (!std::isfinite(f))
        return 0;
    double m = std::fmod(f, n);
    if (m < 0.0)
        m += n;
    return static_cast<std::int32_t>(m);
}

GpuMesh with_texture(const GpuMesh& mesh, const Texture* texture) {
    GpuMesh copy = mesh;
    if (!copy.draws.empty())
        copy.draws.front().texture = texture;
    return copy;
}

void Scene::submit(const GpuMesh& mesh, const glm::mat4& model, const DrawOpts& opts) {
    // A body thrown to infinity by the physics, or a point the simulation
    // lost, is left out rather than handed to the renderer.
    if (mesh.id == 0 || !is_finite(model))
        return;
    if (cull && outside_view(frame_view_proj, mesh.lo, mesh.hi, model)) {
        renderer.draw_outside_view(mesh, model, opts);
        return;
    }
    renderer.draw(mesh, model, opts);
}

void Scene::draw(Sim& sim, int width, int height, std::optional<int> marked_sign, bool talking) {
    // A negative size (a window being resized away) counts as an empty view.
    width = std::max(width, 0);
    height = std::max(height, 0);
    renderer.begin_frame(width, height, kClearColor);
    // The view is kept finite by the camera; one set by hand that is not
    // leaves the renderer's previous view in place.
    if (is_finite(view))
        renderer.view = view;
    renderer.proj = proj(width, height);
    frame_view_proj = renderer.proj * renderer.view;
    renderer.light_dir = kSunDirection;
    renderer.ambient = kSceneLight;
    renderer.diffuse = kSceneLight;
    const double clock = std::fmod(sim.total, kClockWrap);
    renderer.time = std::isfinite(clock) ? static_cast<float>(clock) : 0.0f;
    renderer.draw_sky(sky);

    for (const SceneryItem& item : scenery)
        submit(item.mesh, item.model, scene_opts());

    const MapData* m = sim.map ? sim.map : map;
    if (m) {
        for (std::size_t i = 0; i < m->lights.size(); ++i) {
            const MapLight& light = m->lights[i];
            const glm::mat4 b = basis(light.pos, light.facing);
            const LightState state = i < sim.light_states.size() ? sim.light_states[i] : LightState{};
            const std::array<bool, 3> on{state.red, state.yellow, state.green};
            for (std::size_t k = 0; k < 3; ++k) {
                DrawOpts o = scene_opts();
                o.color = on[k] ? kLampLit[k] : kLampDim[k];
                o.tint = o.unlit = o.force_tint = true;
                o.casts_shadow = false;
                submit(lamp, placed(b, {0.0f, kLampHeight[k], 0.05f}, glm::vec3(0.022f)), o);
            }
        }

        for (std::size_t j = 0; j < m->signs.size(); ++j) {
            const MapSign& sign = m->signs[j];
            const glm::mat4 b = basis(sign.pos, sign.facing);
            // Only the pictures load_map cached: nothing is read while drawing.
            const auto cached = signs.find(sign.tex);
            const Texture* picture = cached == signs.end() ? nullptr : cached->second;
            DrawOpts face = scene_opts();
            face.uv = kPictureUv;
            submit(with_texture(plate, picture), placed(b, {0.0f, 0.35f, 0.01f}, {0.45f, 0.7f, 1.0f}), face);
            submit(box_grey, placed(b, {0.0f, -0.5f, 0.0f}, {0.07f, 1.0f, 0.07f}), scene_opts());
            submit(box_grey, placed(b, {0.0f, 0.35f, -0.01f}, {0.45f, 0.7f, 0.01f}), scene_opts());
            if (marked_sign && *marked_sign >= 0 && static_cast<std::size_t>(*marked_sign) == j) {
                DrawOpts o = scene_opts();
                o.unlit = true;
                submit(box_red, placed(b, {0.0f, 1.3f, 0.0f}, {0.2f, 0.6f, 0.2f}), o);
            }
        }
    }

    for (const Billboard& bb : billboards) {
        if (billboard_stand.id != 0) {
            DrawOpts o = scene_opts();
            o.color = glm::vec3(0.6f);
            o.tint = true;
            submit(billboard_stand, bb.stand, o);
        }
        const Texture* ad = bb.ad >= 0 && bb.ad < static_cast<int>(ads.size()) ? ads[static_cast<std::size_t>(bb.ad)]
                                                                               : nullptr;
        DrawOpts o = scene_opts();
        // Half the picture's height in view, scrolled by the phase.
        o.uv = glm::vec4(kPictureUv.x, 0.5f - bb.phase, kPictureUv.z, 0.5f);
        submit(with_texture(billboard_panel, ad), bb.panel, o);
    }

    for (const glm::vec3& p : sim.litter)
        submit(box_brown, placed(glm::mat4(1.0f), {p.x, 0.1f, p.z}, {0.3f, 0.2f, 0.3f}), scene_opts());

    for (std::size_t i = 0; i < sim.pedestrians.size(); ++i) {
        const Pedestrian& p = sim.pedestrians[i];
        if (!p.active || p.kind < 0 || p.kind >= static_cast<int>(people.size()))
            continue;
        const GpuMesh& mesh = people[static_cast<std::size_t>(p.kind)];
        DrawOpts o = scene_opts();
        o.color = p.color;
        o.tint = true;
        o.frame = p.speed > kStandingSpeed ? cycle_frame(p.phase, kWalkFrameSeconds, mesh.frames) : 0;
        o.key = kPedestrianKeys + (i + 1);
        submit(mesh, basis(p.pos, p.dir), o);
    }

    if (sim.has_crossing && sim.train_running) {
        DrawOpts o = scene_opts();
        o.key = kTrainKey;
        submit(train, basis({sim.train_x, 1.15f, sim.train_z}, {0.0f, 0.0f, -1.0f}), o);
    }

    for (std::size_t i = 0; i < sim.gates.size(); ++i) {
        const CrossingGate& g = sim.gates[i];
        const glm::mat4 b = basis(g.pos, g.dir);
        submit(crossing_post, b, scene_opts());
        DrawOpts o = scene_opts();
        o.key = kGateKeys + (i + 1);
        submit(crossing_arm,
               glm::rotate(glm::translate(b, {0.4f, 0.9f, 0.0f}), g.angle * kDegree, glm::vec3(0.0f, 0.0f, 1.0f)), o);
    }

    draw_vehicles(sim, talking);
}

}  // namespace kvr
