// One drive in the application object, without a window (a fake renderer)
// on the synthetic game folder: starting a map and its Loading screen, a
// failed load, the end of a map (failure and its retry, success, unlocking
// and saving the next map), closing the report, the time limit, the game's
// keys and driving input, and a drive without a player car.
#include "app/app.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_joystick.h>
#include <SDL3/SDL_keycode.h>

#include "app/autodrive.h"
#include "gamedata/fs.h"
#include "gamedata/userdata.h"
#include "tests/app/drive_fixture.h"
#include "tests/app/fake_renderer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Time step for the tests that call run_script directly; a sixtieth of a second, one frame at 60
// Hz.
constexpr double kStep = 1.0 / 60.0;

using test::Drive;

// start_map stores the number in map_index and load_index before the lookup throws, while the
// screen, time limit and required points keep the values they had before a map was started. A
// caller that catches the exception must therefore not take map_index for a map that exists.
TEST(GameFlowTest, MapOutsideTheListThrowsAfterSettingOnlyTheIndex) {
    Drive d;
    // Maps count from 1 and the list has four, so 0 and 5 are the nearest numbers outside it on
    // either side.
    for (int n : {0, -1, 5, 1000}) {
        EXPECT_THROW(d.app.start_map(n), std::out_of_range) << n;
        EXPECT_EQ(d.app.map_index, n);
        EXPECT_EQ(d.app.load_index, n);
        EXPECT_EQ(d.app.screen, App::Screen::Title);
        EXPECT_DOUBLE_EQ(d.app.time_limit_s, 240);
        EXPECT_EQ(d.app.required_points, 150);
    }
    // The script's loadmap reports it as a failed line.
    d.app.script.steps = parse_script("loadmap 5");
    // run_script catches the exception start_map lets out: the script ends with exit code 3 and a
    // log line naming the script line, instead of the program stopping.
    const std::string log = d.log_of([&] { d.app.run_script(kStep); });
    EXPECT_EQ(d.app.exit_code, 3);
    EXPECT_NE(log.find("error script line 1: map 5 is not in maps.json\n"), std::string::npos) << log;
}

TEST(GameFlowTest, LoadingBuildsTheMapAfterATenthAndShowsTheGameAfterTheShortestTime) {
    Drive d;
    // These flags, the hints and the clock start at the opposite of what loading must leave, so
    // the checks at the end fail if loading skips one of the resets.
    d.app.show_controls = d.app.report_open = d.app.hold_up = d.app.hold_brake = true;
    d.app.show_hints = false;
    d.app.game_clock = 99;
    d.app.start_map(2);
    EXPECT_EQ(d.app.screen, App::Screen::Loading);
    EXPECT_DOUBLE_EQ(d.app.time_limit_s, 300);
    EXPECT_EQ(d.app.required_points, 90);
    struct Step {
        double screen_time;
        bool built;
        App::Screen screen;
    };
    // Both limits are pinned from each side. Building needs more than 0.1 s, so 0.1 itself still
    // shows only the Loading screen and 0.11 builds; the change to the game comes at 1.5 s
    // inclusive, with 1.49 still loading.
    const Step steps[] = {
        {0.05, false, App::Screen::Loading}, {0.1, false, App::Screen::Loading},
        {0.11, true, App::Screen::Loading},  {1.49, true, App::Screen::Loading},
        {1.5, true, App::Screen::Game},
    };
    // Collected over all five draws, since the line about the loaded map is written by just one of
    // them.
    std::string log;
    for (const Step& s : steps) {
        // Setting screen_time by hand replaces waiting: game_draw reads it and does both the
        // building and the change of screen, so one draw per row is enough.
        d.app.screen_time = s.screen_time;
        log += d.log_of([&] { d.app.game_draw(); });
        EXPECT_EQ(d.app.scene != nullptr, s.built) << s.screen_time;
        EXPECT_EQ(d.app.sim != nullptr, s.built) << s.screen_time;
        EXPECT_EQ(d.app.screen, s.screen) << s.screen_time;
    }
    EXPECT_NE(log.find("info  map 2 'Martı Koyu' loaded: limit 300 s, required 90 points\n"), std::string::npos)
        << log;
    EXPECT_EQ(d.app.scene->camera_mode, 1);
    EXPECT_FALSE(d.app.show_controls || d.app.report_open || d.app.hold_up || d.app.hold_brake);
    EXPECT_TRUE(d.app.show_hints);
    EXPECT_DOUBLE_EQ(d.app.game_clock, 0);
    // The application's own count has to start level with the new simulation's; a difference here
    // would mean a count carried over from before the load.
    EXPECT_EQ(d.app.pedestrian_warnings, d.app.sim->pedestrian_warnings);

    // Starting another map discards this one before its Loading screen.
    d.app.start_map(1);
    EXPECT_EQ(d.app.scene, nullptr);
    EXPECT_EQ(d.app.sim, nullptr);
}

