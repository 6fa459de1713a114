// Drawing of the menu screens on the 1024x768 canvas.
#include "app/app.h"

namespace kvr {

// The menu screens are drawn from the game's form; until they are, a menu
// frame shows only the cleared window.
void App::menu_draw() {}

}  // namespace kvr
