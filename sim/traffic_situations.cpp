// The level crossing. Not modelled yet: the gates stay open and no train
// runs, so the rest of the simulation runs without it.
#include "sim/traffic.h"

namespace kvr {

void Sim::build_crossing() {}
void Sim::update_train(double) {}

}  // namespace kvr
