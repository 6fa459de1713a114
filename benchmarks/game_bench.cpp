// Frame time of the Game screen on each map at 800x600 in a headless OpenGL
// window (llvmpipe here), enhanced graphics off and on, over 60 s of game
// time (3600 fixed steps) of automatic driving with full traffic; and the
// time from starting a map to its Game screen, with the part of it that
// builds the map. Also the game program's resident memory after 5 s and
// after 60 s of driving on either back end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "benchmarks/game_drive.h"
#include "tests/support/program_run.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kvr::bench::game_dir;

constexpr int kFrames = 3600;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_GameScreen(benchmark::State& state) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    const int map = static_cast<int>(state.range(0));
    const kvr::Options options = kvr::bench::drive_options("gl", state.range(1) != 0);
    for (auto _ : state) {
        kvr::App app(options);
        if (!app.init()) {
            state.SkipWithError("start-up failed");
            return;
        }
        const Clock::time_point loading = Clock::now();
        app.start_map(map);
        // One frame of the Loading screen builds the map's scene and
        // simulation.
        double build_s = 0.0;
        while (app.screen == kvr::App::Screen::Loading) {
            const Clock::time_point frame = Clock::now();
            const bool built = app.scene != nullptr;
            kvr::bench::step(app);
            if (!built && app.scene) build_s = seconds_since(frame);
        }
        const double load_s = seconds_since(loading);
        if (app.screen != kvr::App::Screen::Game) {
            state.SkipWithError("the map did not load");
            return;
        }
        const double median = kvr::bench::median_frame_ms(app, kFrames);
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

// A value in kB of /proc/<pid>/status ("VmRSS", "VmHWM"), in MB; 0 when the
// process is gone.
double status_mb(pid_t pid, const std::string& field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::strtod(line.c_str() + field.size() + 1, nullptr) / 1024.0;
    }
    return 0.0;
}

// The game program drives a map with automatic driving and full traffic
// (fixed steps, seed 7, 800x600, enhanced graphics and sound off, no ray
// tracing) and logs a mark after 5 s and after 60 s of game time; its
// resident memory is read when the mark shows in its log (a frame or two
// later). A process of its own per run, so that nothing of an earlier run
// counts.
void BM_GameMemory(benchmark::State& state) {
    const int map = static_cast<int>(state.range(0));
    const bool vulkan = state.range(1) != 0;
    const fs::path script = game_dir() / "memory.txt";
    std::ofstream(script) << "loadmap " << map
                          << "\nuntil screen=Game 15\nautodrive 5\nlog resident 5\nautodrive 55\n"
                             "log resident 60\nquit\n";
    const std::vector<std::string> args = {KVR_PROGRAM,    "--game",       (game_dir() / "game").string(),
                                           "--data",       (fs::path(KVR_SOURCE_DIR) / "share").string(),
                                           "--save",       (game_dir() / "save").string(),
                                           "--renderer",   vulkan ? "vulkan" : "gl",
                                           "--no-rt",      "--no-enhanced", "--mute", "--fixed-step", "--seed", "7",
                                           "--size",       "800x600",      "--script", script.string()};
    const std::vector<std::string> env = {"SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                          "HOME=" + game_dir().string(), "PATH=/usr/bin:/bin"};

    for (auto _ : state) {
        double at5 = 0.0, at60 = 0.0, peak = 0.0;
        const auto read_marks = [&](pid_t pid, const std::string& log) {
            if (at5 <= 0.0 && log.find("script: resident 5\n") != std::string::npos) at5 = status_mb(pid, "VmRSS");
            if (at60 <= 0.0 && log.find("script: resident 60\n") != std::string::npos) {
                at60 = status_mb(pid, "VmRSS");
                peak = status_mb(pid, "VmHWM");
            }
        };
        const kvr::test::ProgramRun run =
            kvr::test::run_program(args, env, game_dir(), std::chrono::minutes(20), read_marks);
        if (!run.started) {
            state.SkipWithError("the game program did not start");
            return;
        }
        if (at5 <= 0.0 || at60 <= 0.0) {
            state.SkipWithError(("no resident memory figures; the program's log:\n" + run.err).c_str());
            return;
        }
        state.counters["rss_5s_mb"] = at5;
        state.counters["rss_60s_mb"] = at60;
        state.counters["growth"] = at60 / at5;
        state.counters["peak_mb"] = peak;
    }
    state.SetLabel(vulkan ? "Vulkan" : "OpenGL");
}

BENCHMARK(BM_GameMemory)
    ->ArgsProduct({{1, 4}, {0, 1}})
    ->ArgNames({"map", "vulkan"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
