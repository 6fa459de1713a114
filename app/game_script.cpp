// The input script's rows for a drive: key releases on the game screen, starting a
// map, automatic driving, the drive's conditions, the probes of pedestrians,
// cars and the level crossing, and camera shots from a chosen eye point.
#include "app/app.h"

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include <stdexcept>
#include <string>

#include "gamedata/log.h"
#include "scene/camera.h"
#include "scene/vehicle_types.h"

namespace kvr {

namespace {

// A script step's delay after a key.
constexpr double kKeyDelay = 0.05;
// Larger than the distances compared with it, so the first candidate replaces it. With no active
// pedestrian it is also the distance "peds" logs.
constexpr float kFarAway = 1e9f;

const std::string& arg(const ScriptStep& step, std::size_t i) {
    return ScriptRunner::arg(step, i);
}

}  // namespace

// Runs a whole frame first, then puts in the given eye and view and draws the world again before
// the screenshot. That second draw has no marked sign, passes false where game_draw passes its
// speech test, and is not followed by draw_hud. Callers must expect the frame to have changed the
// simulation.
void App::camera_shot(glm::vec3 eye, glm::vec3 target, const std::string& name) {
    frame(0.0);
    if (!scene || !sim) throw std::runtime_error("no map loaded");
    scene->eye = eye;
    // When look_at has no view to give, the scene keeps the one left by the frame.
    if (const auto view = look_at(eye, target, {0.0f, 1.0f, 0.0f})) scene->view = *view;
    scene->draw(*sim, view_size.x, view_size.y, std::nullopt, false);
    screenshot(name);
}

void App::add_game_script_rows() {
    // Throws without a map or a player car. The "peds" and "cars" rows call it first, so they can
    // use `sim` afterwards without a test of their own.
    const auto game_body = [this]() -> const OdeCar& {
        if (!sim) throw std::runtime_error("no map loaded");
        const OdeCar* body = player_body();
        if (!body) throw std::runtime_error("no player car");
        return *body;
    };
    script.add_command("up", [this](const ScriptStep& step, ScriptRunner&) {
        if (screen == Screen::Game) game_key(key_by_name(arg(step, 0)), false);
        return StepResult{.delay = kKeyDelay};
    });
    // Only presses the key; it stays held until an "up" row releases it.
    script.add_command("hold", hold_command([this](SDL_Keycode key) { game_key(key, true); }));
    script.add_command("loadmap", [this](const ScriptStep& step, ScriptRunner&) {
        quiz_passed = true;
        start_map(std::stoi(arg(step, 0)));
        return StepResult{};
    });
    script.add_command("autodrive", [this](const ScriptStep& step, ScriptRunner&) {
        const double seconds = std::stod(arg(step, 0));
        // The step's delay is as long as the automatic driving, so the script waits while the car
        // drives instead of running its next rows at once.
        autodrive_until = game_clock + seconds;
        return StepResult{.delay = seconds};
    });
    script.add_command("view", [this](const ScriptStep& step, ScriptRunner&) {
        // Arguments 0 to 2 are the eye, 3 to 5 the target and 6 the picture's name; stof throws on
        // one that is not a number.
        float v[6];
        for (std::size_t i = 0; i < 6; ++i) v[i] = std::stof(arg(step, i));
        camera_shot({v[0], v[1], v[2]}, {v[3], v[4], v[5]}, arg(step, 6));
        return StepResult{};
    });
    script.add_command("peds", [this, game_body](const ScriptStep& step, ScriptRunner&) {
        // A copy of the position, so that distances measured after a shot still refer to the same
        // point.
        const glm::vec3 car = game_body().position();
        int count = 0;
        float nearest = kFarAway;
        for (const Pedestrian& p : sim->pedestrians) {
            if (!p.active) continue;
            ++count;
            nearest = std::min(nearest, glm::distance(p.pos, car));
        }
        log_info("pedestrians active {} nearest {:.1f} m", count, nearest);
        if (arg(step, 0) == "shot") {
            // Copies: a shot draws a frame, which may move the pedestrians.
            const std::vector<Pedestrian> people = sim->pedestrians;
            for (const Pedestrian& p : people) {
                // Measures the copies again and picks those at the smallest distance, with a
                // centimetre of tolerance for the float comparison.
                if (!p.active || glm::distance(p.pos, car) > nearest + 0.01f) continue;
                // The eye stands 4 units behind the pedestrian along its direction, shifted 1.5
                // along the world's x axis and raised 1.8, and looks at a point 0.9 above its
                // position.
                camera_shot(p.pos - 4.0f * p.dir + glm::vec3(1.5f, 1.8f, 0.0f), p.pos + glm::vec3(0.0f, 0.9f, 0.0f),
                            arg(step, 1));
            }
        }
        return StepResult{};
    });
    script.add_command("cars", [this, game_body](const ScriptStep& step, ScriptRunner&) {
        const glm::vec3 me = game_body().position();
        const std::string& kind_arg = arg(step, 2);
        // Without the argument the 0 is never compared, as the empty text already lets every kind
        // through below.
        const int kind = kind_arg.empty() ? 0 : std::stoi(kind_arg);
        std::string list;
        int nearest = -1;
        float nearest_d = kFarAway;
        for (std::size_t i = 0; i < sim->cars.size(); ++i) {
            const Car& c = sim->cars[i];
            if (!c.active || static_cast<int>(i) == sim->player || !c.body) continue;
            const float d = glm::distance(c.body->position(), me);
            // Kinds count from 1 and the table from 0, so kind 1 reads entry 0; a kind outside the
            // table is listed as "?".
            const bool known = c.kind >= 1 && c.kind <= static_cast<int>(kVehicleTypes.size());
            list += fmt::format(" {}{}{}{}@{:.0f}m", known ? kVehicleTypes[std::size_t(c.kind - 1)].folder : "?",
                                c.roof_lamp ? "(siren)" : "", c.parked ? "(parked)" : "",
                                c.bus_stopping ? "(unloading)" : "", d);
            // The kind limits only which car is shot; the logged list holds the others as well.
            if ((kind_arg.empty() || c.kind == kind) && d < nearest_d) {
                nearest_d = d;
                nearest = static_cast<int>(i);
            }
        }
        log_info("cars:{}", list);
        if (arg(step, 0) == "shot" && nearest >= 0) {
            // The optional argument scales the sideways offset: "2" gives 5.0, and "-1" gives
            // -2.5, on the car's other side.
            const float side = arg(step, 3).empty() ? 2.5f : 2.5f * std::stof(arg(step, 3));
            const OdeCar& body = *sim->cars[static_cast<std::size_t>(nearest)].body;
            const glm::vec3 target = body.position();
            // The offset is in the car's own axes, and the 1 as fourth component makes the
            // transform add the car's position too. Eye and target are worked out before the shot,
            // whose frame may move the car.
            const glm::vec3 eye = glm::vec3(body.transform() * glm::vec4(side, 3.0f, -7.0f, 1.0f));
            camera_shot(eye, target, arg(step, 1));
        }
        return StepResult{};
    });
    script.add_command("crossing", [this](const ScriptStep& step, ScriptRunner&) {
        if (!sim) throw std::runtime_error("no map loaded");
        // A map without a crossing ends the step here, with no picture and no log line.
        if (sim->gates.empty()) return StepResult{};
        // A copy, since the shot below runs a frame that may change the gates; the state logged
        // afterwards is read anew.
        const CrossingGate gate = sim->gates.front();
        camera_shot(gate.pos + 9.0f * gate.dir + glm::vec3(-3.0f, 3.0f, 0.0f), gate.pos, arg(step, 0));
        const CrossingGate& now = sim->gates.front();
        log_info("crossing closed={} boom={:.0f} train running={} z={:.0f}", now.closing, now.angle,
                 sim->train_running, sim->train_z);
        return StepResult{};
    });
    script.add_condition("report", [this](const std::string&) { return report_open; });
    script.add_condition("started", [this](const std::string&) { return intro_played; });
    // True only when the intro has played, no speech is running and no file is pending, so a
    // script can wait for a quiet moment.
    script.add_condition("idle", [this](const std::string&) {
        return intro_played && game_clock >= speech_until && pending_file.empty();
    });
}

}  // namespace kvr
