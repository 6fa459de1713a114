// The level crossing: a gate on every road of the crossing's light group,
// the train that passes along the world Z axis, the gates closing and
// opening with it, their lights, and the barrier box that blocks the road
// while the arm is down.
#include <cmath>
#include <cstddef>

#include "sim/kinds.h"
#include "sim/random.h"
#include "sim/traffic.h"

namespace kvr {

namespace {

constexpr int kTrackNode = 22;  // the track runs along Z through this node's x
constexpr int kEndNode = 2;     // the train has passed some way beyond this node
constexpr std::size_t kCrossingNodes = kTrackNode + 1;
constexpr float kGateBack = 4.5f;      // the gate stands this far back from its node
constexpr float kGateAside = 3.3f;     // ... and this far to the right of the road's line
constexpr float kBarrierAside = 1.5f;  // centre of the barrier box, right of the line
constexpr float kRaised = -70.0f;      // arm angle, degrees
constexpr float kLowered = 0.0f;
constexpr float kCloseRate = 60.0f;    // degrees per second
constexpr float kOpenRate = 50.0f;
constexpr double kTrainPause = 20.0;   // seconds between trains
constexpr float kTrainStart = 208.0f;  // beyond the track node
constexpr float kTrainHalf = 28.0f;    // half the train's length
constexpr float kEndBeyond = 150.0f;
constexpr float kWarnAhead = 2.0f;     // seconds of travel before the train that a gate closes
constexpr float kBlockAlong = 1.5f;    // the player's car this close to the barrier is inside it
constexpr float kBlockAcross = 2.0f;
constexpr float kSameCrossing = 20.0f;  // a light this close in z to a closing gate shows red
const glm::vec3 kBarrierSize{3.2f, 2.0f, 0.4f};

const char* const kDontRepeat = "Bunu Tekrarlama !!!";

}  // namespace

void Sim::build_crossing() {
    if (map->index != kLevelCrossingMap) return;
    int group = -1;
    for (std::size_t g = 0; g < map->light_groups.size(); ++g)
        if (map->light_groups[g].empty()) group = static_cast<int>(g);
    if (group < 0) return;

    for (std::size_t j = 0; j < map->lights.size(); ++j) {
        const MapLight& light = map->lights[j];
        if (light.group != group || !node_ok(light.on) || !node_ok(light.toward)) continue;
        const int road = map->road_between(light.on, light.toward);
        if (road < 0) continue;
        if (!RoadGraph::drivable(map->roads[static_cast<std::size_t>(road)])) continue;
        const glm::vec3 n = node_pos(light.on);
        const glm::vec3 d = level_dir(node_pos(light.toward), n);
        CrossingGate gate;
        gate.light = static_cast<std::int32_t>(j);
        gate.pos = n - kGateBack * d + kGateAside * right_of(d);
        gate.dir = -d;
        gates.push_back(gate);
    }
    // The train runs between nodes 22 and 2: without them there is no train.
    has_crossing = !gates.empty() && map->nodes.size() >= kCrossingNodes;
    if (has_crossing) train_x = node_pos(kTrackNode).x;
}

void Sim::update_train(double dt) {
    if (map->nodes.size() < kCrossingNodes) return;
    const auto fdt = static_cast<float>(dt);

    if (train_running) {
        train_z -= train_speed * fdt;
        if (node_pos(kEndNode).z - kEndBeyond > train_z - kTrainHalf) {
            train_running = false;
            train_last_end = total;
        }
    } else if (total > train_last_end + kTrainPause) {
        train_running = true;
        train_z = node_pos(kTrackNode).z + kTrainStart;
        train_speed = static_cast<float>(uniform_int(rng, 60, 119));
    }

    Car& me = cars[static_cast<std::size_t>(player)];
    for (CrossingGate& gate : gates) {
        if (gate.light < 0 || static_cast<std::size_t>(gate.light) >= map->lights.size()) continue;
        const MapLight& light = map->lights[static_cast<std::size_t>(gate.light)];
        if (!node_ok(light.on) || !node_ok(light.toward)) continue;
        const glm::vec3 n = node_pos(light.on);
        const glm::vec3 t = node_pos(light.toward);
        const bool near = train_running && n.z > train_z - kTrainHalf - kWarnAhead * train_speed &&
                          n.z <= train_z + kTrainHalf;
        LightState& s = light_states[static_cast<std::size_t>(gate.light)];
        const float was = gate.angle;
        gate.closing = near;
        if (near) {
            // move_towards lands exactly on the lowered angle: the barrier
            // below waits for exactly that.
            gate.angle = move_towards(gate.angle, kLowered, kCloseRate * fdt);
            if (!s.red) s.red_since = total;
            s.red = true;
            s.yellow = false;
            s.green = false;
        } else {
            gate.angle = move_towards(gate.angle, kRaised, kOpenRate * fdt);
            if (!s.green) s.green_since = total;
            s.green = true;
            s.red = false;
            s.yellow = false;
        }
        gate.moving = gate.angle != was;

        const glm::vec3 d = level_dir(t, n);
        const glm::vec3 c = n - kGateBack * d + kBarrierAside * right_of(d) + glm::vec3(0.0f, 1.0f, 0.0f);
        if (s.red && gate.angle == kLowered && gate.barrier == nullptr) {
            gate.barrier = physics->add_static_box(c, kBarrierSize, d);
            // A player's car caught under the arm goes back to the start.
            if (me.body) {
                const glm::vec3 off = me.body->position() - c;
                const float along = off.x * d.x + off.z * d.z;
                const glm::vec3 side = right_of(d);
                const float across = off.x * side.x + off.z * side.z;
                if (std::abs(along) <= kBlockAlong && std::abs(across) <= kBlockAcross) {
                    place(me, 0, 1, 0.0f, me.target_kmh);
                    rules.push(kDontRepeat, total);
                }
            }
        } else if (s.green && gate.barrier != nullptr) {
            physics->remove_static(gate.barrier);
            gate.barrier = nullptr;
        }
    }

    // The group's other lights show red while a gate near them is closing.
    if (gates.empty()) return;
    const int last = gates.back().light;
    if (last < 0 || static_cast<std::size_t>(last) >= map->lights.size()) return;
    const int group = map->lights[static_cast<std::size_t>(last)].group;
    for (std::size_t j = 0; j < map->lights.size(); ++j) {
        const MapLight& light = map->lights[j];
        if (light.group != group) continue;
        bool gated = false;
        for (const CrossingGate& gate : gates) gated = gated || gate.light == static_cast<std::int32_t>(j);
        if (gated) continue;
        bool red = false;
        for (const CrossingGate& gate : gates) {
            if (!gate.closing || gate.light < 0 || static_cast<std::size_t>(gate.light) >= map->lights.size()) continue;
            const int on = map->lights[static_cast<std::size_t>(gate.light)].on;
            if (node_ok(on) && std::abs(node_pos(on).z - light.pos.z) <= kSameCrossing) red = true;
        }
        light_states[j].red = red;
        light_states[j].green = !red;
    }
}

}  // namespace kvr