TEST(GameFlowTest, MapThatFailsToLoadShowsTheErrorOnTheMainScreenAndSavesNothing) {
    // The test deletes a file, so it works on its own copy of the game folder; the synthetic
    // folder is shared with the other tests.
    test::TempDir copy;
    fs::copy(test::synthetic_game_dir(), copy.path(), fs::copy_options::recursive);
    // GameFs turns the game's backslash path into the real path on disk, which may be spelled
    // differently, and gives nothing if the file is absent.
    const auto lamp = GameFs(copy.path()).find("Bolumler\\Diger\\lamba.3ds");
    ASSERT_TRUE(lamp);
    fs::remove(*lamp);
    Drive d(copy.path());
    // A driver is present on purpose: without one nothing would be saved anyway, and the missing
    // profiles file at the end would prove nothing.
    d.app.profile = new_profile("Ece", "Yılmaz", 12, "İzmir");
    d.app.start_map(1);
    // Past the tenth of a second after which the map is built, so the next draw attempts the load
    // and meets the missing model.
    d.app.screen_time = 0.2;
    const std::string log = d.log_of([&] { d.app.game_draw(); });
    EXPECT_EQ(d.app.screen, App::Screen::Main);
    EXPECT_EQ(d.app.message_title, "Hata");
    EXPECT_FALSE(d.app.message_text.empty());
    EXPECT_NE(log.find("error map load: " + d.app.message_text + "\n"), std::string::npos) << log;
    EXPECT_EQ(d.app.sim, nullptr);
    EXPECT_FALSE(fs::exists(d.app.profiles_path));
}

// A failed map is retried in the same Sim. map_end itself clears the score, driving time and
// answered questions, opens the report and pauses; Enter later only closes the report and lets the
// drive go on, because report_next_map is the map already loaded.
TEST(GameFlowTest, FailedMapReportsAndItsRetryKeepsTheTraffic) {
    Drive d;
    d.load(1);
    d.app.intro_played = true;
    // Lets the traffic drive on for a while first, so that cars put back at their starting places
    // would show up in the comparison at the end.
    d.run(30);
    // Kept to compare identity after the retry: the same address means the simulation was not
    // built anew.
    Sim* sim = d.app.sim.get();
    sim->rules.score = 79;  // one below the required 80
    sim->driving_time = 50;
    d.app.answered = {31};
    const std::string log = d.log_of([&] { d.app.map_end(); });
    EXPECT_NE(log.find("info  map 1 failed: 79 < 80 points\n"), std::string::npos) << log;
    EXPECT_TRUE(d.app.report_open);
    EXPECT_EQ(d.app.report_next_map, 1);
    EXPECT_EQ(sim->rules.score, 0);
    EXPECT_DOUBLE_EQ(sim->driving_time, 0);
    EXPECT_TRUE(d.app.answered.empty());
    EXPECT_TRUE(sim->paused);
    EXPECT_NE(d.app.report_text.find("PERFORMANSIN"), std::string::npos);
    // A failed map leaves the session's scores untouched, so the 79 points count nowhere.
    EXPECT_EQ(d.app.map_scores, (std::array<int, 4>{}));

    // The failed map's cutscene runs first; Enter waits for its end.
    EXPECT_TRUE(d.app.cutscene);
    d.key(SDLK_RETURN);
    EXPECT_TRUE(d.app.report_open);
    // The bound makes a cutscene that never ends fail the check below instead of hanging the test.
    for (int i = 0; i < 6000 && d.app.cutscene; ++i) d.run(1);
    EXPECT_FALSE(d.app.cutscene);

    std::vector<glm::vec3> places;
    // Cars without a body get a zero entry so that the indices of places and sim->cars stay in
    // step.
    for (const Car& c : sim->cars) places.push_back(c.body ? c.body->position() : glm::vec3(0));
    d.key(SDLK_SPACE);  // every key but Enter is ignored under the report
    EXPECT_TRUE(d.app.report_open);
    d.key(SDLK_RETURN);
    EXPECT_FALSE(d.app.report_open);
    EXPECT_EQ(d.app.sim.get(), sim);
    EXPECT_FALSE(sim->paused);
    // The choices after a map belong to a passed one; the retry goes straight back to driving.
    EXPECT_FALSE(d.app.menu_question);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (sim->cars[i].body) {
            EXPECT_EQ(sim->cars[i].body->position(), places[i]) << i;
        }
    }
}

