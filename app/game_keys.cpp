// The game screen's keys: the held driving keys, the single-key commands of
// a drive, and the frame's driving input from the keys or the joystick.
#include "app/app.h"

#include <algorithm>

#include <SDL3/SDL_keycode.h>

#include "gamedata/log.h"

namespace kvr {

namespace {

constexpr float kVolumeStep = 0.1f;
// Brings SDL's signed 16-bit axis to about -100 to 100: 32767 gives 100 and -32768 a hair below
// -100.
constexpr float kAxisScale = 100.0f / 32767.0f;

}  // namespace

DriveInput App::drive_input() const {
    DriveInput in;
    // The hold flags stay as they are, so a key still held acts again as soon as the panel, report
    // or speech is over.
    if (question_panel_open() || report_open || speech_until > game_clock) return in;
    in.forward = hold_up;
    in.back = hold_down;
    in.steer_minus = hold_left;
    in.steer_plus = hold_right;
    in.brake = hold_brake;
    // The keys' values stay filled in beside the axes, and `analog` tells the receiver that the
    // axes are set.
    if (joystick_mode && joystick) {
        in.analog = true;
        in.steer_axis = static_cast<float>(SDL_GetJoystickAxis(joystick, 0)) * kAxisScale;
        in.throttle_axis = static_cast<float>(SDL_GetJoystickAxis(joystick, 1)) * kAxisScale;
        // Only ever switches the brake on, so the brake key keeps working in joystick mode.
        if (SDL_GetJoystickButton(joystick, 0)) in.brake = true;
    }
    return in;
}

void App::game_key(SDL_Keycode key, bool pressed) {
    // The flags follow presses and releases before any screen test. Otherwise a key let go on
    // another screen or under the report would stay held.
    switch (key) {
    case SDLK_UP: hold_up = pressed; break;
    case SDLK_DOWN: hold_down = pressed; break;
    case SDLK_LEFT: hold_left = pressed; break;
    case SDLK_RIGHT: hold_right = pressed; break;
    case SDLK_F: hold_brake = pressed; break;
    default: break;
    }
    if (!pressed || screen != Screen::Game) return;
    // Under the report only Enter does anything, and not during a cutscene.
    if (report_open) {
        if ((key == SDLK_RETURN || key == SDLK_KP_ENTER) && !cutscene) close_report();
        return;
    }
    if (speech_until > game_clock || question_panel_open() || cutscene) return;
    const bool running = sim && !sim->paused;
    const bool enough = sim && sim->rules.score >= required_points;
    // Loops entry `track` of the playlist as the music; false when it names
    // no file.
    const auto play_track = [this] {
        // The playlist must not be empty, or the remainder divides by zero; both callers test that
        // first.
        const auto path = track_path(playlist[static_cast<std::size_t>(track) % playlist.size()]);
        if (!path) return false;
        music_voice = audio.loop(audio.load(*path), music_volume);
        return true;
    };
    switch (key) {
    case SDLK_ESCAPE: open_menu_question(true); break;
    case SDLK_SPACE:
        if (sim && !menu_question) {
            // Read before the toggle, which changes it. The marked sign stays while the drive is
            // paused and is cleared only on resuming.
            const bool resume = sim->paused;
            sim->set_paused(!sim->paused);
            if (resume) marked_sign.reset();
        }
        break;
    case SDLK_C:
        if (sim) sim->toggle_signal(true);
        break;
    case SDLK_V:
        if (sim) sim->toggle_signal(false);
        break;
    case SDLK_H:
        if (sim) sim->horn();
        break;
    case SDLK_J:
        joystick_mode = !joystick_mode;
        if (sim) {
            // The mode was switched above, so the message names the mode now in force.
            const std::string text =
                joystick_mode ? (exe ? exe->ansi_or(0x52EA78, "Joystick Modu Açık") : "Joystick Modu Açık")
                              : (exe ? exe->ansi_or(0x52EA94, "Klavye Modu Açık") : "Klavye Modu Açık");
            sim->rules.push(text, sim->total);
        }
        break;
    case SDLK_K:
        if (running && scene) scene->cycle_camera(true);
        break;
    case SDLK_L:
        if (running && scene) scene->cycle_camera(false);
        break;
    case SDLK_O:
        if (scene) scene->camera_mode = 1;
        break;
    case SDLK_M:
        // Switching the music back on plays the entry `track` still points to, not the next one.
        if (music_voice) {
            music_voice.reset();
        } else if (!playlist.empty()) {
            play_track();
        }
        break;
    case SDLK_N:
        if (!playlist.empty()) {
            // Wraps from the last entry to the first: with three entries, track 2 becomes 3 % 3 =
            // 0.
            track = static_cast<int>((static_cast<std::size_t>(track) + 1) % playlist.size());
            play_track();
        }
        break;
    case SDLK_X:
    case SDLK_Z:
        // Z raises and X lowers the volume within 0 to 1, so 0.95 goes to 1.0. It is kept even
        // when no music plays, and play_track starts the next piece with it.
        music_volume = std::clamp(music_volume + (key == SDLK_Z ? kVolumeStep : -kVolumeStep), 0.0f, 1.0f);
        if (music_voice) music_voice->set_gain(music_volume);
        break;
    case SDLK_T:
        if (running && enough) sim->take_over_ahead();
        break;
    case SDLK_Y:
        if (sim) sim->take_over(2);
        break;
    case SDLK_F1: show_controls = !show_controls; break;
    case SDLK_F2: show_map_info = !show_map_info; break;
    case SDLK_F3: show_hints = !show_hints; break;
    case SDLK_F4:
        // Leaving the map needs both a running drive and the points, so F4 does nothing while
        // paused.
        if (running && enough) map_end();
        break;
    default: break;
    }
}

}  // namespace kvr
