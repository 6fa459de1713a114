// The game screen's update of one frame: queued speech and cutscene clips,
// actions waiting for speech to end, the introduction, automatic driving,
// the simulation step with its collision and horn sounds, the camera, the
// engine and world sounds, and the time limit.
#include "app/app.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/game_numbers.h"

namespace kvr {

namespace {

constexpr double kIntroDelay = 0.5;
constexpr int kCrashSounds = 12;
constexpr float kEngineGain = 0.35f;

// Plays a game-relative sound once at gain 1 when the game has it.
void play_once(Audio& audio, const GameFs* fs, const std::string& name) {
    if (!fs) return;
    if (const auto path = fs->find(name)) audio.play(audio.load(*path), 1.0f);
}

// One looping world sound: stopped when not enabled; (re)started when
// enabled and silent; its gain kept in step, 0 while the game is paused.
void voice_rule(std::unique_ptr<Audio::Voice>& slot, Audio& audio, const GameFs* fs, const std::string& file,
                bool enabled, float gain, bool paused) {
    if (!enabled) {
        slot.reset();
        return;
    }
    if ((!slot || !slot->playing()) && fs) {
        if (const auto path = fs->find(file)) slot = audio.loop(audio.load(*path), gain);
    }
    if (slot) slot->set_gain(paused ? 0.0f : gain);
}

}  // namespace

void App::game_update(double dt) {
    if (screen != Screen::Game) return;
    game_clock += dt;
    if (!pending_file.empty() && game_clock >= pending_at) {
        speech_until = game_clock + speech(pending_folder, pending_file);
        pending_file.clear();
    }
    if (cutscene && game_clock >= speech_until) {
        if (cutscene_clips.empty()) {
            cutscene = false;
            stop_movie();
        } else {
            const auto [folder, file] = cutscene_clips.front();
            cutscene_clips.erase(cutscene_clips.begin());
            speech_until = game_clock + speech(folder, file);
        }
    }
    const bool busy = speech_until > game_clock || !pending_file.empty() || cutscene;
    if (!busy) {
        if (resume_after_speech) {
            resume_after_speech = false;
            marked_sign.reset();
            if (sim) sim->set_paused(false);
        }
        if (choices_after_speech) {
            choices_after_speech = false;
            open_menu_question(false);
        }
    }
    if (!intro_played) {
        intro_timer += dt;
        if (intro_timer > kIntroDelay) {
            intro_played = true;
            speech_until = game_clock + speech("sesler\\giris", "giris001.wav");
        }
    }
    if (game_clock < autodrive_until) {
        autodrive_step();
    } else if (autodrive_until > 0) {
        hold_up = hold_down = hold_left = hold_right = false;
        autodrive_until = 0;
    }
    if (!sim) return;
    const int collisions = sim->collisions;
    const int horns = sim->horns;
    sim->update(dt, drive_input());
    if (sim->collisions != collisions) {
        const int n = std::uniform_int_distribution<int>(1, kCrashSounds)(rng);
        play_once(audio, fs.get(), fmt::format("sesler\\crash{}.wav", n));
    }
    if (sim->horns != horns) play_once(audio, fs.get(), "Arabalar\\korna.wav");
    if (scene) {
        scene->update_camera(*sim, dt);
        if (!sim->paused) scene->update(dt);
        world_sounds();
    }
    if (engine_voice) {
        const OdeCar* car = player_body();
        engine_voice->set_pitch(engine_pitch(car ? car->kmh() : 0.0f));
        engine_voice->set_gain(sim->paused ? 0.0f : kEngineGain);
    }
    if (!sim->paused && !menu_question && !busy && !report_open && sim->driving_time >= time_limit_s) map_end();
}

void App::world_sounds() {
    if (!sim || !scene) return;
    const glm::vec3 eye = scene->eye;
    const bool paused = sim->paused;
    const GameFs* game = fs.get();

    // Siren: the nearest active vehicle with its roof lights on within 45 m.
    int nearest = -1;
    float siren_d = 45.0f;
    for (std::size_t i = 0; i < sim->cars.size(); ++i) {
        const Car& car = sim->cars[i];
        if (!car.active || !car.roof_lamp || !car.body) continue;
        const float d = glm::distance(eye, car.body->position());
        if (d < siren_d) {
            siren_d = d;
            nearest = static_cast<int>(i);
        }
    }
    if (nearest != siren_car) {
        siren_voice.reset();
        siren_car = nearest;
    }
    const bool ambulance = nearest >= 0 && sim->cars[static_cast<std::size_t>(nearest)].kind == 12;
    voice_rule(siren_voice, audio, game, ambulance ? "Arabalar\\ambulans.wav" : "Arabalar\\polis.wav", nearest >= 0,
               distance_gain(-100.0f, std::max(siren_d, 1.0f)), paused);

    // Train: a 56 m segment along z on the track's x.
    bool train_on = false;
    float train_d = 0.0f;
    if (sim->has_crossing && sim->train_running) {
        const float z = std::clamp(eye.z, sim->train_z - 28.0f, sim->train_z + 28.0f);
        train_d = std::max(4.0f, std::hypot(eye.x - sim->train_x, eye.z - z));
        train_on = train_d <= 90.0f;
    }
    voice_rule(train_voice, audio, game, "sesler\\Tren.wav", train_on, distance_gain(-60.0f, train_d), paused);

    // Crossing bell: the nearest gate whose arm moved in the last step.
    float bell_d = std::numeric_limits<float>::infinity();
    for (const CrossingGate& gate : sim->gates) {
        if (gate.moving) bell_d = std::min(bell_d, std::max(3.0f, glm::distance(eye, gate.pos)));
    }
    const bool bell_on = bell_d <= 45.0f;
    voice_rule(bell_voice, audio, game, "sesler\\DingDing.wav", bell_on, bell_on ? distance_gain(-50.0f, bell_d) : 0.0f,
               paused);

    // Sea: on the harbour map, by the distance from the shore line z = 0.
    const float sea_d = std::max(4.0f, std::abs(eye.z));
    voice_rule(sea_voice, audio, game, "sesler\\Su.wav", map_index == 2 && sea_d <= 50.0f,
               distance_gain(-60.0f, sea_d), paused);

    if (sim->pedestrian_warnings != pedestrian_warnings) {
        pedestrian_warnings = sim->pedestrian_warnings;
        play_once(audio, game, "sesler\\yaya.wav");
    }
}

}  // namespace kvr
