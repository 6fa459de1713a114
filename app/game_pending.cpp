// Placeholders until the question panel, the cutscenes and the end-of-map
// choices land: the map flow calls these hooks, which do nothing yet (no
// panel is ever open, no cutscene starts).
#include "app/app.h"

namespace kvr {

void App::start_cutscene(int, const std::string&, char) {}
void App::open_menu_question(bool) {}
bool App::question_panel_open() const {
    return false;
}
void App::draw_question_panel() {}

}  // namespace kvr
