// The application's main loop: events, the time step, the input script, the
// frame on the letterboxed canvas, and the graphics keys.
#include "app/app.h"

#include <algorithm>

#include <SDL3/SDL_timer.h>

#include "app/letterbox.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

// Used when options.fixed_step is set: every pass then advances by the same amount whatever the
// real time, so 60 passes make one second of `clock`.
constexpr double kFixedStep = 1.0 / 60.0;
// Caps the measured step. After a stall of 2 s the next pass still advances only 0.1 s, so timers
// and the simulation don't leap ahead.
constexpr double kMaxStep = 0.1;
// A movie stops by itself this long after its duration (on the menu screens).
constexpr double kMovieEndSlack = 0.1;

// The notice of each upscaler mode, -1 (off) to 4.
constexpr const char* kUpscalerNotices[] = {"FSR kapalı",     "FSR doğal AA",         "FSR kalite", "FSR dengeli",
                                            "FSR performans", "FSR ultra performans"};

}  // namespace

int App::run() {
    if (!init()) return 1;
    // Taken after init, so the time spent starting up does not count towards the first step.
    Uint64 last = SDL_GetTicksNS();
    while (!quit) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) handle(event);
        const Uint64 now = SDL_GetTicksNS();
        const double dt =
            options.fixed_step ? kFixedStep : std::min(kMaxStep, static_cast<double>(now - last) / 1e9);
        clock += dt;
        // The script runs after the real events and before the frame, so what it does shows in the
        // same pass. A quit it requests still lets this pass finish.
        if (!script.steps.empty()) run_script(dt);
        frame(dt);
        // A window without pixels (minimised) started no frame.
        if (has_pixels(pixel_size)) present();
        // Uses the time read at the top of the pass, so drawing and presenting count towards the
        // next step.
        last = now;
    }
    // The logged-in driver's quiz result and licence flag are kept on quit.
    save_profile();
    return exit_code;
}

void App::present() {
    // The renderer must finish its frame before the swap. On Vulkan `gl_context` is null and no
    // swap follows.
    renderer->end_window();
    if (gl_context) SDL_GL_SwapWindow(window);
}

// Time, sound, movie and game advance before the size check, so they go on while the window is
// minimised and only drawing is skipped.
void App::frame(double dt) {
    screen_time += dt;
    audio.update();
    if (movie_playing) {
        movie_tick(dt);
        // On the loading and game screens the game ends its own movies.
        const bool game_screen = screen == Screen::Loading || screen == Screen::Game;
        // `movie_playing` is tested again because movie_tick ran in between. A 10 s movie is
        // stopped once its clock passes 10.1 s.
        if (movie_playing && !game_screen && movie_time > video.duration() + kMovieEndSlack) stop_movie();
    }
    if (screen == Screen::Game) game_update(dt);
    int w = 0, h = 0;
    // No window, or a failed query, counts as 0 x 0. run tests the same `pixel_size`, so present
    // is called only for a frame that had pixels.
    if (!window || !SDL_GetWindowSizeInPixels(window, &w, &h)) w = h = 0;
    pixel_size = {w, h};
    if (!has_pixels(pixel_size) || !renderer) return;  // nothing to draw into
    renderer->begin_window(w, h);
    // Worked out afresh, since game_update may have changed the screen and the canvas must suit
    // the one drawn now.
    const bool game_screen = screen == Screen::Loading || screen == Screen::Game;
    const glm::ivec2 canvas = game_screen ? kGameCanvas : kMenuCanvas;
    compute_viewport(canvas.x, canvas.y);
    if (game_screen) {
        game_draw();
    } else {
        menu_draw();
    }
}

void App::compute_viewport(int lw, int lh) {
    // The results stay in members because to_logical reads them later: a click between frames is
    // mapped through the canvas last drawn.
    const Letterbox box = fit_canvas(pixel_size, {lw, lh});
    view_pos = box.view_pos;
    view_size = box.view_size;
    logical_size = {lw, lh};
    if (renderer) renderer->viewport = {view_pos, view_size};
}

glm::vec2 App::to_logical(float x, float y) const {
    // When SDL cannot tell the window's size in points, points are taken as
    // pixels rather than scaling every point by the pixel size.
    glm::ivec2 points = pixel_size;
    if (window && !SDL_GetWindowSize(window, &points.x, &points.y)) points = pixel_size;
    return window_to_logical({x, y}, points, pixel_size, Letterbox{view_pos, view_size}, logical_size);
}

void App::graphics_notice(const std::string& text) {
    log_info("{}", text);
    if (sim) sim->rules.notice(text, sim->total);
}

