// Drawing of the Loading and Game screens: the loading picture and the map's
// build, or the world through the scene and then the head-up display.
#include "app/app.h"

namespace kvr {

void App::game_draw() {
    if (screen == Screen::Loading) {
        compute_viewport(1024, 768);
        menu_draw();
        loading_step();
        return;
    }
    if (!renderer) return;
    if (scene && sim) scene->draw(*sim, view_size.x, view_size.y, marked_sign, speech_until > game_clock);
    renderer->begin_2d(800, 600);
    draw_hud();
}

}  // namespace kvr
