// An application object on a game folder without a window: a fake renderer,
// the folder's configuration, question bank, executable texts and the
// project's maps, loaded as start-up would; helpers to load a map, run game
// updates, press keys and capture the log.
#pragma once

#include <gtest/gtest.h>

#include <SDL3/SDL_events.h>

#include <filesystem>
#include <memory>
#include <string>

#include "app/app.h"
#include "gamedata/fs.h"
#include "tests/app/fake_renderer.h"
#include "tests/support/test_support.h"

namespace kvr::test {

// The fixed time step of the game updates.
inline constexpr double kDriveStep = 1.0 / 60.0;

// An application with a fake renderer and the game data of a folder, as
// start-up would load them.
struct Drive {
    test::TempDir save;
    App app;
    FakeRenderer* fake = nullptr;

    explicit Drive(const std::filesystem::path& game = test::synthetic_game_dir()) : app(options(game)) {
        auto renderer = std::make_unique<FakeRenderer>();
        fake = renderer.get();
        app.renderer = std::move(renderer);
        app.fs = std::make_unique<GameFs>(game);
        app.vdd = parse_vdd(read_text(app.fs->need("QV.vdd")));
        app.maps = load_maps(test::source_dir() / "share" / "maps.json");
        app.exe = std::make_unique<ExeStrings>(app.fs->need("Kavrel.exe"));
        app.questions = parse_sorubank(read_file(app.fs->need("Data\\SoruBank.dat")));
        app.profiles_path = save.path() / "UserData.dat";
    }
    static Options options(const std::filesystem::path& game) {
        Options o;
        o.seed = 7;
        o.game = game;
        return o;
    }
    // start_map, then the Loading screen's steps until the Game screen.
    void load(int map) {
        app.start_map(map);
        for (double t : {0.05, 0.11, 1.5}) {
            app.screen_time = t;
            app.game_draw();
        }
    }
    // Game updates with the introduction already over.
    void run(int frames) {
        for (int i = 0; i < frames; ++i) app.game_update(kDriveStep);
    }
    template <typename F>
    std::string log_of(F f) {
        testing::internal::CaptureStderr();
        f();
        return testing::internal::GetCapturedStderr();
    }
    void key(SDL_Keycode k, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_EVENT_KEY_DOWN : SDL_EVENT_KEY_UP;
        e.key.key = k;
        app.handle(e);
    }
};

}  // namespace kvr::test
