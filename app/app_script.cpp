// The application's side of input scripts: loading, running, the commands
// and conditions over its own state, and screenshots.
#include "app/app.h"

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

// The rows over what the program has so far. The screens add theirs (keys,
// clicks, text, quiz and question answers, maps, probes, camera shots,
// automatic driving) as they come; until then those commands are unknown
// and their conditions false.
void App::add_script_rows() {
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
    add_game_script_rows();
}

}  // namespace kvr
