// The way from the menus into a drive and back, without a window (a fake
// renderer) on the synthetic game folder: the menu music is silent from the
// Loading screen until the menus come back, and a failed profile save is
// told on a menu screen only, unless a later save succeeded meanwhile.
#include <gtest/gtest.h>

#include <SDL3/SDL_hints.h>
#include <SDL3/SDL_keycode.h>

#include "app/app.h"
#include "gamedata/fs.h"
#include "gamedata/userdata.h"
#include "tests/app/drive_fixture.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Screen = App::Screen;
using test::Drive;

// The box of a failed save, as the menus show it.
constexpr const char* kSaveFailedTitle = "Uyarı";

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
            ASSERT_TRUE(app.message_text.empty()) << "a box over the Loading screen at " << t;
        }
        ASSERT_EQ(app.screen, Screen::Game);
    }
    // Saving fails while a folder stands where the temporary file goes.
    void block_saving(bool on) {
        fs::path tmp = app.profiles_path;
        tmp += ".tmp";
        if (on) {
            fs::create_directory(tmp);
        } else {
            fs::remove(tmp);
        }
    }
    bool save_box_shown() const { return app.message_title == kSaveFailedTitle && !app.message_text.empty(); }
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

TEST(DriveAndMenusTest, FailedSaveIsToldOnTheMenusUnlessALaterSaveSucceeded) {
    MenuDrive d;
    App& a = d.app;
    // The map start's save fails; the Loading and Game screens show no box.
    d.block_saving(true);
    a.try_start_map(1);
    EXPECT_FALSE(fs::exists(a.profiles_path));
    ASSERT_NO_FATAL_FAILURE(d.loading_frames());
    a.intro_played = true;
    d.run(5);
    EXPECT_TRUE(a.message_text.empty());
    // The map-end unlock saves, now with success: nothing is told.
    d.block_saving(false);
    a.required_points = 80;
    a.sim->rules.score = 80;
    a.map_end();
    ASSERT_EQ(parse_profiles(read_file(a.profiles_path)).at(0).unlocked(), 2);
    d.block_saving(true);
    a.exit_to_menu();  // fails, but is told on Main
    EXPECT_TRUE(a.message_text.empty());
    a.menu_draw();
    EXPECT_TRUE(d.save_box_shown());
    a.menu_click({0, 0}, false);
    a.menu_draw();
    EXPECT_TRUE(a.message_text.empty()) << "told once";

    // The map-end unlock fails and leaving the drive saves: no box on Main.
    a.try_start_map(2);
    ASSERT_NO_FATAL_FAILURE(d.loading_frames());
    a.map_index = 2;
    a.sim->rules.score = 1000;
    a.map_end();
    EXPECT_EQ(a.profile->unlocked(), 3);
    EXPECT_EQ(parse_profiles(read_file(a.profiles_path)).at(0).unlocked(), 2);
    d.block_saving(false);
    a.exit_to_menu();
    EXPECT_EQ(parse_profiles(read_file(a.profiles_path)).at(0).unlocked(), 3);
    a.menu_draw();
    EXPECT_TRUE(a.message_text.empty());

    // Another box open on the menus: the save's box follows once it closed.
    d.block_saving(true);
    a.message_box("Metin", "Başlık");
    a.save_profile();
    a.menu_draw();
    EXPECT_EQ(a.message_text, "Metin");
    a.menu_key(SDLK_RETURN);
    a.menu_draw();
    EXPECT_TRUE(d.save_box_shown());
}

// The score handed to the profile merge is the session's total of passed
// maps: a stored code worth less than it is written again, which here shows
// as its length byte (255, beyond the code's area of 100) made exact.
TEST(DriveAndMenusTest, SaveHandsTheSessionTotalToTheMerge) {
    constexpr std::size_t kKeyLength = 170;  // the code's length byte in the record
    struct Case {
        const char* what;
        int session_total;
        std::uint8_t length_after;
    };
    const Case cases[] = {
        {"total above the stored code's 0", 80, 100},
        {"total equal to it", 0, 255},
    };
    for (const Case& c : cases) {
        MenuDrive d;
        App& a = d.app;
        Profile p = new_profile("Ece", "Yılmaz", 12, "İzmir");
        p.set_id(1);
        p.set_key(std::string(100, '0'));
        p.record[kKeyLength] = 255;
        a.profiles = {p};
        a.profile = p;
        a.map_scores = {c.session_total, 0, 0, 0};
        ASSERT_EQ(a.session_total(), c.session_total);
        a.save_profile();
        const auto stored = parse_profiles(read_file(a.profiles_path));
        ASSERT_EQ(stored.size(), 1u) << c.what;
        EXPECT_EQ(stored[0].record[kKeyLength], c.length_after) << c.what;
        EXPECT_EQ(stored[0].key(), std::string(100, '0')) << c.what;
    }
}

}  // namespace
}  // namespace kvr
