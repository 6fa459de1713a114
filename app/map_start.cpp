// One drive's life: starting a map, the Loading screen's build of its scene
// and simulation, the end of the map against its required points, the
// report and what closing it leads to, and the way back to the menus.
#include "app/app.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/game_numbers.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

// The Loading screen builds the map this long after it came up, so that its
// picture is drawn first.
constexpr double kLoadDelay = 0.1;
constexpr double kShortestLoading = 1.5;
constexpr int kMapCount = 4;
constexpr int kMaxComputerCars = 11;

// Maps count from 1, so map 1 is maps[0]. The n < 1 test is what stops 0, which would pass the
// size comparison and index before the start. loading_step and close_report turn the throw into a
// message box on the Main screen.
const MapData& map_entry(const std::vector<MapData>& maps, int n) {
    if (n < 1 || static_cast<std::size_t>(n) > maps.size()) {
        throw std::out_of_range("map " + std::to_string(n) + " is not in maps.json");
    }
    return maps[static_cast<std::size_t>(n - 1)];
}

}  // namespace

void App::start_map(int n) {
    map_index = load_index = n;
    const MapData& map = map_entry(maps, n);
    time_limit_s = map_time_limit(vdd, map);
    required_points = map_required_points(vdd, n);
    goto_screen(Screen::Loading);
    // Whoever starts the map (the menus, the report, a script), the menu
    // music ends with the menus.
    menu_music.reset();
    // loading_step builds only while there is no scene, so an old scene left here would keep the
    // new map from being built.
    scene.reset();
    min_loading_s = kShortestLoading;
    sim.reset();
}

// Builds on the first call past the load delay and leaves for the game once screen_time reaches
// min_loading_s, both counted from the goto_screen that zeroed the time.
void App::loading_step() {
    if (screen_time > kLoadDelay && !scene) {
        try {
            load_map(load_index);
        } catch (const std::exception& e) {
            log_error("map load: {}", e.what());
            message_box(e.what(), "Hata");
            goto_screen(Screen::Main);
            return;
        }
    }
    if (scene && screen_time >= min_loading_s) goto_screen(Screen::Game);
}

void App::load_map(int n) {
    const MapData& map = map_entry(maps, n);
    if (!renderer || !fs) throw std::runtime_error("no renderer or game folder to load a map with");
    auto fresh = std::make_unique<Scene>(*renderer, *fs, vdd);
    scene = std::move(fresh);
    scene->load_map(map, rng);
    scene->load_cars(rng);
    scene->load_people();
    Sim::Config config;
    config.max_ai_cars = kMaxComputerCars;
    config.seed = rng();
    const auto people = scene->people_colors();
    config.pedestrian_colors.assign(people.begin(), people.end());
    const std::vector<glm::vec3> colors = scene->car_colors(rng);
    const std::vector<CarParams> params = scene->car_params();
    auto built = std::make_unique<Sim>(map, params, colors, config);
    sim = std::move(built);
    scene->camera_mode = 1;

    answered.clear();
    panel = QuestionPanel{};
    marked_sign.reset();
    report_open = menu_question = intro_played = false;
    // game_update takes speech as running while speech_until > game_clock, so both restart at 0
    // together. With intro_played false it starts the introduction again after its delay.
    intro_timer = game_clock = speech_until = 0;
    pending_file.clear();
    show_controls = show_map_info = false;
    show_hints = true;
    hold_up = hold_down = hold_left = hold_right = hold_brake = false;
    // Taken over from the new simulation so that world_sounds plays the warning only when the
    // count changes during this drive.
    pedestrian_warnings = sim->pedestrian_warnings;

    if (const auto motor = fs->find("Arabalar\\motor.wav")) engine_voice = audio.loop(audio.load(*motor), 0.0f);
    log_info("map {} '{}' loaded: limit {} s, required {} points", n, map.name, time_limit_s, required_points);
}

// Equal points pass: with 70 required, 69 fails and 70 passes. Both outcomes pause the simulation
// and set report_open or menu_question, since game_update would otherwise end the map again on its
// next step.
void App::map_end() {
    if (!sim) return;
    const int s = sim->rules.score;
    const int r = required_points;
    if (s < r) {
        log_info("map {} failed: {} < {} points", map_index, s, r);
        sim->rules.score = 0;
        answered.clear();
        sim->driving_time = 0;
        start_cutscene(1, "puan_toplayamama", 't');
        // Naming the same map makes close_report reset the attempt in place instead of loading the
        // map again.
        report_next_map = map_index;
        report_text = sim->rules.report(session_total());
        report_open = true;
        sim->set_paused(true);
        return;
    }
    // The slot is overwritten, so a map driven twice counts once in session_total, with its latest
    // passing score.
    if (map_index >= 1 && map_index <= kMapCount) map_scores[static_cast<std::size_t>(map_index - 1)] = s;
    log_info("map {} passed with {} points", map_index, s);
    if (map_index == 1) {
        speech_until = game_clock + speech_random("ilk_etabi_gecme", 'i', 5);
    } else if (map_index == 2) {
        start_cutscene(4, "ikinci_etabi_gecme", 'h');
    } else if (map_index == 4) {
        start_cutscene(7, "oyun_bitirme", 'f');
        show_final = !logo_off(vdd);
    }
    // Progress only moves forward: passing map 2 with 2 unlocked gives 3, while passing map 1
    // again with 3 unlocked changes nothing. Map 4 has no next map to unlock.
    if (profile && map_index <= kMapCount - 1 && map_index >= profile->unlocked()) {
        profile->set_unlocked(map_index + 1);
        save_profile();
    }
    menu_question = true;
    sim->set_paused(true);
    // Map 3 starts no speech or cutscene above, so its question opens at once; the others wait
    // until game_update finds the speech over.
    if (map_index == 3) {
        open_menu_question(false);
    } else {
        choices_after_speech = true;
    }
}

void App::close_report() {
    report_open = false;
    if (report_next_map != map_index) {
        // The next map may be missing from maps.json: the drive ends on the
        // Main screen with the reason rather than with an escaping error.
        try {
            start_map(report_next_map);
        } catch (const std::out_of_range& e) {
            log_error("map start: {}", e.what());
            exit_to_menu();
            message_box(e.what(), "Hata");
        }
        return;
    }
    if (sim) {
        sim->rules.reset_attempt();
        sim->driving_time = 0;
    }
    menu_question = false;
    if (sim) sim->set_paused(false);
}

void App::exit_to_menu() {
    save_profile();
    scene.reset();
    sim.reset();
    engine_voice.reset();
    music_voice.reset();
    siren_voice.reset();
    train_voice.reset();
    bell_voice.reset();
    sea_voice.reset();
    // Has to be cleared along with siren_voice: world_sounds uses -1 for no sounding vehicle.
    siren_car = -1;
    panel = QuestionPanel{};
    menu_question = show_final = false;
    goto_screen(Screen::Main);
    play_music("sesler\\trafik_ses2.mp3");
}

int App::session_total() const {
    int total = 0;
    for (const int points : map_scores) total += points;
    return total;
}

// The body belongs to the simulation, so the pointer must not outlive it. Null means no
// simulation, a player index outside the cars or a car without a body; game_update then takes the
// speed as 0.
const OdeCar* App::player_body() const {
    if (!sim || sim->player < 0 || static_cast<std::size_t>(sim->player) >= sim->cars.size()) return nullptr;
    return sim->cars[static_cast<std::size_t>(sim->player)].body.get();
}

}  // namespace kvr
