// Who gives way at a junction without traffic lights: cars from the right
// first, then oncoming cars that go straight or turn right before a car
// turning left, then cars from the left already in the junction; ambulance
// and police cars (higher priority) go before everyone else.
#include "sim/traffic.h"

#include <algorithm>

#include "sim/kinds.h"

namespace kvr {

namespace {

constexpr float kJunctionReach = 3.0f;  // a car this close to the node is in the junction

}  // namespace

bool Sim::right_of_way(Car& car, int* who) {
    int dummy = 0;
    int& out = who ? *who : dummy;
    out = kMayGo;
    if (car.to < 0 || car.from < 0 || map->index == kFreeForAllMap || map->index == kHighwayMap || map->roads.empty())
        return true;

    if (roads().roads_at(car.to, true) <= 2) return true;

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
        return !c.route.empty() && turn_of(c.from, c.to, c.route.front()) == kLeftTurn;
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
        // rel is the turn the car would make into o's road: o comes from
        // its right, from ahead or from its left.
        if (rel == kRightTurn) {
            if (!(p > q)) {
                out = kGiveWayRight;
                return false;
            }
        } else if (rel == kStraightOn) {
            if (p < q || (p == q && turns_left(car) && !turns_left(o))) {
                out = kGiveWayOncoming;
                return false;
            }
        } else if (rel == kLeftTurn) {
            if (p < q || (p == q && in_junction)) {
                out = kGiveWayLeft;
                return false;
            }
        }
    }
    return true;
}

}  // namespace kvr
