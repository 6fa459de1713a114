// Following the player's car along the road graph and judging its driving:
// signals at junctions, wrong way, lights, speed, distance, right of way and
// the school bus.
#include "sim/traffic.h"

#include <cmath>

#include <glm/geometric.hpp>

#include "sim/kinds.h"

namespace kvr {

namespace {

constexpr float kPastNode = 5.0f;          // the link changes only this far from the node
constexpr float kOnLine = 0.01f;           // `remaining` at which the node's line counts as passed
constexpr float kTurnedAway = 0.7f;        // heading . link direction below this: the car has turned
constexpr float kChosenRoad = 0.3f;        // a road must lie within about 73 degrees of the heading
constexpr float kStraightOnDot = 0.7f;     // u . v above this is no turn
constexpr float kSignalKmh = 5.0f;         // slower than this a junction is not judged for signals
constexpr float kStopWindowNear = 7.3f;    // the stop-line window before a light, in units
constexpr float kStopWindowFar = 8.3f;
constexpr double kRedHold = 2.0;
constexpr double kYellowGrace = 1.0;       // a yellow lamp lit this long or less is not punished
constexpr float kSpeedingFactor = 1.1f;
constexpr double kSpeedingHold = 3.0;
constexpr float kJunctionMargin = 30.0f;   // FastIntoJunction when k - this > r
constexpr float kJunctionMinRemaining = 0.5f;
constexpr double kJunctionHold = 4.0;
constexpr float kYieldReach = 3.0f;        // right of way is judged within this of the node
constexpr float kYieldKmh = 3.0f;
constexpr double kYieldHold = 2.0;
constexpr float kCloseGap = 6.0f;
constexpr float kCloseKmh = 10.0f;
constexpr double kCloseHold = 3.0;
constexpr float kBusWarnReach = 25.0f;     // plus the bus's length
constexpr float kBusPassed = 1.0f;
constexpr double kBusNoticeHold = 3.0;

glm::vec3 level_forward(const OdeCar& body) {
    const glm::vec3 f = body.forward();
    return level_dir(glm::vec3(0.0f), glm::vec3(f.x, 0.0f, f.z));
}

}  // namespace

bool Sim::correct_player_road(Car& car) {
    if (!node_ok(car.from) || !node_ok(car.to) || car.road < 0 ||
        static_cast<std::size_t>(car.road) >= map->roads.size())
        return false;
    // Only a car driving forwards has taken another road: one backing past
    // the start of its link keeps it.
    const glm::vec3 v = car.body->velocity();
    if (!(glm::dot(glm::vec3(v.x, 0.0f, v.z), level_forward(*car.body)) > 0.0f)) return false;
    const glm::vec3 p = car.body->position();
    const glm::vec3 a = node_pos(car.from);
    const glm::vec3 link = level_dir(a, node_pos(car.to));
    const glm::vec3 q(p.x - a.x, 0.0f, p.z - a.z);
    const bool beside = std::abs(glm::dot(q, right_of(link))) > map->roads[static_cast<std::size_t>(car.road)].width;
    const bool behind = glm::dot(q, link) < -kPastNode;
    if (!beside && !behind) return false;
    for (std::size_t i = 0; i < map->roads.size(); ++i) {
        const MapRoad& road = map->roads[i];
        const int other = RoadGraph::other_end(road, car.from);
        if (!node_ok(other) || other == car.to) continue;
        const glm::vec3 d = level_dir(a, node_pos(other));
        const float along = glm::dot(q, d);
        if (along > 0.0f && along < level_distance(a, node_pos(other)) && std::abs(glm::dot(q, right_of(d))) <= road.width) {
            car.to = other;
            car.road = static_cast<int>(i);
            return true;
        }
    }
    return false;
}

void Sim::update_player_road(Car& car) {
    if (!node_ok(car.to) || !car.body) return;
    if (correct_player_road(car)) {
        check_wrong_way(car);
        return;
    }
    const glm::vec3 p = car.body->position();
    const glm::vec3 to_pos = node_pos(car.to);
    if (level_distance(p, to_pos) < kPastNode) return;

    const glm::vec3 f = level_forward(*car.body);
    const float r = remaining(car);
    if (r > kOnLine) {
        // A car keeping to its lane through a right turn crosses the new
        // road's line about a lane's width before the node's line, so its
        // `remaining` on the old link stays at that width for good. Once it
        // has turned away from the link within half the road's width of the
        // line, it has left the link as surely as a car driving straight on.
        if (!node_ok(car.from) || car.road < 0 || static_cast<std::size_t>(car.road) >= map->roads.size()) return;
        const glm::vec3 d = level_dir(node_pos(car.from), to_pos);
        const float half_width = 0.5f * map->roads[static_cast<std::size_t>(car.road)].width;
        if (!(glm::dot(f, d) < kTurnedAway && r <= half_width)) return;
    }

    int chosen = -1;
    int chosen_end = -1;
    int ends = 0;  // roads of either direction ending at the node
    float best = kChosenRoad;
    for (std::size_t i = 0; i < map->roads.size(); ++i) {
        const MapRoad& road = map->roads[i];
        if (road.a == car.to || road.b == car.to) ++ends;
        const int other = RoadGraph::other_end(road, car.to);
        if (!node_ok(other)) continue;
        const float dot = glm::dot(level_dir(to_pos, node_pos(other)), f);
        if (dot > best) {
            best = dot;
            chosen = static_cast<int>(i);
            chosen_end = other;
        }
    }
    if (chosen < 0) return;

    if (ends > 2 && car.body->kmh() > kSignalKmh && node_ok(car.from)) {
        const glm::vec3 u = level_dir(to_pos, node_pos(chosen_end));
        const glm::vec3 v = level_dir(node_pos(car.from), to_pos);
        if (glm::dot(u, v) > kStraightOnDot) {
            // A signal set on an earlier road and never cancelled.
            if ((car.signal_left && car.road != car.signal_left_road) ||
                (car.signal_right && car.road != car.signal_right_road))
                rules.event(Rules::Event::SignalError, total);
        } else {
            const bool left = u.x * v.z - u.z * v.x > 0.0f;
            const bool ok = left ? car.signal_left && car.signal_left_early && !car.signal_right
                                 : car.signal_right && car.signal_right_early && !car.signal_left;
            if (ok) {
                rules.event(Rules::Event::SignalOk, total);
                car.signal_left = false;
                car.signal_right = false;
            } else {
                rules.event(Rules::Event::SignalError, total);
            }
        }
    }

    car.from = car.to;
    car.to = chosen_end;
    car.road = chosen;

    check_wrong_way(car);
}

void Sim::check_wrong_way(Car& car) {
    const bool allowed = RoadGraph::drivable_from(map->roads[static_cast<std::size_t>(car.road)], car.from);
    if (!allowed && car.road != car.last_wrong_way_road) {
        car.last_wrong_way_road = car.road;
        rules.event(Rules::Event::WrongWay, total);
    }
}

void Sim::player_rules(Car& car) {
    if (!car.body) return;
    const float k = car.body->kmh();
    const float r = remaining(car);

    if (car.road >= 0 && static_cast<std::size_t>(car.road) < map->roads.size() && node_ok(car.from) &&
        node_ok(car.to)) {
        const glm::vec3 a = node_pos(car.from);
        const float off = right_offset(car.body->position(), a, level_dir(a, node_pos(car.to)));
        // Off the road: nothing is judged.
        if (std::abs(off) > map->roads[static_cast<std::size_t>(car.road)].width) return;
    }

    const auto green_check = [&](int i) {
        if (i != car.last_green_light && i != car.last_red_light) {
            car.last_green_light = i;
            rules.event(Rules::Event::GreenLight, total);
        }
    };
    for (std::size_t j = 0; j < map->lights.size() && j < light_states.size(); ++j) {
        const MapLight& light = map->lights[j];
        if (light.on != car.to || light.toward != car.from) continue;
        const LightState& s = light_states[j];
        const int i = static_cast<int>(j);
        if (r > kStopWindowNear) {
            if (!(r < kStopWindowFar)) continue;
            if (s.red) {
                if (total > car.last_red_time + kRedHold) {
                    rules.event(Rules::Event::RedLight, total);
                    car.last_red_light = i;
                    car.last_red_time = total;
                }
            } else if (s.yellow) {
                if (total > car.last_red_time + kRedHold && total > s.yellow_since + kYellowGrace) {
                    rules.event(Rules::Event::YellowLight, total);
                    car.last_red_light = i;
                    car.last_red_time = total;
                }
            } else if (s.green) {
                green_check(i);
            }
        } else if (s.green) {
            green_check(i);
        }
    }

    if (k > kSpeedingFactor * map->speed_limit_kmh && total > car.last_speeding_time + kSpeedingHold) {
        rules.event(Rules::Event::Speeding, total);
        car.last_speeding_time = total;
    }

    if (k - kJunctionMargin > r && r > kJunctionMinRemaining && total > car.last_junction_time + kJunctionHold) {
        rules.event(Rules::Event::FastIntoJunction, total);
        car.last_junction_time = total;
    }

    int who = 0;
    if (!right_of_way(car, &who) && r < kYieldReach && k > kYieldKmh && who > 1 &&
        total > car.last_right_of_way_time + kYieldHold) {
        car.last_right_of_way_time = total;
        rules.event(who == kGiveWayRight      ? Rules::Event::YieldRight
                    : who == kGiveWayOncoming ? Rules::Event::YieldOncoming
                                              : Rules::Event::YieldLeft,
                    total);
    }

    float gap = 0.0f;
    if (car_ahead(car, &gap) >= 0 && gap < kCloseGap && k > kCloseKmh && total > car.last_close_time + kCloseHold) {
        rules.event(Rules::Event::TooClose, total);
        car.last_close_time = total;
    }
}

void Sim::bus_rules(Car& car) {
    if (car.road < 0 || !node_ok(car.from) || !node_ok(car.to) || !car.body) return;
    const glm::vec3 a = node_pos(car.from);
    const glm::vec3 d = level_dir(a, node_pos(car.to));
    // Negative: the player is left of the centre line, in the oncoming half.
    const float side = right_offset(car.body->position(), a, d);
    const float mine = remaining(car);

    for (int i = 0; i < kSlots; ++i) {
        Car& bus = cars[static_cast<std::size_t>(i)];
        if (&bus == &car || !bus.active || bus.kind != kSchoolBusKind || !bus.bus_stopping || bus.road != car.road ||
            bus.to != car.to)
            continue;
        const float diff = mine - remaining(bus);  // positive while the bus is ahead
        if (diff > 0.0f && diff < kBusWarnReach + bus.body->params.length) {
            bus.bus_warned = true;
            if (side < 0.0f && total > car.last_bus_notice + kBusNoticeHold) {
                car.last_bus_notice = total;
                rules.push("Dikkat okul taşıtı öğrenci indirirken sollanamaz!", total);
            }
        }
        if (diff < -kBusPassed && bus.bus_warned && i != car.last_bus_passed) {
            car.last_bus_passed = i;
            rules.event(Rules::Event::PassedSchoolBus, total);
        }
    }
}

}  // namespace kvr
