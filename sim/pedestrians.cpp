// Pedestrians: placing them on walkways near the player, walking them along
// the walkways and on to the next, waiting at red lights and for cars on a
// crossing, and scoring the player who hits one or comes at one too fast.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>

#include "sim/random.h"
#include "sim/traffic.h"

namespace kvr {

namespace {

constexpr int kPlaceAttempts = 200;
constexpr int kNearAttempts = 190;         // attempts that want a walkway near the player
constexpr float kNearPlayer = 70.0f;       // a walkway this close to the player is near
constexpr float kReplaceDistance = 120.0f;  // a pedestrian farther away is placed anew
constexpr float kWalkSpeed = 4.0f / 3.0f;
constexpr float kSpeedChange = 10.0f;       // units per second per second
constexpr float kStrideRate = 0.75f;        // animation phase per unit walked
constexpr float kKeepRight = 0.8f;          // pedestrians walk this far right of the line
constexpr float kKerbBefore = 0.5f;         // the kerb before a light: dist - 0.5 ...
constexpr float kKerbAfter = 1.5f;          // ... to dist + 1.5 left to walk
constexpr float kLookAhead = 1.5f;          // on a crossing, the point watched for cars
constexpr float kCarClearance = 2.0f;
constexpr float kHitRadius = 1.3f;
constexpr double kHitHold = 3.0;            // seconds between hits on one pedestrian
constexpr float kHitKmh = 3.0f;             // no hit at this speed or below
constexpr float kWarnKmh = 5.0f;            // no warning at this speed or below
constexpr double kWarningHold = 5.0;
constexpr std::uint32_t kWarningsPerCount = 5;  // every fifth warning is counted

const char* const kYieldToPedestrian = "Dikkat Yayaya Öncelik Tanı";

}  // namespace

void Sim::place_pedestrian(Pedestrian& p) {
    p.active = false;
    const auto& walkways = map->sidewalks;
    if (walkways.empty()) return;
    const Car& me = cars[static_cast<std::size_t>(player)];
    const glm::vec3 at = me.body ? me.body->position() : glm::vec3(0.0f);
    const auto last = static_cast<std::int32_t>(walkways.size()) - 1;
    for (int attempt = 0; attempt < kPlaceAttempts; ++attempt) {
        const int w = uniform_int(rng, 0, last);
        const MapSidewalk& walk = walkways[static_cast<std::size_t>(w)];
        // A walkway naming a missing node cannot be walked: it is passed over.
        if (walk.crossing || !node_ok(walk.a) || !node_ok(walk.b)) continue;
        const glm::vec3 a = node_pos(walk.a);
        const glm::vec3 b = node_pos(walk.b);
        if (attempt < kNearAttempts && level_distance(a, at) > kNearPlayer) continue;
        p.walkway = w;
        const bool a_to_b = uniform_int(rng, 0, 1) == 1;
        p.from = a_to_b ? walk.a : walk.b;
        p.to = a_to_b ? walk.b : walk.a;
        p.along = uniform_float(rng, 0.0f, std::max(0.0f, level_distance(a, b) - 1.0f));
        p.speed = 0.0f;
        p.active = true;
        return;
    }
}

void Sim::update_pedestrians(double dt) {
    const Car& me = cars[static_cast<std::size_t>(player)];
    const glm::vec3 at = me.body ? me.body->position() : glm::vec3(0.0f);
    const float k = me.body ? me.body->kmh() : 0.0f;
    const auto fdt = static_cast<float>(dt);
    const auto& walkways = map->sidewalks;

    for (Pedestrian& p : pedestrians) {
        if (!p.active) continue;
        // A pedestrian on a missing node or walkway has nowhere to walk.
        if (!node_ok(p.from) || !node_ok(p.to) || p.walkway < 0 ||
            static_cast<std::size_t>(p.walkway) >= walkways.size()) {
            p.active = false;
            continue;
        }
        const MapSidewalk& walk = walkways[static_cast<std::size_t>(p.walkway)];
        const glm::vec3 a = node_pos(p.from);
        const glm::vec3 b = node_pos(p.to);
        const float len = std::max(0.01f, level_distance(a, b));
        const glm::vec3 d((b.x - a.x) / len, 0.0f, (b.z - a.z) / len);

        // Standing at the kerb while the light for this direction is against it.
        float target = kWalkSpeed;
        const float rest = len - p.along;
        for (std::size_t j = 0; j < map->lights.size(); ++j) {
            const MapLight& light = map->lights[j];
            if (light.on != p.to || light.toward != p.from) continue;
            const LightState& s = light_states[j];
            if (!s.red && !s.yellow) continue;
            if (rest > light.dist - kKerbBefore && rest < light.dist + kKerbAfter) target = 0.0f;
        }
        // Waiting on a crossing for a car in the way.
        if (walk.crossing) {
            const glm::vec3 ahead = a + d * (p.along + kLookAhead);
            for (const Car& c : cars) {
                if (!c.active) continue;
                const glm::vec3 q = c.body->position();
                if (glm::length(glm::vec3(q.x, 0.0f, q.z) - ahead) < kCarClearance) target = 0.0f;
            }
        }

        p.speed = move_towards(p.speed, target, kSpeedChange * fdt);
        p.along += fdt * p.speed;
        if (p.speed > 0.05f) p.phase += fdt * p.speed * kStrideRate;
        p.dir = d;
        p.pos = a + d * p.along + kKeepRight * right_of(d);

        const float gap = level_distance(at, p.pos);
        if (k > kHitKmh) {
            if (gap < kHitRadius && total > p.last_hit + kHitHold) {
                p.last_hit = total;
                rules.event(Rules::Event::HitPedestrian, total);
            }
            if (walk.crossing && k > kWarnKmh && gap < 0.5f * walk.len + k / 3.6f + 2.0f &&
                total > last_pedestrian_warning + kWarningHold) {
                last_pedestrian_warning = total;
                rules.push(kYieldToPedestrian, total);
                ++warning_count;
                if (warning_count % kWarningsPerCount == 0) ++pedestrian_warnings;
            }
        }

        if (p.along >= len) {
            // On to a walkway that goes on from here, or back along this one.
            std::vector<std::int32_t> next;
            for (std::size_t w = 0; w < walkways.size(); ++w) {
                if (static_cast<std::int32_t>(w) == p.walkway) continue;
                const MapSidewalk& o = walkways[w];
                if (o.a != p.to && o.b != p.to) continue;
                if (!node_ok(o.a == p.to ? o.b : o.a)) continue;  // leads to a missing node
                next.push_back(static_cast<std::int32_t>(w));
            }
            if (next.empty()) {
                std::swap(p.from, p.to);
            } else {
                const int pick = uniform_int(rng, 0, static_cast<std::int32_t>(next.size()) - 1);
                const std::int32_t w = next[static_cast<std::size_t>(pick)];
                const MapSidewalk& o = walkways[static_cast<std::size_t>(w)];
                p.from = p.to;
                p.walkway = w;
                p.to = o.a == p.from ? o.b : o.a;
            }
            p.along = 0.0f;
        }

        if (gap > kReplaceDistance) place_pedestrian(p);
    }
}

std::int32_t Sim::pedestrian_violation(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= pedestrians.size() || map->lights.empty()) return -1;
    const Pedestrian& p = pedestrians[static_cast<std::size_t>(i)];
    if (!p.active || !node_ok(p.from) || !node_ok(p.to)) return -1;
    const float rest = level_distance(node_pos(p.from), node_pos(p.to)) - p.along;
    for (std::size_t j = 0; j < map->lights.size(); ++j) {
        const MapLight& light = map->lights[j];
        if (light.on != p.to || light.toward != p.from) continue;
        const LightState& s = light_states[j];
        if ((s.red || s.yellow) && rest <= light.dist - kKerbBefore) return static_cast<std::int32_t>(j);
    }
    return -1;
}

}  // namespace kvr
