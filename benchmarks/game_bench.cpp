// Frame time of the Game screen on each map at 800x600 in a headless OpenGL
// window (llvmpipe here), enhanced graphics off and on, over 60 s of game
// time (3600 fixed steps) of automatic driving with full traffic; and the
// time from starting a map to its Game screen, with the part of it that
// builds the map.
#include <benchmark/benchmark.h>

#include <SDL3/SDL_video.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/app.h"
#include "tools/synthgame/synthgame.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr double kStep = 1.0 / 60.0;
constexpr int kFrames = 3600;

// The synthetic game folder, written once per run.
const fs::path& game_dir() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "kvr-game-bench";
        fs::remove_all(d);
        kvr::synth::write_game_folder(d / "game");
        return d;
    }();
    return dir;
}

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GameScreen(benchmark::State& state) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    const int map = static_cast<int>(state.range(0));
    kvr::Options options;
    options.game = game_dir() / "game";
    options.data = fs::path(KVR_SOURCE_DIR) / "share";
    options.save = game_dir() / "save";
    options.renderer = "gl";
    options.fixed_step = true;
    options.mute = true;
    options.seed = 7;
    options.width = 800;
    options.height = 600;
    options.enhanced = state.range(1) != 0;
    for (auto _ : state) {
        kvr::App app(options);
        if (!app.init()) {
            state.SkipWithError("start-up failed");
            return;
        }
        const auto present = [&app] {
            app.renderer->end_window();
            if (app.gl_context) SDL_GL_SwapWindow(app.window);
        };
        const Clock::time_point loading = Clock::now();
        app.start_map(map);
        // One frame of the Loading screen builds the map's scene and
        // simulation.
        double build_s = 0.0;
        while (app.screen == kvr::App::Screen::Loading) {
            const Clock::time_point frame = Clock::now();
            const bool built = app.scene != nullptr;
            app.clock += kStep;
            app.frame(kStep);
            present();
            if (!built && app.scene) build_s = seconds_since(frame);
        }
        const double load_s = seconds_since(loading);
        if (app.screen != kvr::App::Screen::Game) {
            state.SkipWithError("the map did not load");
            return;
        }
        app.autodrive_until = app.game_clock + kFrames * kStep;
        std::vector<double> ms;
        ms.reserve(kFrames);
        for (int i = 0; i < kFrames; ++i) {
            const Clock::time_point start = Clock::now();
            app.clock += kStep;
            app.frame(kStep);
            present();
            ms.push_back(seconds_since(start) * 1000.0);
        }
        std::nth_element(ms.begin(), ms.begin() + kFrames / 2, ms.end());
        const double median = ms[kFrames / 2];
        state.counters["median_ms"] = median;
        state.counters["fps"] = 1000.0 / median;
        state.counters["load_s"] = load_s;
        state.counters["build_s"] = build_s;
    }
}

BENCHMARK(BM_GameScreen)
    ->ArgsProduct({{1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"map", "enhanced"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
