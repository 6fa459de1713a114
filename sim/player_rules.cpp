// Following the player's car along the road graph and judging its driving:
// signals at junctions, wrong way, lights, speed, distance, right of way and
// the school bus. Not modelled yet.
#include "sim/traffic.h"

namespace kvr {

void Sim::update_player_road(Car&) {}
void Sim::player_rules(Car&) {}
void Sim::bus_rules(Car&) {}

}  // namespace kvr