// One loaded map serves every row: map_end works from map_index, required_points, the score and
// the profile, which each row sets by hand. map_scores is deliberately not reset, because the
// session total after the loop depends on it.
TEST(GameFlowTest, PassedMapScoresUnlocksTheNextAndSavesIt) {
    Drive d;
    d.load(1);
    Sim* sim = d.app.sim.get();
    struct Case {
        const char* what;
        int map;
        int unlocked_before;
        int score;
        int unlocked_after;
        bool saved;
        bool choices_after_speech;
    };
    // Reaching the required points exactly is enough, as 80 of 80 passes. Passing map n raises the
    // unlocked map to n + 1 but never lowers it and never goes beyond 4, and the profile is
    // written only when that number changes: map 1 with 3 unlocked stays at 3 and saves nothing.
    const Case cases[] = {
        {"map 1 with the points exactly", 1, 1, 80, 2, true, true},
        {"map 2", 2, 2, 95, 3, true, true},
        {"map 3 opens its choices at once", 3, 3, 300, 4, true, false},
        {"map 4 unlocks nothing", 4, 4, 90, 4, false, true},
        {"replaying map 1 changes nothing", 1, 3, 120, 3, false, true},
    };
    for (const Case& c : cases) {
        // Without removing the file, one written by an earlier row would pass for a save of this
        // row. The cleared list likewise makes the single stored profile below this row's own.
        fs::remove(d.app.profiles_path);
        d.app.profiles.clear();
        Profile p = new_profile("Ece", "Yılmaz", 12, "İzmir");
        p.set_unlocked(c.unlocked_before);
        d.app.profile = p;
        d.app.map_index = c.map;
        // start_map is not called for the row's map, so its required points are not taken over;
        // the fixed 80 stands in for them.
        d.app.required_points = 80;
        d.app.choices_after_speech = d.app.menu_question = false;
        // Undoes the pause left by the row before, so the pause checked below comes from this
        // map_end.
        sim->set_paused(false);
        sim->rules.score = c.score;
        const std::string log = d.log_of([&] { d.app.map_end(); });
        EXPECT_NE(log.find(fmt::format("info  map {} passed with {} points\n", c.map, c.score)), std::string::npos)
            << c.what << "\n" << log;
        EXPECT_EQ(d.app.map_scores[std::size_t(c.map - 1)], c.score) << c.what;
        EXPECT_EQ(d.app.profile->unlocked(), c.unlocked_after) << c.what;
        EXPECT_EQ(fs::exists(d.app.profiles_path), c.saved) << c.what;
        if (c.saved) {
            const auto stored = parse_profiles(read_file(d.app.profiles_path));
            ASSERT_EQ(stored.size(), 1u) << c.what;
            EXPECT_EQ(stored[0].unlocked(), c.unlocked_after) << c.what;
            EXPECT_EQ(stored[0].name(), "Ece");
        }
        EXPECT_TRUE(d.app.menu_question) << c.what;
        EXPECT_TRUE(sim->paused) << c.what;
        EXPECT_EQ(d.app.choices_after_speech, c.choices_after_speech) << c.what;
        EXPECT_FALSE(d.app.report_open) << c.what;
    }
    // The replay's 120 replaces the 80 first scored on map 1 rather than adding to it, which gives
    // 605.
    EXPECT_EQ(d.app.session_total(), 120 + 95 + 300 + 90);

    // Without a driver nothing is saved.
    fs::remove(d.app.profiles_path);
    d.app.profile.reset();
    d.app.map_index = 1;
    d.app.map_end();
    EXPECT_FALSE(fs::exists(d.app.profiles_path));
}