// A key whose feature the renderer lacks falls through to false, so handle passes it on to the
// screen as an ordinary key.
bool App::graphics_key(SDL_Keycode key) {
    const bool has = renderer != nullptr;
    if (key == SDLK_F11) {
        options.fullscreen = !options.fullscreen;
        if (window) SDL_SetWindowFullscreen(window, options.fullscreen);
    } else if (key == SDLK_F10 && has && renderer->upscaler_supported()) {
        const int mode = renderer->upscaler();
        // Steps through -1, 0, 1, 2, 3, 4 and back to -1. The max keeps any mode below -1 from
        // giving a negative index into the notices.
        const int next = mode > 3 ? -1 : std::max(-1, mode + 1);
        renderer->set_upscaler(next);
        graphics_notice(kUpscalerNotices[next + 1]);
    } else if (key == SDLK_F8 && has && renderer->frame_generation_supported()) {
        options.framegen = !options.framegen;
        // Frame generation is given an upscaler mode first if none is on, as at start-up.
        // Switching it off again leaves that mode running.
        if (options.framegen && renderer->upscaler() < 0) renderer->set_upscaler(1);
        renderer->set_frame_generation(options.framegen);
        // The renderer is asked for its state, so the notice tells what took effect rather than
        // what was requested.
        graphics_notice(renderer->frame_generation() ? "Kare üretimi açık" : "Kare üretimi kapalı");
    } else if (key == SDLK_F7) {
        options.enhanced = !options.enhanced;
        if (has) renderer->enhanced = options.enhanced;
        log_info("enhanced graphics {}", options.enhanced ? "on" : "off");
        if (sim) {
            sim->rules.notice(options.enhanced ? "Gelişmiş grafikler açık" : "Gelişmiş grafikler kapalı",
                              sim->total);
        }
    } else if (key == SDLK_F9 && has && renderer->ray_tracing_supported()) {
        renderer->set_ray_tracing(!renderer->ray_tracing());
        const bool on = renderer->ray_tracing();
        log_info("ray-traced shadows {}", on ? "on" : "off");
        if (sim) {
            sim->rules.notice(on ? "Işın izlemeli gölgeler açık" : "Işın izlemeli gölgeler kapalı", sim->total);
        }
    } else {
        return false;
    }
    return true;
}

bool App::quit_pending() const {
    if (!window) return false;
    // Pumping collects new system events into the queue, and SDL_HasEvent only looks, so the quit
    // event still reaches handle.
    SDL_PumpEvents();
    return SDL_HasEvent(SDL_EVENT_QUIT);
}

void App::handle(const SDL_Event& event) {
    switch (event.type) {
    case SDL_EVENT_QUIT:
        quit = true;
        return;
    case SDL_EVENT_KEY_DOWN: {
        const SDL_Keycode key = event.key.key;
        if (graphics_key(key)) return;
        if (screen == Screen::Game) {
            // Auto-repeat is dropped here, so a held key is one press until its release. Menus do
            // receive repeats.
            if (!event.key.repeat) game_key(key, true);
        } else {
            menu_key(key);
        }
        return;
    }
    case SDL_EVENT_KEY_UP:
        if (screen == Screen::Game) game_key(event.key.key, false);
        return;
    case SDL_EVENT_TEXT_INPUT:
        if (screen != Screen::Game && event.text.text) menu_text(event.text.text);
        return;
    case SDL_EVENT_MOUSE_MOTION:
        pointer = to_logical(event.motion.x, event.motion.y);
        return;
    case SDL_EVENT_MOUSE_BUTTON_DOWN:
        pointer = to_logical(event.button.x, event.button.y);
        if (screen == Screen::Game) {
            game_click(pointer, pointer);
        } else {
            menu_click(pointer, event.button.button == SDL_BUTTON_RIGHT);
        }
        return;
    case SDL_EVENT_MOUSE_WHEEL:
        if (screen != Screen::Game) menu_wheel(event.wheel.y);
        return;
    case SDL_EVENT_JOYSTICK_BUTTON_DOWN:
        // In joystick mode button 1 is the space key of the game screen.
        if (screen == Screen::Game && joystick_mode && event.jbutton.button == 1) {
            // Press and release are sent together, so holding the button does not hold the key.
            game_key(SDLK_SPACE, true);
            game_key(SDLK_SPACE, false);
        }
        return;
    case SDL_EVENT_JOYSTICK_ADDED:
        // Only one joystick is open at a time; others added meanwhile are ignored.
        if (!joystick) {
            joystick = SDL_OpenJoystick(event.jdevice.which);
            if (joystick) log_info("joystick: {}", SDL_GetJoystickName(joystick) ? SDL_GetJoystickName(joystick) : "");
        }
        return;
    case SDL_EVENT_JOYSTICK_REMOVED:
        // The ids are compared so that unplugging another device leaves the open one alone.
        // Clearing the pointer lets a later added device be opened.
        if (joystick && SDL_GetJoystickID(joystick) == event.jdevice.which) {
            SDL_CloseJoystick(joystick);
            joystick = nullptr;
        }
        return;
    default:
        return;
    }
}

}  // namespace kvr
