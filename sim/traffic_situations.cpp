// Violating cars, the school bus's stops and the level
// crossing. Not modelled yet: each is an empty step of the update cycle, so
// the rest of the simulation runs without them.
#include "sim/traffic.h"

namespace kvr {

void Sim::violation_generator() {}
void Sim::park(Car&) {}
void Sim::school_bus(Car&, double) {}

void Sim::build_crossing() {}
void Sim::update_train(double) {}

}  // namespace kvr