// The closing text is hidden only if the value of Logo is the whole word false in upper, lower or
// mixed case. Other words, a longer word that merely begins with it, and a missing line all show
// the text.
TEST(GameFlowTest, ClosingTextOfTheLastMapFollowsTheLogoSetting) {
    Drive d;
    d.load(1);
    const std::string base = read_text(d.app.fs->need("QV.vdd"));
    struct Case {
        const char* logo;  // nullptr: no Logo line
        bool shown;
    };
    const Case cases[] = {{"True", true}, {"false", false}, {"FALSE", false}, {"False", false},
                          {"no", true},   {"falsely", true}, {nullptr, true}};
    for (const Case& c : cases) {
        std::string text = base;
        const std::size_t at = text.find("Logo=True");
        ASSERT_NE(at, std::string::npos);
        // The 9 characters are the length of "Logo=True". For the row without a value the line
        // gets another key instead of being cut, so the lines around it keep their structure.
        text.replace(at, 9, c.logo ? std::string("Logo=") + c.logo : std::string("Lago=1"));
        d.app.vdd = parse_vdd(text);
        d.app.show_final = false;
        // The closing text belongs to map 4, the last one, and 1000 points make sure it counts as
        // passed.
        d.app.map_index = 4;
        d.app.sim->rules.score = 1000;
        d.app.map_end();
        EXPECT_EQ(d.app.show_final, c.shown) << (c.logo ? c.logo : "none");
    }
}

// Enter on the report starts report_next_map when it is not the current map. If that number is not
// in the list, the error becomes a message on the main screen, and the old drive is already gone
// by then.
TEST(GameFlowTest, ReportOfAMapPastTheListReturnsToTheMenus) {
    Drive d;
    d.load(1);
    d.app.report_open = true;
    d.app.report_next_map = 5;  // after the last map of maps.json
    d.key(SDLK_RETURN);
    EXPECT_EQ(d.app.screen, App::Screen::Main);
    EXPECT_EQ(d.app.message_title, "Hata");
    EXPECT_EQ(d.app.message_text, "map 5 is not in maps.json");
    EXPECT_EQ(d.app.scene, nullptr);
    EXPECT_EQ(d.app.sim, nullptr);

    // The next map of the list is started.
    d.load(1);
    d.app.report_open = true;
    d.app.report_next_map = 2;
    d.key(SDLK_RETURN);
    EXPECT_EQ(d.app.screen, App::Screen::Loading);
    EXPECT_EQ(d.app.map_index, 2);
}

