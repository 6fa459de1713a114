// The computer traffic: putting cars on links of the road graph, measuring
// their progress, finding the car ahead, routing, the computer driver
// (lane, speed, lights, following, yielding, overtaking parked cars, turn
// signals) and the spawner that keeps traffic around the player.
#include "sim/traffic.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "sim/kinds.h"
#include "sim/random.h"

namespace kvr {

namespace {

constexpr float kStopLine = 8.3f;      // stop line, units before the node
constexpr float kAimAhead = 6.0f;      // the driver aims this far ahead along its lane
constexpr float kOvertakeGap = 18.0f;  // a parked car closer than this is overtaken
constexpr float kBesideLane = 1.8f;    // a parked car this far beside the lane is not in the way
constexpr double kYieldPatience = 4.0; // a waiting car goes regardless after this long
constexpr int kRouteLength = 3;

}  // namespace

void Sim::activate(Car& c) {
    c.active = true;
    c.body->set_enabled(true);
    c.parked = false;
    c.bus_stopping = false;
    c.signal_left = false;
    c.signal_right = false;
    c.will_run_red = false;
    c.roof_lamp = false;
    c.violation = 0;
    c.priority = 0;
    c.yield_since = -1.0;
    if (c.kind == kAmbulanceKind) {
        c.roof_lamp = true;
        c.priority = kAmbulancePriority;
    } else if (c.kind == kPoliceKind) {
        c.roof_lamp = true;
        c.priority = kPolicePriority;
    }
}

void Sim::deactivate(Car& c) {
    c.active = false;
    c.roof_lamp = false;
    c.bus_stopping = false;
    c.parked = false;
    c.violation = 0;
    c.body->place(glm::vec3(20.0f * static_cast<float>(c.kind), -500.0f, -3000.0f), glm::vec3(0.0f, 0.0f, 1.0f));
    c.body->set_enabled(false);
}

void Sim::place(Car& c, int from, int to, float dist, float speed) {
    if (!node_ok(from) || !node_ok(to)) return;
    const int road = map->road_between(from, to);
    const glm::vec3 a = node_pos(from);
    const glm::vec3 d = level_dir(a, node_pos(to));
    const float lane = road >= 0 ? 0.25f * map->roads[static_cast<std::size_t>(road)].width : 1.5f;
    c.body->place(a + d * dist + right_of(d) * lane + glm::vec3(0.0f, kBodyLift, 0.0f), d);
    c.road = road;
    c.from = from;
    c.to = to;
    c.route.clear();
    c.target_kmh = speed;
    c.command_kmh = 0.0f;
    c.lane = lane;
}

float Sim::remaining(const Car& car) const {
    if (car.to < 0 || !car.body || !node_ok(car.from) || !node_ok(car.to)) return 0.0f;
    const glm::vec3 a = node_pos(car.from);
    const glm::vec3 b = node_pos(car.to);
    const float len = level_distance(a, b);
    if (len < 0.001f) return 0.0f;
    const glm::vec3 p = car.body->position();
    const float along = ((b.x - a.x) * (p.x - a.x) + (b.z - a.z) * (p.z - a.z)) / len;
    return std::max(0.0f, len - along);
}

std::int32_t Sim::slot_of(int node, int neighbour) const { return roads().slot_of(node, neighbour); }

std::int32_t Sim::turn_of(int from, int to, int next) const { return roads().turn(from, to, next); }

std::int32_t Sim::car_ahead(const Car& car, float* gap) const { return find_car_ahead(car, false, gap); }

std::int32_t Sim::driver_car_ahead(const Car& car, float* gap) const { return find_car_ahead(car, true, gap); }

std::int32_t Sim::find_car_ahead(const Car& car, bool driver, float* gap) const {
    const float r = remaining(car);
    float best = 1e9f;
    int result = -1;
    const float len = node_ok(car.from) && node_ok(car.to) ? level_distance(node_pos(car.from), node_pos(car.to)) : 0.0f;
    // A computer driver also judges a parked car from the lane it keeps when
    // not passing (a quarter of the road's width): a car pulled out to pass
    // a parked car would otherwise lose sight of it, swing back into its
    // lane, see it again and pull out again, with a horn blast every time.
    const bool own_lane = driver && car.road >= 0 && static_cast<std::size_t>(car.road) < map->roads.size();
    const float lane = own_lane ? 0.25f * map->roads[static_cast<std::size_t>(car.road)].width : car.lane;
    const auto beside = [&](float other) {
        return std::abs(other - car.lane) > kBesideLane && std::abs(other - lane) > kBesideLane;
    };
    for (int i = 0; i < kSlots; ++i) {
        const Car& o = cars[i];
        if (&o == &car || !o.active || o.road != car.road) continue;
        float left = 0.0f;  // o's distance to the car's node `to`
        if (o.to == car.to) {
            if (o.parked && beside(o.lane)) continue;
            left = remaining(o);
        } else if (driver && o.parked && o.to == car.from && o.from == car.to) {
            // Parked at the far kerb of the other direction's link, it faces
            // the car in the car's own lane.
            if (beside(-o.lane)) continue;
            left = std::max(0.0f, len - remaining(o));
        } else {
            continue;
        }
        const float g = r - left - o.body->params.length;
        if (g > -1.0f && g < best) {
            best = g;
            result = i;
        }
    }
    if (gap) *gap = best;
    return result;
}

void Sim::advance_link(Car& c) {
    if (c.route.empty()) return;
    c.from = c.to;
    c.to = c.route.front();
    c.route.erase(c.route.begin());
    c.road = map->road_between(c.from, c.to);
}

void Sim::choose_route(Car& c) {
    std::vector<std::int32_t> candidates;
    while (c.route.size() < kRouteLength) {
        const std::size_t n = c.route.size();
        const int b = n == 0 ? c.to : c.route[n - 1];
        const int a = n == 0 ? c.from : n == 1 ? c.to : c.route[n - 2];
        candidates.clear();
        for (const MapRoad& road : map->roads) {
            if (!RoadGraph::drivable_from(road, b)) continue;
            const int other = RoadGraph::other_end(road, b);
            if (other >= 0 && other != a && other != b) candidates.push_back(other);
        }
        if (candidates.empty()) {
            // A dead end: back the way the car came, when that is a node at all.
            if (!node_ok(a)) return;
            candidates.push_back(a);
        }
        const int pick = uniform_int(rng, 0, static_cast<std::int32_t>(candidates.size()) - 1);
        c.route.push_back(candidates[static_cast<std::size_t>(pick)]);
    }
}

void Sim::ai_control(Car& c, double dt) {
    OdeCar& body = *c.body;
    if (c.parked) {
        body.set_kmh(0.0f);
        c.command_kmh = 0.0f;
        c.brake_lamp = false;
        return;
    }

    choose_route(c);
    if (remaining(c) < 1.0f || turned_onto_next_link(c)) advance_link(c);
    if (c.road < 0 || c.to < 0 || !node_ok(c.from) || !node_ok(c.to)) return;

    const float lane = 0.25f * map->roads[static_cast<std::size_t>(c.road)].width;
    const float k = body.kmh();
    c.desired_kmh = c.target_kmh;
    const float r = remaining(c);
    const float fdt = static_cast<float>(dt);

    // Lateral target: towards the centre line before a left turn, towards
    // the kerb before a right turn, from 20 units before the node.
    const int rel = c.route.empty() ? -1 : turn_of(c.from, c.to, c.route.front());
    float d = lane;
    if (!c.route.empty() && map->index != kHighwayMap) {
        const float t = std::clamp(r, 10.0f, 21.0f);
        const float base = t < 20.0f ? (20.0f - t) / 27.0f : 0.0f;
        if (rel == kLeftTurn)
            d = lane - 2.0f * base;
        else if (rel == kRightTurn)
            d = lane + base;
    }
    const float half_width = 0.5f * body.params.width;
    if (d < half_width) d = 2.0f * d - half_width;

    if (c.kind == kSchoolBusKind) school_bus(c, dt);
    if (c.bus_stopping) d = 2.2f;

    float gap = 1e9f;
    const int ahead = driver_car_ahead(c, &gap);
    const bool overtaking = ahead >= 0 && cars[ahead].parked && gap < kOvertakeGap && r > 4.0f && map->index != kHighwayMap;
    if (overtaking) {
        if (!c.signal_left) {
            ++horns;
            c.signal_left = true;
        }
        d = -lane;
    } else if (!c.bus_stopping) {
        c.signal_left = false;
    }

    c.lane = move_towards(c.lane, d, (c.bus_stopping ? 1.0f : 2.0f) * fdt);

    if (!map->lights.empty() && !c.roof_lamp && r > kStopLine) {
        for (std::size_t i = 0; i < map->lights.size(); ++i) {
            const MapLight& light = map->lights[i];
            if (light.on != c.to || light.toward != c.from) continue;
            const LightState& s = light_states[i];
            if (!s.red && !s.yellow) continue;
            if (c.will_run_red) {
                if (r < kStopLine + 1.0f) {
                    c.violation = static_cast<std::int32_t>(Rules::Violator::RanRedLight);
                    c.will_run_red = false;
                }
            } else if (r < k + kStopLine + 1.0f) {
                float limit = r >= kStopLine + 1.0f ? r - kStopLine : 0.0f;
                c.desired_kmh = std::min(c.desired_kmh, limit);
                if (c.desired_kmh < 0.01f) c.desired_kmh = 0.0f;
            }
        }
    }

    if (!overtaking && ahead >= 0) {
        if (cars[ahead].bus_stopping && gap < 25.0f)
            c.desired_kmh = std::min(c.desired_kmh, std::max(0.0f, gap - 4.0f));
        else if (gap < 8.0f)
            c.desired_kmh = std::min(c.desired_kmh, std::max(0.0f, 0.5f * k - (8.0f - gap) * 4.0f));
    }

    if (c.bus_stopping) {
        if (r >= 8.0f && c.lane >= 2.0f)
            c.desired_kmh = 0.0f;
        else
            c.desired_kmh = std::min(c.desired_kmh, 15.0f);
    }

    int who = 0;
    if (right_of_way(c, &who)) {
        c.yield_since = -1.0;
    } else {
        if (c.yield_since < 0.0) c.yield_since = total;
        if (total - c.yield_since < kYieldPatience) c.desired_kmh = std::min(c.desired_kmh, std::max(0.0f, r - 4.0f));
    }

    // Aim 6 units ahead of the car's projection on its link, following the
    // next link once within 6 units of the node.
    const glm::vec3 to_pos = node_pos(c.to);
    glm::vec3 aim;
    if (r > kAimAhead || c.route.empty()) {
        const glm::vec3 d_in = level_dir(node_pos(c.from), to_pos);
        aim = to_pos - d_in * std::max(r - kAimAhead, 0.0f) + right_of(d_in) * c.lane;
    } else {
        const glm::vec3 d_out = level_dir(to_pos, node_pos(c.route.front()));
        aim = to_pos + d_out * (kAimAhead - r) + right_of(d_out) * c.lane;
    }
    const glm::vec3 p = body.position();
    const glm::vec3 want = glm::normalize(glm::vec3(aim.x - p.x + 0.0001f, 0.0f, aim.z - p.z));
    const glm::vec3 fw = body.forward();
    const glm::vec3 f = glm::normalize(glm::vec3(fw.x, 0.0f, fw.z));
    body.steer_target =
        std::clamp(1.5f * std::atan2(want.z * f.x - want.x * f.z, glm::dot(want, f)), -1.0f, 1.0f);

    if (c.desired_kmh > 5.0f && !overtaking)
        c.desired_kmh = std::min(c.desired_kmh,
                                 std::max(10.0f, c.desired_kmh - std::abs(body.steer_target) * (c.desired_kmh - 1.5f)));

    const float rate = k <= c.desired_kmh ? 25.0f * fdt : (map->index == kHighwayMap ? 100.0f : 50.0f) * fdt;
    c.command_kmh = move_towards(c.command_kmh, c.desired_kmh, rate);
    body.set_kmh(c.command_kmh);
    body.driving = true;

    c.brake_lamp = k < 2.0f || (k - c.desired_kmh) / k > 0.0025f;

    if (!overtaking && !c.bus_stopping && !c.route.empty()) {
        c.signal_left = r < 30.0f && rel == kLeftTurn;
        c.signal_right = r < 30.0f && rel == kRightTurn;
    }
}

bool Sim::turned_onto_next_link(const Car& c) const {
    // A car keeping to its lane through a turn never comes within a unit of
    // the node itself (on a right turn its lane crosses the next link `lane`
    // units before the node), so it also moves on once it is clearly
    // driving along the next link. Where the next link runs back past the
    // car (a U-turn at a dead end, a turn sharper than a right angle) that
    // holds as soon as it is within 6 of the node, and the car turns round
    // there: held to its link until within a unit of the node, it would
    // circle round the node, at a dead end for good.
    if (c.route.empty() || !node_ok(c.from) || !node_ok(c.to) || !node_ok(c.route.front())) return false;
    if (remaining(c) >= kAimAhead) return false;
    const glm::vec3 to_pos = node_pos(c.to);
    const glm::vec3 d_out = level_dir(to_pos, node_pos(c.route.front()));
    const glm::vec3 p = c.body->position();
    const float along_next = (p.x - to_pos.x) * d_out.x + (p.z - to_pos.z) * d_out.z;
    return along_next > std::abs(c.lane) + 1.0f;
}

void Sim::spawner() {
    const Car& me = cars[player];
    const glm::vec3 p = me.body->position();
    const glm::vec3 fw = me.body->forward();
    const glm::vec3 f = glm::normalize(glm::vec3(fw.x, 0.0f, fw.z + 0.0001f));

    std::vector<int> candidates;
    int n = 0;
    for (int i = 0; i < kSlots; ++i) {
        const Car& c = cars[i];
        if (i == player || c.kind == kPlayerCarKind) continue;
        if (c.active)
            ++n;
        else
            candidates.push_back(i);
    }

    for (int i = 0; i < kSlots; ++i) {
        Car& c = cars[i];
        if (!c.active || i == player || c.kind == kPlayerCarKind) continue;
        const glm::vec3 q = c.body->position();
        const float t = level_distance(q, p);
        bool far = false;
        if (map->index == kHighwayMap)
            far = t > 300.0f && glm::dot(q - p, f) < 0.0f;
        else if (map->index != kFreeForAllMap)
            far = t > 220.0f;
        if (!far) continue;
        deactivate(c);
        --n;
        candidates.push_back(i);
    }

    if (map->index == kFreeForAllMap || candidates.empty() || n >= config.max_ai_cars) return;
    Car& c = cars[static_cast<std::size_t>(
        candidates[static_cast<std::size_t>(uniform_int(rng, 0, static_cast<std::int32_t>(candidates.size()) - 1))])];

    if (map->index == kHighwayMap) {
        // Oncoming traffic on a road of numbered nodes.
        const bool down = me.to < me.from;
        const int a = down ? me.to - 6 : me.to + 6;
        const int b = down ? me.to - 5 : me.to + 5;
        if (!node_ok(a) || !node_ok(b)) return;
        const int road = map->road_between(a, b);
        if (road < 0) return;
        for (const Car& o : cars)
            if (o.active && o.road == road) return;
        activate(c);
        place(c, a, b, 0.0f, static_cast<float>(uniform_int(rng, 90, 99)));
        return;
    }

    if (total < last_spawn + 0.3) return;
    last_spawn = total;
    if (map->roads.empty()) return;
    const MapRoad& road =
        map->roads[static_cast<std::size_t>(uniform_int(rng, 0, static_cast<std::int32_t>(map->roads.size()) - 1))];
    int from = -1;
    int to = -1;
    if (road.a_to_b && road.b_to_a) {
        const bool a_to_b = uniform_int(rng, 0, 1) == 1;
        from = a_to_b ? road.a : road.b;
        to = a_to_b ? road.b : road.a;
    } else if (road.a_to_b) {
        from = road.a;
        to = road.b;
    } else if (road.b_to_a) {
        from = road.b;
        to = road.a;
    } else {
        return;
    }
    if (!node_ok(from) || !node_ok(to)) return;
    const int lots = uniform_int(rng, 2, 4);
    const float v = std::min(road.len - 10.0f, (static_cast<float>(lots) - 0.5f) * (c.body->params.length + 2.0f));
    if (v < 2.0f) return;
    const glm::vec3 a = node_pos(from);
    const glm::vec3 spot = a + level_dir(a, node_pos(to)) * v;
    const float t = level_distance(spot, p);
    if (t < 60.0f || t > 170.0f) return;
    for (const Car& o : cars) {
        if (!o.active) continue;
        const glm::vec3 q = o.body->position();
        if (glm::length(glm::vec3(q.x, 0.0f, q.z) - spot) < 10.0f) return;
    }
    activate(c);
    place(c, from, to, v, static_cast<float>(uniform_int(rng, 25, 89)));
    if (parking_request && !special_vehicle(c.kind)) park(c);
}

}  // namespace kvr
