// What the benchmarks of the game program share: the synthetic game folder,
// the options of a headless drive, one fixed step of the program, and the
// median frame of a stretch of automatic driving.
#pragma once

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "app/app.h"
#include "tools/synthgame/synthgame.h"

namespace kvr::bench {

inline constexpr double kStep = 1.0 / 60.0;

// The synthetic game folder (in "game") with room for the profiles, written
// once per run and removed at its end.
inline const std::filesystem::path& game_dir() {
    struct GameDir {
        GameDir()
            : path(std::filesystem::temp_directory_path() / ("kvr-game-bench-" + std::to_string(::getpid()))) {
            std::filesystem::remove_all(path);
            synth::write_game_folder(path / "game");
        }
        ~GameDir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
        GameDir(const GameDir&) = delete;
        GameDir& operator=(const GameDir&) = delete;
        std::filesystem::path path;
    };
    static const GameDir dir;
    return dir.path;
}

// A headless drive on `renderer` ("gl" or "vulkan") at 800x600: the
// synthetic game, fixed steps, seed 7, no sound.
inline Options drive_options(const std::string& renderer, bool enhanced) {
    Options options;
    options.game = game_dir() / "game";
    options.data = std::filesystem::path(KVR_SOURCE_DIR) / "share";
    options.save = game_dir() / "save";
    options.renderer = renderer;
    options.fixed_step = true;
    options.mute = true;
    options.seed = 7;
    options.width = 800;
    options.height = 600;
    options.enhanced = enhanced;
    return options;
}

// One fixed step of the program's loop: the frame, drawn and presented.
inline void step(App& app) {
    app.clock += kStep;
    app.frame(kStep);
    app.present();
}

// The median time in ms of `frames` steps of automatic driving.
inline double median_frame_ms(App& app, int frames) {
    using Clock = std::chrono::steady_clock;
    app.autodrive_until = app.game_clock + frames * kStep;
    std::vector<double> ms;
    ms.reserve(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        const Clock::time_point start = Clock::now();
        step(app);
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::nth_element(ms.begin(), ms.begin() + frames / 2, ms.end());
    return ms[static_cast<std::size_t>(frames / 2)];
}

}  // namespace kvr::bench