TEST(GameFlowTest, TimeLimitEndsTheMapOnlyWhenNothingHoldsItBack) {
    struct Case {
        const char* what;
        void (*hold)(App&);
        bool ends;
    };
    const Case cases[] = {
        {"free", [](App&) {}, true},
        {"paused", [](App& a) { a.sim->set_paused(true); }, false},
        {"speaking", [](App& a) { a.speech_until = a.game_clock + 10; }, false},
        {"clip waiting", [](App& a) { a.pending_file = "x.wav", a.pending_at = a.game_clock + 10; }, false},
        {"cutscene", [](App& a) { a.cutscene = true, a.speech_until = a.game_clock + 10; }, false},
        {"report open", [](App& a) { a.report_open = true; }, false},
        {"map already ended", [](App& a) { a.menu_question = true; }, false},
    };
    Drive d;
    d.load(1);
    d.app.intro_played = true;
    for (const Case& c : cases) {
        // Each row starts from a drive that nothing holds back. The first row ends the map, which
        // leaves the report open, the cutscene running and the simulation paused; without this
        // reset the later rows would be held back by those instead of their own condition.
        d.app.report_open = d.app.menu_question = d.app.cutscene = false;
        d.app.pending_file.clear();
        d.app.speech_until = 0;
        d.app.sim->set_paused(false);
        // Driving time already equals the limit, so one step is enough to end the map. The score
        // is still below the required points, so the end is a failure and shows itself by the
        // report opening.
        d.app.time_limit_s = 1;
        d.app.sim->driving_time = 1;
        c.hold(d.app);
        // One row opens the report itself; only a report that was closed before the step and open
        // after it counts as an ended map.
        const bool was_open = d.app.report_open;
        d.run(1);
        EXPECT_EQ(d.app.report_open && !was_open, c.ends) << c.what;
    }
}

TEST(GameFlowTest, KeysAreRecordedAlwaysButActOnlyWhenTheGameListens) {
    Drive d;
    d.load(1);
    d.app.intro_played = true;
    App& a = d.app;

    d.key(SDLK_UP);
    d.key(SDLK_F);
    EXPECT_TRUE(a.drive_input().forward);
    EXPECT_TRUE(a.drive_input().brake);
    a.speech_until = a.game_clock + 5;  // a speech: neutral input, commands ignored
    const DriveInput quiet = a.drive_input();
    EXPECT_FALSE(quiet.forward || quiet.brake || quiet.back || quiet.steer_minus || quiet.steer_plus);
    d.key(SDLK_F1);
    EXPECT_FALSE(a.show_controls);
    // If the release were dropped during the speech, hold_up would stay set and the car would
    // drive off by itself once the speech is over.
    d.key(SDLK_UP, false);  // releases are still recorded
    EXPECT_FALSE(a.hold_up);
    a.speech_until = 0;

    d.key(SDLK_F1);
    d.key(SDLK_F2);
    d.key(SDLK_F3);
    EXPECT_TRUE(a.show_controls && a.show_map_info);
    EXPECT_FALSE(a.show_hints);

    d.key(SDLK_SPACE);
    EXPECT_TRUE(a.sim->paused);
    // Resuming has to clear the marked sign, so one is set while the drive is paused.
    a.marked_sign = 3;
    d.key(SDLK_SPACE);
    EXPECT_FALSE(a.sim->paused);
    EXPECT_FALSE(a.marked_sign);
    a.menu_question = true;  // a map that has ended stays paused
    a.sim->set_paused(true);
    d.key(SDLK_SPACE);
    EXPECT_TRUE(a.sim->paused);
    a.menu_question = false;
    a.sim->set_paused(false);

    // F4 ends the map only with the points and while driving.
    a.sim->rules.score = 79;
    d.key(SDLK_F4);
    EXPECT_FALSE(a.menu_question);
    a.sim->rules.score = 80;
    a.sim->set_paused(true);
    d.key(SDLK_F4);
    EXPECT_FALSE(a.menu_question);
    a.sim->set_paused(false);
    d.key(SDLK_F4);
    EXPECT_TRUE(a.menu_question);
    EXPECT_EQ(a.map_scores[0], 80);
    a.speech_until = 0;  // the praise for the passed map has ended

    // Six presses reach silence from the starting volume and twelve lead from there to full
    // volume; both ends must be met exactly, without a rounding remainder or an overshoot.
    for (int i = 0; i < 6; ++i) d.key(SDLK_X);
    EXPECT_FLOAT_EQ(a.music_volume, 0.0f);
    for (int i = 0; i < 12; ++i) d.key(SDLK_Z);
    EXPECT_FLOAT_EQ(a.music_volume, 1.0f);

    // The notices are the executable's texts, else the built-in ones.
    d.key(SDLK_J);
    EXPECT_TRUE(a.joystick_mode);
    // The fallback "-" differs from the built-in notice, so this check cannot pass by both sides
    // falling back.
    EXPECT_EQ(a.sim->rules.notices.back().text, a.exe->ansi_or(0x52EA78, "-"));
    d.key(SDLK_J);
    EXPECT_EQ(a.sim->rules.notices.back().text, a.exe->ansi_or(0x52EA94, "-"));
    a.exe.reset();
    d.key(SDLK_J);
    EXPECT_EQ(a.sim->rules.notices.back().text, "Joystick Modu Açık");
    d.key(SDLK_J);
    EXPECT_EQ(a.sim->rules.notices.back().text, "Klavye Modu Açık");
    EXPECT_FALSE(a.joystick_mode);
}

