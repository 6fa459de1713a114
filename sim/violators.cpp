// Computer cars that break the rules for the player to spot: one that will
// run the next red light, one that throws litter, and one parked where
// parking is forbidden.
#include <algorithm>
#include <cstddef>

#include "sim/kinds.h"
#include "sim/random.h"
#include "sim/traffic.h"

namespace kvr {

namespace {

constexpr double kViolationInterval = 15.0;  // seconds between violating cars
constexpr float kKerbLane = -2.7f;            // lateral offset of a car parked anywhere
constexpr float kSignLane = -0.5f;            // lateral offset of a car parked at a no-parking sign

}  // namespace

void Sim::violation_generator() {
    if (total <= last_violation + kViolationInterval) return;
    const int v = uniform_int(rng, 0, 2);
    if (v == 2) {
        // The spawner parks the next car it brings; until then this draws again.
        if (map->index != kHighwayMap) parking_request = true;
        return;
    }
    const int ahead = car_ahead(cars[static_cast<std::size_t>(player)], nullptr);
    if (ahead < 0) return;
    Car& c = cars[static_cast<std::size_t>(ahead)];
    if (c.violation != 0 || c.parked || special_vehicle(c.kind)) return;
    last_violation = total;
    if (v == 1) {
        litter.push_back(c.body->position() - c.body->forward() * (0.5f * c.body->params.length));
        c.violation = static_cast<std::int32_t>(Rules::Violator::Littering);
    } else {
        c.will_run_red = true;
    }
}

void Sim::park(Car& car) {
    const int f = uniform_int(rng, 0, 99);
    if (car.road < 0 || static_cast<std::size_t>(car.road) >= map->roads.size() || !node_ok(car.from) ||
        !node_ok(car.to))
        return;
    const float len = map->roads[static_cast<std::size_t>(car.road)].len;
    float along = 0.0f;
    float offset = 0.0f;
    if (f > 50) {
        // A quarter, half or three quarters along the link.
        along = static_cast<float>(uniform_int(rng, 1, 3)) * len * 0.25f;
        offset = kKerbLane;
    } else {
        // Right at the no-parking sign for this link, when there is one.
        const MapSign* sign = nullptr;
        for (const MapSign& s : map->signs)
            if (s.kind == "TLParkYasak" && !s.via_connection && s.on == car.to && s.toward == car.from) sign = &s;
        if (!sign) return;
        along = std::min(len - 3.0f, std::max(3.0f, len - sign->dist + 4.0f));
        offset = kSignLane;
    }
    const glm::vec3 a = node_pos(car.from);
    const glm::vec3 d = level_dir(a, node_pos(car.to));
    car.body->place(a + d * along + right_of(d) * offset + glm::vec3(0.0f, kBodyLift, 0.0f), d);
    car.parked = true;
    car.violation = static_cast<std::int32_t>(Rules::Violator::IllegalParking);
    car.lane = offset;
    parking_request = false;
    last_violation = total;
}

}  // namespace kvr
