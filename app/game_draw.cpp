// Drawing of the Loading and Game screens.
#include "app/app.h"

namespace kvr {

// The world and the head-up display are drawn here once a map can be
// driven; until then the game screens show only the cleared window.
void App::game_draw() {}

}  // namespace kvr
