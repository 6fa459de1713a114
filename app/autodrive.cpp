/*
 * Drives the player's car along the road graph by setting the same hold flags that key presses
 * use. Each step keeps a remembered stretch between two nodes, picks a new one on arrival, and
 * turns the car's position and heading into keys. The stretch lives in the App between steps and
 * is checked against the current map before use. All steering is worked out in the x-z plane,
 * ignoring height.
 */
#include "app/autodrive.h"

#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "app/app.h"

namespace kvr {

namespace {

constexpr float kArrival = 4.0f;     // metres from the node at which the next one is chosen
constexpr float kLookAhead = 7.0f;   // metres beyond the car's place on the stretch
constexpr float kKeepRight = 1.5f;   // metres right of the stretch's centre line
constexpr float kDeadZone = 0.05f;   // radians without steering
constexpr float kSharpTurn = 0.4f;   // radians above which the car slows down
constexpr float kCruiseKmh = 30.0f;
constexpr float kTurnKmh = 15.0f;

// Does no range check; callers test the index with autodrive_node_ok first.
glm::vec3 node_at(const MapData& map, int node) {
    const MapNode& n = map.nodes[static_cast<std::size_t>(node)];
    return {n.x, n.y, n.z};
}

}  // namespace

bool autodrive_node_ok(const MapData& map, int node) {
    return node >= 0 && static_cast<std::size_t>(node) < map.nodes.size();
}

int autodrive_next(const MapData& map, int from, int to, std::mt19937& rng) {
    std::vector<int> candidates;
    for (const MapRoad& road : map.roads) {
        int other = -1;
        if (road.a == to) {
            other = road.b;
        } else if (road.b == to) {
            other = road.a;
        } else {
            continue;
        }
        // The node just left is skipped here so that the car turns back only when no other road
        // leads on.
        if (!autodrive_node_ok(map, other) || other == from) continue;
        // Two roads joining the same pair of nodes add the neighbour twice, doubling its chance in
        // the draw.
        candidates.push_back(other);
    }
    if (candidates.empty()) {
        if (!autodrive_node_ok(map, from)) return -1;
        candidates.push_back(from);
    }
    const int pick = std::uniform_int_distribution<int>(0, static_cast<int>(candidates.size()) - 1)(rng);
    return candidates[static_cast<std::size_t>(pick)];
}

AutodriveKeys autodrive_keys(glm::vec3 from, glm::vec3 to, glm::vec3 pos, glm::vec3 forward, float kmh) {
    // The small offset keeps the vector from being zero when both ends share the same x and z,
    // which normalize could not handle.
    glm::vec3 u{to.x - from.x + 0.0001f, 0.0f, to.z - from.z};
    u = glm::normalize(u);
    // The car's distance along the stretch plus the look-ahead. It is not capped at the far node,
    // so the aim point may lie beyond it.
    const float a = (pos.x - from.x) * u.x + (pos.z - from.z) * u.z + kLookAhead;
    const glm::vec3 r{-u.z, 0.0f, u.x};
    const glm::vec3 look{from.x + a * u.x + kKeepRight * r.x, 0.0f, from.z + a * u.z + kKeepRight * r.z};
    glm::vec3 f{forward.x, 0.0f, forward.z};
    glm::vec3 v{look.x - pos.x, 0.0f, look.z - pos.z};
    AutodriveKeys keys;
    // Written as a negated comparison so that a NaN length is also caught; the car then gets no
    // keys.
    if (!(glm::length(f) > 0.0f) || !(glm::length(v) > 0.0f)) return keys;
    f = glm::normalize(f);
    v = glm::normalize(v);
    // Positive means the point lies to the right. On a stretch along +x, a car on the centre line
    // heading +x sees the point 7 ahead and 1.5 to the right: atan2(1.5, 7) is about 0.21, so it
    // steers right and still aims for cruising speed.
    const float angle = std::atan2(v.z * f.x - v.x * f.z, glm::dot(v, f));
    if (!std::isfinite(angle)) return keys;
    keys.right = angle > kDeadZone;
    keys.left = angle < -kDeadZone;
    keys.up = kmh < (std::abs(angle) > kSharpTurn ? kTurnKmh : kCruiseKmh);
    return keys;
}

void App::autodrive_step() {
    const OdeCar* body = player_body();
    if (!body || !sim || !sim->map) return;
    const MapData& map = *sim->map;
    const Car& car = sim->cars[static_cast<std::size_t>(sim->player)];
    const glm::vec3 pos = body->position();
    // A stretch remembered from another map, or none yet: the car's own.
    if (!autodrive_node_ok(map, autodrive_to) ||
        (autodrive_from >= 0 && !autodrive_node_ok(map, autodrive_from))) {
        autodrive_from = car.from;
        autodrive_to = car.to;
    }
    // The car's own stretch may have no valid node either; the keys are then released rather than
    // left held from an earlier step.
    if (!autodrive_node_ok(map, autodrive_to)) {
        hold_up = hold_left = hold_right = false;
        return;
    }
    glm::vec3 target = node_at(map, autodrive_to);
    if (std::hypot(pos.x - target.x, pos.z - target.z) < kArrival) {
        const int next = autodrive_next(map, autodrive_from, autodrive_to, rng);
        // With no way on, the old stretch stays and the car keeps steering by it.
        if (next >= 0) {
            autodrive_from = autodrive_to;
            autodrive_to = next;
            target = node_at(map, autodrive_to);
        }
    }
    // Without a node behind it the car steers from where it stands.
    const glm::vec3 from = autodrive_node_ok(map, autodrive_from) ? node_at(map, autodrive_from) : pos;
    const AutodriveKeys keys = autodrive_keys(from, target, pos, body->forward(), body->kmh());
    hold_right = keys.right;
    hold_left = keys.left;
    hold_down = false;
    hold_up = keys.up;
}

}  // namespace kvr
