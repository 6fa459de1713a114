// The way from the menus into a drive and back, without a window (a fake
// renderer) on the synthetic game folder: the menu music is silent from the
// Loading screen until the menus come back.
#include <gtest/gtest.h>

#include <SDL3/SDL_hints.h>

#include "app/app.h"
#include "gamedata/userdata.h"
#include "tests/app/drive_fixture.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using Screen = App::Screen;
using test::Drive;

// A drive fixture with a driver logged in who passed the licence quiz, on
// the Main screen; the title animation is past the step at which it starts
// the menu music.
struct MenuDrive : Drive {
    MenuDrive() {
        app.profile = new_profile("Ece", "Yılmaz", 12, "İzmir");
        app.quiz_passed = true;
        app.title_time = 2.0;
        app.goto_screen(Screen::Main);
    }
    // The Loading screen's frames up to the Game screen.
    void loading_frames() {
        for (double t : {0.05, 0.11, 1.5}) {
            app.screen_time = t;
            app.game_draw();
        }
        ASSERT_EQ(app.screen, Screen::Game);
    }
};

TEST(DriveAndMenusTest, MenuMusicIsSilentFromTheLoadingScreenUntilTheMenus) {
    SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    MenuDrive d;
    App& a = d.app;
    ASSERT_TRUE(a.audio.init());
    const auto music_plays = [&] { return a.menu_music && a.menu_music->playing(); };
    a.menu_draw();
    ASSERT_TRUE(music_plays());

    // The title animation goes on behind the Loading screen without
    // starting the music again; the drive stays silent.
    a.try_start_map(1);
    EXPECT_FALSE(music_plays());
    ASSERT_NO_FATAL_FAILURE(d.loading_frames());
    EXPECT_FALSE(music_plays());
    a.intro_played = true;
    d.run(30);
    EXPECT_FALSE(music_plays());
    // Back on Main the music plays again.
    a.exit_to_menu();
    EXPECT_EQ(a.screen, Screen::Main);
    EXPECT_TRUE(music_plays());

    // A map a script starts while the menu music plays is silent too.
    a.script.steps = parse_script("loadmap 2");
    a.run_script(test::kDriveStep);
    EXPECT_EQ(a.screen, Screen::Loading);
    EXPECT_FALSE(music_plays());
    ASSERT_NO_FATAL_FAILURE(d.loading_frames());
    EXPECT_FALSE(music_plays());
}

}  // namespace
}  // namespace kvr