// In joystick mode the stick's axes steer and drive, button 0 brakes and
// button 1 pauses like the space key.
TEST(GameFlowTest, JoystickDrivesInJoystickMode) {
    Drive d;
    d.load(1);
    App& a = d.app;
    a.intro_played = true;
    ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK)) << SDL_GetError();
    SDL_VirtualJoystickDesc desc;
    // SDL requires this before the fields are filled: it clears the description and records the
    // size of the structure, which SDL checks when attaching.
    SDL_INIT_INTERFACE(&desc);
    desc.type = SDL_JOYSTICK_TYPE_GAMEPAD;
    desc.naxes = 2;
    desc.nbuttons = 2;
    const SDL_JoystickID id = SDL_AttachVirtualJoystick(&desc);
    ASSERT_NE(id, 0u) << SDL_GetError();
    a.joystick = SDL_OpenJoystick(id);  // closed by the application
    ASSERT_NE(a.joystick, nullptr) << SDL_GetError();
    // The axis range maps to -100..100: 32767 gives 100, and -16384 / 32767 * 100 gives about
    // -50.002, hence the tolerance in the check of the throttle.
    SDL_SetJoystickVirtualAxis(a.joystick, 0, 32767);
    SDL_SetJoystickVirtualAxis(a.joystick, 1, -16384);
    SDL_SetJoystickVirtualButton(a.joystick, 0, true);
    // Values set on a virtual joystick become readable only after an update.
    SDL_UpdateJoysticks();

    EXPECT_FALSE(a.drive_input().analog);  // the keys drive until j
    d.key(SDLK_J);
    DriveInput in = a.drive_input();
    EXPECT_TRUE(in.analog);
    EXPECT_FLOAT_EQ(in.steer_axis, 100.0f);
    EXPECT_NEAR(in.throttle_axis, -50.0f, 0.01f);
    EXPECT_TRUE(in.brake);
    a.report_open = true;  // neutral under the report
    in = a.drive_input();
    EXPECT_FALSE(in.analog || in.brake);
    EXPECT_EQ(in.steer_axis, 0.0f);
    a.report_open = false;

    // Pausing reacts to the press event passed to handle, while braking is read from the state of
    // the held button in drive_input. The two paths are therefore tested separately.
    SDL_Event press{};
    press.type = SDL_EVENT_JOYSTICK_BUTTON_DOWN;
    press.jbutton.button = 1;
    a.handle(press);
    EXPECT_TRUE(a.sim->paused);
    // The drive is paused at this point, so a wrongly accepted button would show by resuming it.
    press.jbutton.button = 0;  // not a pause button
    a.handle(press);
    EXPECT_TRUE(a.sim->paused);
    d.key(SDLK_J);  // back to the keys: the button does nothing
    press.jbutton.button = 1;
    a.handle(press);
    EXPECT_TRUE(a.sim->paused);
}

