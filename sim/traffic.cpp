// The simulation's construction, its update cycle, the traffic lights, the
// pause and the player's controls (signals, horn, taking over another car).
#include "sim/traffic.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "gamedata/log.h"
#include "sim/kinds.h"
#include "sim/random.h"

namespace kvr {

namespace {

constexpr double kNeedlessHornHold = 5.0;  // seconds between horn presses before one is needless
constexpr float kCarHitSpeed = 0.5f;       // relative speed below which a touch is no crash
constexpr int kPedestrians = 10;

}  // namespace

// The order of the steps fixes the order of the random draws: the cars' speeds come before the
// pedestrians' draws, so moving a step changes what a given seed produces.
Sim::Sim(const MapData& map_in, const std::vector<CarParams>& params, const std::vector<glm::vec3>& colors,
         Config config_in)
    : map(&map_in), config(std::move(config_in)), physics(std::make_unique<Physics>()), rng(config.seed) {
    // The physics solver shuffles its constraints with the library's own
    // process-wide generator; restarting it makes a run reproducible from
    // the seed and the inputs, whatever ran before in the process.
    dRandSetSeed(0);
    for (const auto& box : map->static_boxes) physics->add_static_box(box.center, box.size, box.facing);

    cars.resize(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        Car& c = cars[i];
        c.kind = kind_of_slot(i);
        c.color = static_cast<std::size_t>(i) < colors.size() ? colors[i] : glm::vec3(0.7f);
        c.player = i == player;
    }
    for (int i = 0; i < kSlots; ++i) {
        // Bodies are built 20 units apart, far below the map, and stay disabled until their car is
        // activated. params.at throws when there are fewer than kSlots entries.
        cars[i].body = std::make_unique<OdeCar>(*physics, params.at(i), glm::vec3(20.0f * static_cast<float>(i), -500.0f, -3000.0f),
                                                glm::vec3(0.0f, 0.0f, 1.0f));
        cars[i].body->set_enabled(false);
    }

    int placed_ai = 0;
    for (const auto& pl : map->car_placement) {
        if (pl.car < 0 || pl.car >= kSlots) continue;
        // A placement on a link that is not in the map cannot be driven: it
        // is left out (before any draw, so valid maps keep their draw order).
        if (!node_ok(pl.a) || !node_ok(pl.b)) {
            log_warn("map {}: car placement {} -> {} names a missing node; car {} left out", map->index, pl.a, pl.b,
                     pl.car);
            continue;
        }
        float speed = 0.0f;
        const bool ai = pl.car != player;
        if (!ai) {
            speed = pl.start_kmh;
        } else {
            // The limit is tested before the draw, so cars beyond it use up no random number. The
            // player's car is exempt and takes its speed from the map.
            if (placed_ai >= config.max_ai_cars) continue;
            speed = static_cast<float>(uniform_int(rng, 25, 74));
        }
        Car& c = cars[pl.car];
        activate(c);
        place(c, pl.a, pl.b, pl.dist_from_a, speed);
        if (ai) ++placed_ai;
    }

    for (const auto& sign : map->signs) {
        if (sign.kind != "TLHastahane") continue;
        int road = -1;
        // With via_connection set, `on` indexes the connection tables and only a kConnRoad entry
        // leads to a road; otherwise `on` and `toward` are the two nodes the road joins.
        if (sign.via_connection) {
            if (sign.on >= 0 && static_cast<std::size_t>(sign.on) < map->conn_kind.size() &&
                static_cast<std::size_t>(sign.on) < map->conn_index.size() && map->conn_kind[sign.on] == kConnRoad)
                road = map->conn_index[sign.on];
        } else {
            road = map->road_between(sign.on, sign.toward);
        }
        if (road >= 0 && static_cast<std::size_t>(road) < map->roads.size()) hospital_roads.push_back(road);
    }

    if (map->index == kLevelCrossingMap) build_crossing();

    physics->on_collision = [this](dBodyID b1, dBodyID b2, float speed) { on_collision(b1, b2, speed); };

    if (!map->sidewalks.empty()) {
        pedestrians.resize(kPedestrians);
        for (int i = 0; i < kPedestrians; ++i) {
            Pedestrian& p = pedestrians[i];
            // Pedestrians 0 to 4 get the kinds 0, 3, 6, 9 and 12, and 5 to 9 get the same five
            // again.
            p.kind = (3 * i) % 15;
            const auto group = static_cast<std::size_t>(p.kind / 5);
            if (group < config.pedestrian_colors.size() && !config.pedestrian_colors[group].empty()) {
                const auto& shades = config.pedestrian_colors[group];
                auto c = static_cast<std::size_t>(p.kind % 5);
                // Kind 9 belongs to group 1 and wants shade 4; if that group has only three
                // shades, one of 0 to 2 is drawn instead.
                if (c >= shades.size())
                    c = static_cast<std::size_t>(uniform_int(rng, 0, static_cast<std::int32_t>(shades.size()) - 1));
                p.color = shades[c];
            }
            place_pedestrian(p);
            p.phase = uniform_float(rng, 0.0f, 2.0f);
        }
    }

    light_states.assign(map->lights.size(), LightState{});
    group_phase.assign(map->light_groups.size(), 0);
    // A negative start marks a group that has not begun, so the call below shows its phase 0
    // instead of advancing.
    group_since.assign(map->light_groups.size(), -1.0);
    update_lights();
}

Sim::~Sim() {
    // The cars' bodies live in the physics world: they go first.
    cars.clear();
    physics.reset();
}

RoadGraph Sim::roads() const { return RoadGraph(*map); }

bool Sim::node_ok(int node) const { return roads().has_node(node); }

glm::vec3 Sim::node_pos(int node) const { return roads().position(node); }

void Sim::update(double dt, const DriveInput& input) {
    // The clock runs on in a pause while the lights stand still, so a phase that runs out
    // meanwhile changes on the first update afterwards, and by one phase only.
    total += dt;
    if (!paused) update_lights();

    for (int i = 0; i < kSlots; ++i) {
        Car& c = cars[i];
        if (!c.active) continue;
        if (i == player) {
            apply_player_input(*c.body, input, dt, paused);
            const float w = c.body->wheel_speed;
            // The lamps read a positive wheel speed as rolling backwards. Pressing a direction
            // against the motion lights the brake lamp, and pressing back from a standstill lights
            // the reverse lamp at once.
            c.brake_lamp = input.stop || input.brake || (input.forward && w > 0.0f) || (input.back && w < 0.0f);
            c.reverse_lamp = (input.back && w >= 0.0f) || (input.forward && w > 0.0f);
        } else if (!paused) {
            ai_control(c, dt);
        }
    }

    physics->advance(dt, [this] {
        for (auto& c : cars)
            if (c.active) c.body->update_joints();
    });
    if (paused) {
        // The clock runs on in a pause, and so does a notice's lifetime.
        rules.expire(total);
        return;
    }

    driving_time += dt;
    Car& me = cars[player];
    // Must come before the hospital test, which compares the road settled here with the one from
    // the previous update.
    update_player_road(me);

    const int r = me.road;
    // Entering a hospital road arms the zone and leaving such roads clears it. After the horn has
    // cleared it, r equals last_road and it stays off, so each entry costs one hospital penalty at
    // most.
    if (std::find(hospital_roads.begin(), hospital_roads.end(), r) != hospital_roads.end())
        me.hospital_zone = me.hospital_zone || r != me.last_road;
    else
        me.hospital_zone = false;
    me.last_road = r;

    player_rules(me);
    bus_rules(me);
    violation_generator();
    spawner();
    if (has_crossing) update_train(dt);
    update_pedestrians(dt);
    rules.expire(total);
}

void Sim::update_lights() {
    for (std::size_t g = 0; g < map->light_groups.size(); ++g) {
        const auto& phases = map->light_groups[g];
        // A group without phases has nothing to index and would make the modulo below divide by
        // zero.
        if (phases.empty()) continue;
        bool advanced = false;
        if (group_since[g] >= 0.0) {
            const MapLightPhase& p = phases[static_cast<std::size_t>(group_phase[g])];
            const long long elapsed_ms = std::llround(1000.0 * (total - group_since[g]));
            // The comparison is strict and in whole milliseconds: a 5000 ms phase still holds
            // after 5.0004 s and changes after 5.001 s.
            if (static_cast<long long>(p.duration) < elapsed_ms) {
                group_phase[g] = (group_phase[g] + 1) % static_cast<std::int32_t>(phases.size());
                advanced = true;
            }
        }
        if (!advanced && group_since[g] >= 0.0) continue;

        // The new phase counts from now, not from the planned end of the old one, so the overrun
        // of a late update is not made up.
        group_since[g] = total;
        const MapLightPhase& now = phases[static_cast<std::size_t>(group_phase[g])];
        for (std::size_t j = 0; j < map->lights.size(); ++j) {
            if (map->lights[j].group != static_cast<std::int32_t>(g)) continue;
            LightState& s = light_states[j];
            // Each time is set only when its lamp goes from off to on, so this must precede the
            // assignments below. A red lamp that stays lit into the next phase keeps its
            // red_since.
            if (now.red && !s.red) s.red_since = total;
            if (now.yellow && !s.yellow) s.yellow_since = total;
            if (now.green && !s.green) s.green_since = total;
            s.red = now.red;
            s.yellow = now.yellow;
            s.green = now.green;
        }
    }
}

void Sim::on_collision(dBodyID b1, dBodyID b2, float speed) {
    const Car& me = cars[player];
    if (!me.body) return;
    const bool mine1 = me.body->owns(b1);
    const bool mine2 = me.body->owns(b2);
    // Equal flags mean that both bodies or neither belong to the player's car, so it touched
    // nothing else.
    if (mine1 == mine2) return;
    const dBodyID other = mine1 ? b2 : b1;
    const bool is_car = std::any_of(cars.begin(), cars.end(), [&](const Car& c) {
        return &c != &me && c.body && c.body->owns(other);
    });
    if (!is_car || speed < kCarHitSpeed) return;
    // Touches at 10.0, 10.5 and 11.2 count as three collisions but score twice: last_car_hit moves
    // only on a scored hit, so lasting contact scores again after a second.
    ++collisions;
    if (total > last_car_hit + 1.0) {
        last_car_hit = total;
        rules.event(Rules::Event::HitCar, total);
    }
}

void Sim::set_paused(bool p) {
    // Only leaving a pause draws new cruising speeds, one for each active computer car; setting
    // the same state again leaves the random sequence untouched.
    if (paused && !p) {
        for (int i = 0; i < kSlots; ++i)
            if (cars[i].active && i != player) cars[i].target_kmh = static_cast<float>(uniform_int(rng, 25, 89));
    }
    paused = p;
    physics->paused = p;
}

void Sim::toggle_signal(bool left) {
    Car& c = cars[player];
    bool& on = left ? c.signal_left : c.signal_right;
    bool& early = left ? c.signal_left_early : c.signal_right_early;
    std::int32_t& road = left ? c.signal_left_road : c.signal_right_road;
    on = !on;
    if (on) {
        // Judged once, at switching on: with 3 or more units left the signal counts as early, and
        // coming closer afterwards does not change that here.
        early = remaining(c) >= 3.0f;
        road = c.road;
    } else {
        early = false;
        road = -1;
    }
}

void Sim::horn() {
    ++horns;
    Car& c = cars[player];
    // A needless press also restarts the wait: after presses at 10 and 14, one at 18 is needless
    // too. The initial last_horn of -10 keeps a press at time 0 free of this penalty.
    if (total < c.last_horn + kNeedlessHornHold) rules.event(Rules::Event::NeedlessHorn, total);
    c.last_horn = total;
    // Independent of the test above, so a single press can cost both 3 and 5 points.
    if (c.hospital_zone) {
        c.hospital_zone = false;
        rules.event(Rules::Event::HospitalHorn, total);
    }
}

void Sim::take_over(int slot) {
    if (slot < 0 || slot >= kSlots || slot == player || !cars[slot].active) return;
    Car& old = cars[player];
    old.player = false;
    old.route.clear();
    old.target_kmh = static_cast<float>(uniform_int(rng, 25, 89));
    // Starts the computer driver's ramp at the car's present speed instead of an older command.
    old.command_kmh = old.body->kmh();

    Car& now = cars[slot];
    now.player = true;
    // Drops what the computer driver left behind, so a stopping bus, a parked car or a violator
    // does not bring that state to the player.
    now.bus_stopping = false;
    now.parked = false;
    now.violation = 0;
    now.route.clear();
    now.signal_left = false;
    now.signal_right = false;
    now.body->set_kmh(now.body->kmh());
    player = slot;
}

void Sim::take_over_ahead() {
    const int a = car_ahead(cars[player], nullptr);
    // Emergency vehicles are refused only here; take_over itself accepts any active slot other
    // than the player's.
    if (a >= 0 && !emergency_vehicle(cars[a].kind)) take_over(a);
}

}  // namespace kvr
