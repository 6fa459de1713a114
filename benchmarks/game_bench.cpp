// Frame time of the Game screen on each map at 800x600 in a headless OpenGL
// window (llvmpipe here), enhanced graphics off and on, over 60 s of game
// time (3600 fixed steps) of automatic driving with full traffic; and the
// time from starting a map to its Game screen, with the part of it that
// builds the map. Also the game program's resident memory after 5 s and
// after 60 s of driving on either back end.
#include <benchmark/benchmark.h>

#include <SDL3/SDL_video.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
// resident memory is read when the mark arrives on its standard error (a
// frame or two later). A process of its own per run, so that nothing of an
// earlier run counts.
void BM_GameMemory(benchmark::State& state) {
    const int map = static_cast<int>(state.range(0));
    const bool vulkan = state.range(1) != 0;
    const fs::path script = game_dir() / "memory.txt";
    std::ofstream(script) << "loadmap " << map
                          << "\nuntil screen=Game 15\nautodrive 5\nlog resident 5\nautodrive 55\n"
                             "log resident 60\nquit\n";
    std::vector<std::string> args = {KVR_PROGRAM,    "--game",       (game_dir() / "game").string(),
                                     "--data",       (fs::path(KVR_SOURCE_DIR) / "share").string(),
                                     "--save",       (game_dir() / "save").string(),
                                     "--renderer",   vulkan ? "vulkan" : "gl",
                                     "--no-rt",      "--no-enhanced", "--mute", "--fixed-step", "--seed", "7",
                                     "--size",       "800x600",      "--script", script.string()};
    std::vector<std::string> env = {"SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy",
                                    "HOME=" + game_dir().string(), "PATH=/usr/bin:/bin"};
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    for (auto _ : state) {
        int pipe_fds[2];
        if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
            state.SkipWithError("no pipe");
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(pipe_fds[1]);
        if (spawned != 0) {
            ::close(pipe_fds[0]);
            state.SkipWithError("the game program did not start");
            return;
        }
        // Reads the log line by line until the program ends or 20 minutes pass.
        double at5 = 0.0, at60 = 0.0, peak = 0.0;
        std::string pending, log;
        const Clock::time_point start = Clock::now();
        while (seconds_since(start) < 1200.0) {
            pollfd p{pipe_fds[0], POLLIN, 0};
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buffer[4096];
            const ssize_t n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
                const std::string line = pending.substr(0, end);
                log += line + "\n";
                if (line.find("script: resident 5") != std::string::npos) at5 = status_mb(pid, "VmRSS");
                if (line.find("script: resident 60") != std::string::npos) {
                    at60 = status_mb(pid, "VmRSS");
                    peak = status_mb(pid, "VmHWM");
                }
            }
        }
        ::close(pipe_fds[0]);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (at5 <= 0.0 || at60 <= 0.0) {
            state.SkipWithError(("no resident memory figures; the program's log:\n" + log).c_str());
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