// The HUD's parts that come and go: the blinking next-map hint, the F-key
// panels and notices (hidden by the report) and the pause sign. Texts are
// found by where their quads lie on the 800x600 canvas.
TEST(GameFlowTest, HudShowsItsPartsOnlyWhenDue) {
    Drive d;
    d.load(1);
    App& a = d.app;
    // The checks below look for text quads, so the text drawing has to be set up on the fake
    // renderer first.
    ASSERT_TRUE(a.text.init(*a.renderer));
    a.intro_played = true;
    // A quad of text whose right edge, left edge or middle (by alignment)
    // is at x and whose top is at y (the shadow lies 2 pixels up and left).
    const auto drawn = [&d](float x, float y, int alignment) {
        for (const FakeRenderer::Quad& q : d.fake->quads) {
            const float at = alignment == 1 ? q.rect.x + q.rect.z : alignment == 2 ? q.rect.x + q.rect.z / 2 : q.rect.x;
            if (std::abs(at - x) < 0.6f && std::abs(q.rect.y - y) < 0.6f && q.texture != 0) return true;
        }
        return false;
    };
    struct Case {
        const char* what;
        int map;
        int score;
        double clock;
        bool ended, report, paused;
        bool next_hint, f_hints, pause_sign, status;
    };
    // The next-map hint needs the points, a following map, a map that has not ended and the
    // visible part of its blink: clock 0.1 shows it, 0.8 does not. The pause sign appears only for
    // a pause by itself, not for one that comes with an ended map or the report.
    const Case cases[] = {
        {"driving below the points", 1, 79, 0.1, false, false, false, false, true, false, true},
        {"points reached, hint shown", 1, 80, 0.1, false, false, false, true, true, false, true},
        {"points reached, hint blinks off", 1, 80, 0.8, false, false, false, false, true, false, true},
        {"last map has no next map", 4, 500, 0.1, false, false, false, false, true, false, true},
        {"map ended", 1, 80, 0.1, true, false, true, false, true, false, true},
        {"paused", 1, 0, 0.1, false, false, true, false, true, true, true},
        {"report", 1, 0, 0.1, false, true, true, false, false, false, true},
    };
    for (const Case& c : cases) {
        a.map_index = c.map;
        a.required_points = 80;
        a.sim->rules.score = c.score;
        a.game_clock = c.clock;
        a.menu_question = c.ended;
        a.report_open = c.report;
        a.sim->set_paused(c.paused);
        // The fake renderer collects quads across draws, so the list is emptied to judge this
        // frame alone.
        d.fake->quads.clear();
        a.game_draw();
        EXPECT_EQ(drawn(780, 30, 1), c.next_hint) << c.what;
        EXPECT_EQ(drawn(30, 510, 0), c.f_hints) << c.what;
        EXPECT_EQ(drawn(400, 280, 2), c.pause_sign) << c.what;
        EXPECT_EQ(drawn(780, 510, 1) && drawn(780, 535, 1) && drawn(780, 560, 1) && drawn(780, 10, 1), c.status)
            << c.what;
    }
    a.report_open = a.menu_question = false;
    a.sim->rules.push("Sinyal Hatası Yaptın (-3)", a.sim->total);
    d.fake->quads.clear();
    a.game_draw();
    EXPECT_TRUE(drawn(30, 25, 0));
    a.report_open = true;  // with an empty report text only a notice could lie there
    a.report_text.clear();
    d.fake->quads.clear();
    a.game_draw();
    EXPECT_FALSE(drawn(30, 25, 0));
}

// Looping world sounds start and stop with the listener's distance (without
// a sound device their voices exist but stay silent).
TEST(GameFlowTest, WorldSoundsFollowTheListener) {
    Drive d;
    d.load(1);
    App& a = d.app;
    Sim& sim = *a.sim;
    // With all roof lights off, the car chosen further down is the only one that can sound a
    // siren.
    for (Car& c : sim.cars) c.roof_lamp = false;
    struct Case {
        const char* what;
        int map;
        glm::vec3 eye;
        bool sea;
    };
    // The rows alternate between sound and silence, so each also checks a start or a stop after
    // the row before. The sea is heard on map 2 only; there z = 20 and z = -50 are near enough and
    // z = 51 is not.
    const Case cases[] = {
        {"harbour map by the shore", 2, {0, 2, 20}, true},
        {"harbour map inland", 2, {0, 2, 51}, false},
        {"harbour map across the water", 2, {0, 2, -50}, true},
        {"another map by the shore", 1, {0, 2, 0}, false},
    };
    for (const Case& c : cases) {
        a.map_index = c.map;
        a.scene->eye = c.eye;
        a.world_sounds();
        EXPECT_EQ(a.sea_voice != nullptr, c.sea) << c.what;
    }
    // The nearest vehicle with its roof lights on within 45 m sounds its siren.
    Car* siren = nullptr;
    for (std::size_t i = 0; i < sim.cars.size(); ++i) {
        if (static_cast<int>(i) != sim.player && sim.cars[i].body) siren = &sim.cars[i];
    }
    ASSERT_NE(siren, nullptr);
    // Both flags are set, since a car that is not taking part in the traffic should not be the one
    // heard.
    siren->active = siren->roof_lamp = true;
    const glm::vec3 at = siren->body->position();
    a.scene->eye = at + glm::vec3(30, 0, 0);
    a.world_sounds();
    EXPECT_NE(a.siren_voice, nullptr);
    EXPECT_EQ(&sim.cars[std::size_t(a.siren_car)], siren);
    // Half a metre past the 45 m limit: the voice is dropped and siren_car goes back to -1, which
    // stands for no car.
    a.scene->eye = at + glm::vec3(45.5f, 0, 0);
    a.world_sounds();
    EXPECT_EQ(a.siren_voice, nullptr);
    EXPECT_EQ(a.siren_car, -1);
}

