// The application object without a window: construction, start-up failures
// that end before any window, event handling with the graphics keys, the
// script's conditions and screenshots of the letterboxed canvas.
#include "app/app.h"

#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "tests/app/fake_renderer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

SDL_Event key_down(SDL_Keycode key, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.key = key;
    e.key.repeat = repeat;
    return e;
}

// An application with a fake renderer and no window.
struct Windowless {
    App app;
    // Borrowed: app.renderer owns the object, so this pointer holds only until the app replaces
    // its renderer or is destroyed.
    FakeRenderer* fake;
    explicit Windowless(Options options = {}) : app(std::move(options)) {
        auto renderer = std::make_unique<FakeRenderer>();
        fake = renderer.get();
        app.renderer = std::move(renderer);
    }
    // The log lines that `run` writes.
    template <typename F>
    std::string log_of(F run) {
        // Everything written to stderr during run is taken, so a test can also demand that nothing
        // was logged.
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
};

// Two apps with seed 1 must give the same pinned first draw, so a change of generator or of
// seeding breaks this test. With seed 0 the option stays 0: the drawn seed is not written back.
TEST(AppTest, SeedFixesTheGeneratorAndZeroDrawsOne) {
    Options options;
    options.seed = 1;
    App app(options);
    EXPECT_EQ(app.rng(), 1791095845u);
    EXPECT_EQ(app.options.seed, 1u);
    App again(options);
    EXPECT_EQ(again.rng(), 1791095845u);
    App drawn{Options{}}, other{Options{}};
    EXPECT_EQ(drawn.options.seed, 0u);
    EXPECT_NE(drawn.rng(), other.rng());  // fails once in 2^32 runs
    EXPECT_EQ(app.screen, App::Screen::Title);
    EXPECT_EQ(app.logical_size, glm::ivec2(1024, 768));
}

TEST(AppTest, GraphicsKeysActWhereTheRendererHasTheFeature) {
    Windowless w;
    std::string log = w.log_of([&] {
        // Six presses walk the whole cycle, five modes and then off, so the state ends where it
        // began, at -1.
        for (int i = 0; i < 6; ++i) w.app.handle(key_down(SDLK_F10));
    });
    for (const char* text : {"FSR doğal AA", "FSR kalite", "FSR dengeli", "FSR performans", "FSR ultra performans",
                             "FSR kapalı"}) {
        const std::size_t at = log.find(std::string("info  ") + text + "\n");
        ASSERT_NE(at, std::string::npos) << text << "\n" << log;
        // Dropping the log up to each match makes the next search start after it, so the messages
        // must come in this order and not merely exist.
        log = log.substr(at + 1);
    }
    EXPECT_EQ(w.fake->fsr, -1);

    // F8 from off: the upscaler goes to quality, frame generation on.
    log = w.log_of([&] { w.app.handle(key_down(SDLK_F8)); });
    // Quality is 1 and not 0, because native anti-aliasing comes first in the cycle.
    EXPECT_EQ(w.fake->fsr, 1);
    EXPECT_TRUE(w.fake->framegen);
    EXPECT_TRUE(w.app.options.framegen);
    EXPECT_NE(log.find("info  Kare üretimi açık\n"), std::string::npos) << log;
    log = w.log_of([&] { w.app.handle(key_down(SDLK_F8, true)); });  // repeats act too
    EXPECT_FALSE(w.fake->framegen);
    EXPECT_NE(log.find("info  Kare üretimi kapalı\n"), std::string::npos) << log;

    log = w.log_of([&] { w.app.handle(key_down(SDLK_F9)); });
    EXPECT_TRUE(w.fake->rt);
    EXPECT_NE(log.find("info  ray-traced shadows on\n"), std::string::npos) << log;

    log = w.log_of([&] { w.app.handle(key_down(SDLK_F7)); });
    // A single press turns this off, so enhanced graphics start on. The option and the renderer's
    // own flag must change together.
    EXPECT_FALSE(w.app.options.enhanced);
    EXPECT_FALSE(w.app.renderer->enhanced);
    EXPECT_NE(log.find("info  enhanced graphics off\n"), std::string::npos) << log;

    log = w.log_of([&] { w.app.handle(key_down(SDLK_F11)); });
    // Only the option can be checked, since there is no window to switch.
    EXPECT_TRUE(w.app.options.fullscreen);
    EXPECT_EQ(log, "");  // F11 writes no line
}

TEST(AppTest, GraphicsKeysWithoutTheFeatureAreOrdinaryKeys) {
    Windowless w;
    // The same keys must now leave both the renderer and the options untouched and log nothing, so
    // a missing feature is not announced as switched on.
    w.fake->features = false;
    const std::string log = w.log_of([&] {
        for (SDL_Keycode key : {SDLK_F8, SDLK_F9, SDLK_F10}) w.app.handle(key_down(key));
    });
    EXPECT_EQ(log, "");
    EXPECT_EQ(w.fake->fsr, -1);
    EXPECT_FALSE(w.fake->framegen);
    EXPECT_FALSE(w.fake->rt);
    EXPECT_FALSE(w.app.options.framegen);
    // F7 works on every back end.
    w.app.handle(key_down(SDLK_F7));
    EXPECT_FALSE(w.app.renderer->enhanced);
}

TEST(AppTest, QuitAndMouseEvents) {
    Windowless w;
    w.app.pixel_size = {1920, 1080};
    w.app.compute_viewport(1024, 768);
    // The scale is the smaller of 1920 / 1024 and 1080 / 768, which is 1.40625. The canvas becomes
    // 1440 x 1080, and the spare 480 pixels split into bars of 240 on each side.
    EXPECT_EQ(w.app.view_pos, glm::ivec2(240, 0));
    EXPECT_EQ(w.app.view_size, glm::ivec2(1440, 1080));
    EXPECT_EQ(w.app.renderer->viewport, glm::ivec4(240, 0, 1440, 1080));

    SDL_Event motion{};
    motion.type = SDL_EVENT_MOUSE_MOTION;
    motion.motion.x = 960;
    motion.motion.y = 540;
    w.app.handle(motion);
    // The bar is taken off before scaling: (960 - 240) / 1.40625 = 512 and 540 / 1.40625 = 384,
    // the middle of the canvas.
    EXPECT_NEAR(w.app.pointer.x, 512.0f, 0.01f);
    EXPECT_NEAR(w.app.pointer.y, 384.0f, 0.01f);
    SDL_Event click{};
    click.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    click.button.x = 100;
    click.button.y = 540;
    w.app.handle(click);
    // (100 - 240) / 1.40625 is about -100: a point in the bar is not clamped to the edge, so it
    // cannot hit something drawn there.
    EXPECT_LT(w.app.pointer.x, 0.0f);  // in the bar

    EXPECT_FALSE(w.app.quit);
    SDL_Event quit{};
    quit.type = SDL_EVENT_QUIT;
    w.app.handle(quit);
    EXPECT_TRUE(w.app.quit);
}

TEST(AppTest, FrameWithoutWindowPixelsDrawsNothing) {
    Windowless w;
    // The clock must advance even when there is nothing to draw on.
    w.app.frame(0.5);
    EXPECT_EQ(w.app.pixel_size, glm::ivec2(0, 0));
    EXPECT_DOUBLE_EQ(w.app.screen_time, 0.5);
}

TEST(AppTest, ScriptConditionsOverTheApplicationsState) {
    Windowless w;
    struct Case {
        const char* condition;
        bool holds;
    };
    // The state of a fresh app on the title screen. An empty screen name matches no screen, and
    // score>=0 is false here although its threshold is zero.
    const Case cases[] = {
        {"screen=Title", true}, {"screen=Game", false}, {"screen=", false},     {"map=0", true},
        {"map=1", false},       {"quizpassed", false},  {"score>=0", false},    {"paused", false},
        {"unlocked>=1", false}, {"report", false},      {"nocutscene", true},   {"idle", false},
        {"cutscene", false},    {"panel", false},       {"menuq", false},
    };
    for (const Case& c : cases) EXPECT_EQ(w.app.script.holds(c.condition), c.holds) << c.condition;
    w.app.screen = App::Screen::Playlist;
    w.app.quiz_passed = true;
    w.app.profile = new_profile("Ali", "Veli", 30, "Bursa");
    EXPECT_TRUE(w.app.script.holds("screen=Playlist"));
    EXPECT_TRUE(w.app.script.holds("quizpassed"));
    // The new profile alone changes this from false to true, and it counts as exactly one: the
    // next line refuses two.
    EXPECT_TRUE(w.app.script.holds("unlocked>=1"));
    EXPECT_FALSE(w.app.script.holds("unlocked>=2"));
    // A value that is no number is an error and not a false condition. The text is what libstdc++
    // puts in the exception of std::stoi, so another standard library may word it differently.
    EXPECT_EQ(test::error_of([&] { w.app.script.holds("map=x"); }), "stoi");
}

TEST(AppTest, ScriptEndsTheLoopWithItsStatus) {
    struct Case {
        const char* script;
        bool quit;
        int exit_code;
        const char* line;
    };
    const Case cases[] = {
        {"expect screen=Title\nquit", true, 0, "info  script: ok screen=Title\n"},
        {"log a\nexpect screen=Game", true, 3, "error script line 2: expectation failed: screen=Game\n"},
        {"jump space", true, 3, "error script line 1: unknown command jump\n"},
        {"shot ../x", false, 0, ""},  // no shots folder: nothing happens
        {"log waiting\nwait 5\nquit", false, 0, "info  script: waiting\n"},
    };
    for (const Case& c : cases) {
        // A fresh app for each case, so that quit and exit_code cannot carry over from the one
        // before.
        Windowless w;
        w.app.script.steps = parse_script(c.script);
        w.app.clock = 1.0 / 60.0;
        const std::string log = w.log_of([&] { w.app.run_script(1.0 / 60.0); });
        EXPECT_EQ(w.app.quit, c.quit) << c.script;
        EXPECT_EQ(w.app.exit_code, c.exit_code) << c.script;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.script << "\n" << log;
    }
}

TEST(AppTest, ScreenshotIsTheLetterboxedCanvas) {
    test::TempDir dir;
    Options options;
    options.shots = dir.path();
    Windowless w(options);
    w.app.pixel_size = {200, 100};
    // The scale is 100 / 600, so the width is 800 / 6 = 133.3, cut to 133, and the left bar is 67
    // / 2, cut to 33.
    w.app.compute_viewport(800, 600);  // 133 x 100 at x 33
    w.log_of([&] { w.app.screenshot("kare"); });
    const Image png = load_image(dir.path() / "kare.png");
    EXPECT_EQ(png.width, 133);
    EXPECT_EQ(png.height, 100);
    EXPECT_EQ(png.rgba[0], 33);  // the first column right of the bar
    EXPECT_EQ(png.rgba[2], 9);

    // A bad name fails the script step; a short picture writes nothing.
    w.app.script.steps = parse_script("shot ../kare");
    std::string log = w.log_of([&] { w.app.run_script(0); });
    EXPECT_EQ(w.app.exit_code, 3);
    EXPECT_NE(log.find("error script line 1: bad screenshot name: ../kare\n"), std::string::npos) << log;
    w.fake->short_picture = 4;
    log = w.log_of([&] { w.app.screenshot("kisa"); });
    EXPECT_NE(log.find("error screenshot kisa: no frame to read\n"), std::string::npos) << log;
    EXPECT_FALSE(fs::exists(dir.path() / "kisa.png"));
    // The place where ../kare would have landed if the name had been joined to the folder
    // unchecked.
    EXPECT_FALSE(fs::exists(dir.path().parent_path() / "kare.png"));
}

// Start-up failures that end before SDL and any window.
TEST(AppTest, StartUpFailsEarlyWithAClearError) {
    test::TempDir dir;
    const fs::path game = test::synthetic_game_dir();
    const fs::path data = test::source_dir() / "share";
    // An ordinary file used as a parent folder: no directory can be made below it, which forces
    // the save and shots failures.
    const fs::path file = dir.write("file", "x");
    struct Case {
        const char* what;
        Options options;
        std::string line;
    };
    // Starts from options that are valid throughout and breaks one of them, so each case fails for
    // its own reason and not for an earlier one.
    const auto with = [&](auto change) {
        Options o;
        o.game = game;
        o.data = data;
        o.save = dir.path() / "save";
        change(o);
        return o;
    };
    // Lines ending in a colon and a space are only the start of the message; the detail after them
    // is left open. The shots case also needs a readable script, or the script error would come
    // first.
    const Case cases[] = {
        {"no game data", with([&](Options& o) { o.game = dir.path() / "empty"; }),
         "error game data: game file not found: QV.vdd (under " + (dir.path() / "empty").string() + ")\n"},
        {"no maps.json", with([&](Options& o) { o.data = dir.path(); }), "error game data: "},
        {"save folder blocked by a file", with([&](Options& o) { o.save = file / "save"; }),
         "error save folder " + (file / "save").string() + ": "},
        {"unreadable script", with([&](Options& o) { o.script = dir.path() / "none.txt"; }),
         "error script: cannot open " + (dir.path() / "none.txt").string() + "\n"},
        {"shots folder that cannot be made", with([&](Options& o) {
             o.script = dir.write("ok.txt", "quit\n");
             o.shots = file / "shots";
         }),
         "error script: cannot make the screenshot folder " + (file / "shots").string() + ": "},
    };
    for (const Case& c : cases) {
        App app(c.options);
        testing::internal::CaptureStderr();
        EXPECT_FALSE(app.init()) << c.what;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << log;
        // Proves that init gave up before it created a window, so these cases can run on a machine
        // without a display.
        EXPECT_EQ(app.window, nullptr) << c.what;
    }
}

}  // namespace
}  // namespace kvr
