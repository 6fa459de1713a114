// The parts of the menu drawing, each for one screen or one element; called
// by App::menu_draw in its order inside the 2-D pass of the 1024x768 canvas.
#pragma once

#include <string_view>

#include <glm/vec4.hpp>

#include "app/app.h"

namespace kvr {

// A plain or textured quad over the whole texture.
void menu_quad(App& app, glm::vec4 rect, const Texture* texture, glm::vec4 colour);
// The town picture with the traffic light and the passing cars, Y units from
// the canvas top; advances the animation by one frame.
void draw_title_background(App& app, float y);
void draw_title(App& app);
void draw_help(App& app);
void draw_driver_screens(App& app);
void draw_main_screens(App& app);
void draw_loading(App& app);
void draw_message_box(App& app);
// The licence-quiz lines of the Main screen.
void draw_quiz_lines(App& app);

}  // namespace kvr
