// Putting a car of the simulation where a rule test needs it: at a pose on
// the ground, or on a link of the road graph, rolling at a shown speed.
#pragma once

#include <glm/geometric.hpp>
#include <glm/vec3.hpp>
#include <ode/ode.h>

#include "sim/traffic.h"

namespace kvr::test {

// Puts the car at `pos` (on the ground) facing `facing`, rolling forward at
// `kmh` shown km/h.
inline void pose(Car& c, glm::vec3 pos, glm::vec3 facing, float kmh) {
    c.body->place(pos + glm::vec3(0.0f, kBodyLift, 0.0f), facing);
    const glm::vec3 v = glm::normalize(facing) * (kmh / static_cast<float>(kShownKmhPerUnit));
    dBodySetLinearVel(c.body->chassis, v.x, v.y, v.z);
}

// Puts the car on its link from -> to, `rest` units before node `to` and
// `lane` units right of the centre line, facing along the link.
inline void on_link(Sim& sim, Car& c, int from, int to, float rest, float lane, float kmh) {
    const glm::vec3 a = sim.node_pos(from);
    const glm::vec3 b = sim.node_pos(to);
    const glm::vec3 d = level_dir(a, b);
    c.from = from;
    c.to = to;
    c.road = sim.map->road_between(from, to);
    pose(c, b - d * rest + right_of(d) * lane, d, kmh);
}

}  // namespace kvr::test
