// The game screen's update of one frame.
#include "app/app.h"

namespace kvr {

// Driving, the simulation step and the game's sounds come here once a map
// can be driven.
void App::game_update(double) {}

}  // namespace kvr
