// The application's side of input scripts: loading, running, the commands
// and conditions over its own state, and screenshots.
#include "app/app.h"

#include <stdexcept>
#include <string>

#include "app/screenshot.h"

namespace kvr {

namespace {

constexpr const char* kScreenNames[] = {"Title",     "Help",    "DriverList", "NewDriver", "Main",
                                        "MapSelect", "Loading", "Game",       "Playlist"};

}  // namespace

const char* App::screen_name(Screen s) {
    return kScreenNames[static_cast<int>(s)];
}

void App::load_script() {
    script.steps = read_script(options.script);
    if (!options.shots.empty()) make_shots_folder(options.shots);
}

void App::run_script(double /*dt*/) {
    // A quit request handled in this iteration's events ends the loop after
    // it: no further step runs.
    if (quit) return;
    switch (script.run(clock)) {
    case ScriptEnd::running:
        break;
    case ScriptEnd::quit:
        quit = true;
        break;
    case ScriptEnd::failed:
        exit_code = 3;
        quit = true;
        break;
    }
}

void App::screenshot(const std::string& name) {
    if (options.shots.empty()) return;
    check_shot_name(name);
    Image picture;
    if (renderer && has_pixels(pixel_size)) picture = renderer->read_pixels(pixel_size.x, pixel_size.y);
    write_screenshot(options.shots, name, picture, pixel_size, Letterbox{view_pos, view_size});
}

// The rows of the application's own state, then those of the screens (keys,
// clicks, text, quiz and question answers, maps, probes, camera shots,
// automatic driving, the question panel and cutscenes).
void App::add_script_rows() {
    // A long run of steps without delay stops for a quit request, which the
    // main loop then handles.
    script.set_interrupt([this] { return quit || quit_pending(); });
    script.add_command("shot", [this](const ScriptStep& step, ScriptRunner&) {
        frame(0.0);
        screenshot(ScriptRunner::arg(step, 0));
        return StepResult{};
    });
    script.add_condition("screen=", [this](const std::string& name) { return name == screen_name(screen); });
    script.add_condition("quizpassed", [this](const std::string&) { return quiz_passed; });
    script.add_condition("unlocked>=", [this](const std::string& n) {
        return profile && profile->unlocked() >= std::stoi(n);
    });
    script.add_condition("map=", [this](const std::string& n) { return map_index == std::stoi(n); });
    script.add_condition("score>=", [this](const std::string& n) { return sim && sim->rules.score >= std::stoi(n); });
    script.add_condition("paused", [this](const std::string&) { return sim && sim->paused; });
    script.add_condition("movie", [this](const std::string&) { return movie_playing; });

    // The playlist editor browses a game-relative folder; the active playlist's length.
    script.add_command("pldir", [this](const ScriptStep& step, ScriptRunner&) {
        if (const auto folder = fs ? fs->find(ScriptRunner::arg(step, 0)) : std::nullopt) {
            editor.dir = *folder;
            editor.scan();
        }
        return StepResult{};
    });
    script.add_condition("playlist=", [this](const std::string& n) {
        return static_cast<long long>(playlist.size()) == std::stoi(n);
    });
    add_menu_script_rows();
    add_game_script_rows();
    add_question_script_rows();
}

// The menus' commands: keys, clicks and typed text on the menu screens (keys
// go to the game's handler on the Game screen) and the licence-quiz answers.
void App::add_menu_script_rows() {
    script.add_command("key", [this](const ScriptStep& step, ScriptRunner&) {
        const SDL_Keycode key = key_by_name(ScriptRunner::arg(step, 0));
        if (graphics_key(key)) {
            // As a pressed key would, on any screen.
        } else if (screen == Screen::Game) {
            game_key(key, true);
            game_key(key, false);
        } else {
            menu_key(key);
        }
        return StepResult{0.05};
    });
    script.add_command("down", [this](const ScriptStep& step, ScriptRunner&) {
        const SDL_Keycode key = key_by_name(ScriptRunner::arg(step, 0));
        if (screen == Screen::Game) {
            game_key(key, true);
        } else {
            menu_key(key);
        }
        return StepResult{0.05};
    });
    script.add_command("click", [this](const ScriptStep& step, ScriptRunner&) {
        pointer = {std::stod(ScriptRunner::arg(step, 0)), std::stod(ScriptRunner::arg(step, 1))};
        if (screen == Screen::Game) {
            game_click(pointer, pointer);
        } else {
            menu_click(pointer, false);
        }
        return StepResult{0.1};
    });
    script.add_command("type", [this](const ScriptStep& step, ScriptRunner&) {
        menu_text(ScriptRunner::arg(step, 0));
        return StepResult{};
    });
    const auto answer = [this](bool right) {
        if (!quiz || quiz->state != LicenceQuiz::kAnswering) throw std::runtime_error("no quiz question");
        const int correct = quiz->current.correct_line();
        const auto rect = quiz_line_rect(right ? correct : (correct + 1) % 3);
        if (!rect) throw std::runtime_error("quiz line not laid out");
        menu_click({rect->x + rect->z / 2, rect->y + rect->w / 2}, false);
        return StepResult{0.2};
    };
    script.add_command("quiz", [answer](const ScriptStep&, ScriptRunner&) { return answer(true); });
    script.add_command("quizwrong", [answer](const ScriptStep&, ScriptRunner&) { return answer(false); });
}

}  // namespace kvr
