// Who gives way at a junction without traffic lights: cars from the right
// first, then oncoming cars that go straight or turn right before a car
// turning left, then cars from the left already in the junction; ambulance
// and police cars (higher priority) go before everyone else.
#include "sim/traffic.h"

#include <algorithm>

namespace kvr {

namespace {

constexpr float kJunctionReach = 3.0f;  // a car this close to the node is in the junction

}  // namespace

bool Sim::right_of_way(Car& car, int* who) {
    int dummy = 0;
    int& out = who ? *who : dummy;
    out = 0;
    if (car.to < 0 || car.from < 0 || map->index == 1 || map->index == 5 || map->roads.empty()) return true;

    int ends = 0;
    for (const MapRoad& road : map->roads)
        if ((road.a == car.to || road.b == car.to) && (road.a_to_b || road.b_to_a)) ++ends;
    if (ends <= 2) return true;

    for (const MapLight& light : map->lights)
        if (light.on == car.to && light.toward == car.from) return true;

    const float r = remaining(car);
    const float k = car.body->kmh();
    if (r - 4.0f >= std::max(3.0f, k)) return true;

    const int my = slot_of(car.to, car.from);
    if (my < 0) return true;

    // The player turns left when the left signal says so; a computer car
    // when its route turns left at the node.
    const auto turns_left = [this](const Car& c) {
        if (c.player) return c.signal_left;
        return !c.route.empty() && turn_of(c.from, c.to, c.route.front()) == 1;
    };

    for (const Car& o : cars) {
        if (&o == &car || !o.active || o.parked || o.to != car.to || o.from == car.from) continue;
        const float e = remaining(o);
        const float f = o.body->kmh();
        const bool in_junction = e < kJunctionReach;
        if (in_junction) {
            if (!(f > 1.0f)) continue;
        } else if (!(f > 3.0f && f / 3.6f * 2.5f > e - kJunctionReach)) {
            continue;
        }
        const int os = slot_of(car.to, o.from);
        if (os < 0) continue;
        const int rel = ((os - my) % 4 + 4) % 4;
        const int p = car.priority;
        const int q = o.priority;
        if (rel == 3) {
            if (!(p > q)) {
                out = 2;
                return false;
            }
        } else if (rel == 2) {
            if (p < q || (p == q && turns_left(car) && !turns_left(o))) {
                out = 3;
                return false;
            }
        } else if (rel == 1) {
            if (p < q || (p == q && in_junction)) {
                out = 4;
                return false;
            }
        }
    }
    return true;
}

}  // namespace kvr