TEST(GameFlowTest, ReportCoversTheScreenWithItsFramePicture) {
    Drive d;
    d.load(1);
    const auto full_screen = [&d] {
        int n = 0;
        // The comparison is exact, so only a quad covering the whole 800x600 canvas counts.
        for (const FakeRenderer::Quad& q : d.fake->quads) n += q.rect == glm::vec4(0, 0, 800, 600) ? 1 : 0;
        return n;
    };
    d.app.game_draw();
    EXPECT_EQ(full_screen(), 0);
    d.app.report_open = true;
    d.fake->quads.clear();
    d.app.game_draw();
    ASSERT_EQ(full_screen(), 1);
    EXPECT_NE(d.fake->quads.front().texture, 0u);  // the picture, drawn before the texts
}

// The player's index stays valid while its car is inactive and has no body, so code that needs the
// car must check the body and not just the index. Stepping, drawing, automatic driving and script
// commands are each tried in that state.
TEST(GameFlowTest, DriveWithoutAPlayerCarNeverReachesForIt) {
    Drive d;
    d.load(1);
    Car& me = d.app.sim->cars[static_cast<std::size_t>(d.app.sim->player)];
    me.active = false;
    me.body.reset();
    d.app.sim->set_paused(true);
    // Automatic driving is asked for well beyond the five steps, yet it must press no key for a
    // car that is not there.
    d.app.autodrive_until = 10;
    d.app.intro_played = true;
    d.run(5);
    d.app.game_draw();
    EXPECT_EQ(d.app.player_body(), nullptr);
    EXPECT_FALSE(d.app.hold_up);
    d.app.script.steps = parse_script("peds\ncars");
    const std::string log = d.log_of([&] { d.app.run_script(kStep); });
    EXPECT_NE(log.find("error script line 1: no player car\n"), std::string::npos) << log;
}

TEST(GameFlowTest, AutomaticDrivingFollowsTheRoadsOfTheCurrentMap) {
    Drive d;
    d.load(1);
    d.app.intro_played = true;
    // These node numbers lie outside the loaded map's roads. Using them as indices would read past
    // the end, so automatic driving has to pick a new stretch first.
    d.app.autodrive_from = 100000;  // a stretch of another map
    d.app.autodrive_to = 100001;
    d.app.autodrive_until = 5;
    d.run(60);
    const MapData& map = *d.app.sim->map;
    EXPECT_TRUE(autodrive_node_ok(map, d.app.autodrive_to));
    EXPECT_GT(d.app.player_body()->kmh(), 3.0f);
    // Together with the 60 steps before, this makes 310, or about 5.17 s at a sixtieth of a second
    // each, just past the end at 5 s.
    d.run(250);  // past the end: the keys are released once
    EXPECT_DOUBLE_EQ(d.app.autodrive_until, 0);
    EXPECT_FALSE(d.app.hold_up || d.app.hold_left || d.app.hold_right);
}

}  // namespace
}  // namespace kvr
