// The four shipped maps (share/maps.json) with the player's test drive of
// each, read once from the map descriptions they were made from.
#pragma once

#include <vector>

#include "gamedata/mapdata.h"

namespace kvr::test {

struct ShippedMap {
    MapData map;
    std::vector<int> drive;  // a loop of nodes, first == last
};

// Every shipped map in file order, loaded on the first call.
const std::vector<ShippedMap>& shipped_maps();

// The shipped map with the given index (1 to 4); std::out_of_range when
// there is none.
const ShippedMap& shipped_map(int index);

}  // namespace kvr::test
