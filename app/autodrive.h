// Automatic driving: the player's car follows the road graph by itself,
// steering towards a point a few metres ahead on the stretch between two
// nodes and choosing a random way on at every node, through the same held
// keys a player presses.
#pragma once

#include <random>

#include <glm/vec3.hpp>

#include "gamedata/mapdata.h"

namespace kvr {

// The held arrow keys of one frame of automatic driving.
struct AutodriveKeys {
    bool up = false;
    bool left = false;
    bool right = false;
};

// Whether `node` is a node of the map.
bool autodrive_node_ok(const MapData& map, int node);

// The next node after arriving at `to` from `from`: one of the nodes that a
// road joins to `to`, never a negative one nor `from`, drawn uniformly from
// `rng`; at a dead end `from` (turning back). -1 when there is none (a dead
// end reached without a valid `from`); then nothing is drawn.
int autodrive_next(const MapData& map, int from, int to, std::mt19937& rng);

// The keys that steer a car at `pos` heading `forward` (at `kmh`) towards
// the point 7 m ahead of it on the stretch from `from` to `to`, 1.5 m right
// of the line: a turn key past 0.05 rad, throttle up to 30 km/h, or 15 km/h
// when the point lies more than 0.4 rad off.
AutodriveKeys autodrive_keys(glm::vec3 from, glm::vec3 to, glm::vec3 pos, glm::vec3 forward, float kmh);

}  // namespace kvr
