// PLACEHOLDER until the map start lands: start_map here only logs and shows
// the Loading screen of the map, so that the menus can be driven to it. The
// map start proper replaces this file.
#include "app/app.h"
#include "gamedata/log.h"

namespace kvr {

void App::start_map(int n) {
    log_info("map {} chosen; loading is not built yet", n);
    map_index = n;
    load_index = n;
    goto_screen(Screen::Loading);
}

}  // namespace kvr
