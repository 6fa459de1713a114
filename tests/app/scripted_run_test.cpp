// The game program run unattended on the synthetic game folder: headless
// (offscreen video, dummy sound), OpenGL, fixed time steps, a fixed seed, an
// input script and a shots folder, each run under a time limit.
#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Generous for a sanitized build on a busy machine; a script that never
// quits is killed here.
constexpr std::chrono::seconds kRunLimit{90};

class ScriptedRunTest : public ::testing::Test {
protected:
    test::TempDir home;
    fs::path shots() const { return home.path() / "shots"; }

    // Mesa's EGL display outlives its driver library, which is unloaded at
    // exit, so LeakSanitizer reports it without a module to suppress it by;
    // the program's own objects are leak-checked by the unit tests.
    static constexpr const char* kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0";

    std::vector<std::string> environment() const {
        return {"HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
                "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "PATH=/usr/bin:/bin", kNoLeakCheck};
    }

    // The program on the synthetic game folder with the script; `extra`
    // arguments come last and so win over the defaults.
    test::ProgramRun play(const std::string& script, const std::vector<std::string>& extra = {},
                          std::vector<std::string> env = {}) const {
        const fs::path file = home.write("script.txt", script);
        std::vector<std::string> argv = {KVR_PROGRAM,   "--game",         test::synthetic_game_dir().string(),
                                         "--data",      (test::source_dir() / "share").string(),
                                         "--save",      (home.path() / "save").string(),
                                         "--renderer",  "gl",
                                         "--fixed-step", "--seed",        "7",
                                         "--size",      "320x240",
                                         "--script",    file.string(),
                                         "--shots",     shots().string()};
        argv.insert(argv.end(), extra.begin(), extra.end());
        if (env.empty()) env = environment();
        test::ProgramRun run = test::run_program(argv, env, home.path(), kRunLimit);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timed_out) << script << "\n" << run.err;
        return run;
    }
};

struct StatusCase {
    const char* what;
    const char* script;
    std::vector<std::string> extra;
    int status;
    const char* line;  // a log line (without its time) that the run writes
};

TEST_F(ScriptedRunTest, ExitStatusesAndTheirMessages) {
    const StatusCase cases[] = {
        {"quit", "log start\nquit\nlog never", {}, 0, "info  script: start\n"},
        {"unknown command", "\njump space", {}, 3, "error script line 2: unknown command jump\n"},
        {"bad number", "wait soon", {}, 3, "error script line 1: stod\n"},
        {"bad condition number", "expect map=x", {}, 3, "error script line 1: stoi\n"},
        {"failed expectation", "expect screen=Game", {}, 3, "error script line 1: expectation failed: screen=Game\n"},
        {"until time-out", "until screen=Game 0.5\nquit", {}, 3, "error script: timed out waiting for screen=Game\n"},
        {"missing label", "label end\nskipif screen=Title end", {}, 3, "error script line 2: label not found: end\n"},
        {"shot name outside the folder", "shot ../out", {}, 3,
         "error script line 1: bad screenshot name: ../out\n"},
        {"shot without a name", "\nshot", {}, 3, "error script line 2: bad screenshot name: \n"},
        {"until that never times out", "until screen=Game nan\nquit", {}, 3,
         "error script line 1: not a finite number of seconds: nan\n"},
        {"byte-order mark in front", "\xEF\xBB\xBFlog start\nquit", {}, 0, "info  script: start\n"},
        {"Vulkan asked for", "quit", {"--renderer", "vulkan"}, 0, "info  renderer Vulkan 1.3 on llvmpipe"},
        {"bad command line", "quit", {"--size", "big"}, 2, ""},
    };
    for (const StatusCase& c : cases) {
        const test::ProgramRun run = play(c.script, c.extra);
        const std::string log = test::without_times(run.err);
        EXPECT_EQ(run.status, c.status) << c.what << "\n" << run.err;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_EQ(log.find("script: never"), std::string::npos) << c.what;
    }
    EXPECT_FALSE(fs::exists(home.path() / "out.png"));
    EXPECT_FALSE(fs::exists(shots() / ".png"));
}

// A quit request (here SIGTERM) that arrives during a long run of steps
// without delay ends the program between two of them, not after the last.
TEST_F(ScriptedRunTest, QuitRequestStopsALongRunOfStepsWithoutDelay) {
    std::string script = "log go\n";
    for (int i = 0; i < 3000; ++i) script += "shot s\n";
    script += "log all done\nquit\n";
    const fs::path file = home.write("script.txt", script);
    const std::vector<std::string> argv = {KVR_PROGRAM,  "--game",   test::synthetic_game_dir().string(),
                                           "--data",     (test::source_dir() / "share").string(),
                                           "--save",     (home.path() / "save").string(),
                                           "--renderer", "gl",       "--fixed-step",
                                           "--size",     "320x240",  "--script",
                                           file.string(), "--shots", shots().string()};
    bool sent = false;
    const test::ProgramRun run =
        test::run_program(argv, environment(), home.path(), kRunLimit, [&](pid_t pid, const std::string& err) {
            if (!sent && err.find("script: go\n") != std::string::npos) sent = ::kill(pid, SIGTERM) == 0;
        });
    ASSERT_TRUE(sent) << run.err;
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string log = test::without_times(run.err);
    EXPECT_EQ(log.find("script: all done"), std::string::npos);
    std::size_t shots_taken = 0;
    for (std::size_t at = 0; (at = log.find("info  screenshot ", at)) != std::string::npos; ++at) ++shots_taken;
    EXPECT_LT(shots_taken, 3000u);
}

TEST_F(ScriptedRunTest, AutoFallsBackToOpenGL) {
    // Without Vulkan drivers (the loader finds no ICD).
    std::vector<std::string> env = environment();
    env.push_back("VK_ICD_FILENAMES=/nonexistent");
    const test::ProgramRun run = play("expect screen=Title\nquit", {"--renderer", "auto"}, env);
    const std::string log = test::without_times(run.err);
    EXPECT_EQ(run.status, 0) << run.err;
    const std::size_t warning = log.find("warn  Vulkan renderer unavailable: ");
    const std::size_t line = log.find("info  renderer OpenGL");
    EXPECT_NE(warning, std::string::npos) << log;
    EXPECT_NE(line, std::string::npos) << log;
    EXPECT_LT(warning, line);
    EXPECT_NE(log.find("info  script: ok screen=Title\n"), std::string::npos) << log;
}

struct RendererCase {
    const char* renderer;
    bool drivers_hidden;  // VK_ICD_FILENAMES names no driver
    int status;
    const char* line;  // a log line (without its time) that the run writes
};

TEST_F(ScriptedRunTest, RendererChoiceWithAndWithoutVulkanDrivers) {
    const RendererCase cases[] = {
        {"vulkan", false, 0, "info  renderer Vulkan 1.3 on llvmpipe"},
        {"auto", false, 0, "info  renderer Vulkan 1.3 on llvmpipe"},
        {"vulkan", true, 1, "warn  Vulkan renderer unavailable: "},
        {"auto", true, 0, "info  renderer OpenGL 3.3 on llvmpipe"},
    };
    for (const RendererCase& c : cases) {
        SCOPED_TRACE(std::string(c.renderer) + (c.drivers_hidden ? " without drivers" : ""));
        std::vector<std::string> env = environment();
        if (c.drivers_hidden) env.push_back("VK_ICD_FILENAMES=/nonexistent");
        const test::ProgramRun run = play("expect screen=Title\nshot title\nquit", {"--renderer", c.renderer}, env);
        const std::string log = test::without_times(run.err);
        EXPECT_EQ(run.status, c.status) << log;
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // A run that started shows its first frame: the shot has the window's size.
        if (c.status == 0) {
            const Image shot = load_image(shots() / "title.png");
            EXPECT_EQ(shot.width, 320);
            EXPECT_EQ(shot.height, 240);
        }
    }
}

// Xvfb offers no multisampled configuration: the window comes on the second
// attempt, without multisampling.
TEST_F(ScriptedRunTest, DisplayWithoutMultisamplingStillGetsAWindow) {
    if (::access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
    const fs::path script = home.write("script.txt", "shot x11\nquit\n");
    std::vector<std::string> env = environment();
    std::erase_if(env, [](const std::string& e) { return e.starts_with("SDL_VIDEO_DRIVER="); });
    env.push_back("SDL_VIDEO_DRIVER=x11");
    env.push_back("XDG_RUNTIME_DIR=" + home.path().string());
    const std::vector<std::string> argv = {"/usr/bin/xvfb-run", "-a", KVR_PROGRAM,
                                           "--game", test::synthetic_game_dir().string(),
                                           "--data", (test::source_dir() / "share").string(),
                                           "--save", (home.path() / "save").string(),
                                           "--renderer", "gl", "--fixed-step", "--size", "320x240",
                                           "--script", script.string(), "--shots", shots().string()};
    // Two Xvfb servers starting at once can fail to connect: one retry.
    test::ProgramRun run;
    for (int attempt = 0; attempt < 2; ++attempt) {
        run = test::run_program(argv, env, home.path(), kRunLimit);
        if (run.status == 0 || run.err.find("renderer ") != std::string::npos) break;
    }
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(load_image(shots() / "x11.png").width, 320);
}

TEST_F(ScriptedRunTest, StartUpFailuresEndBeforeAnyWindow) {
    const fs::path blocker = home.write("blocker", "x");
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        std::vector<std::string> env;
        std::string line;
    };
    const Case cases[] = {
        {"unreadable script", {"--script", (home.path() / "none.txt").string()}, {},
         "error script: cannot open " + (home.path() / "none.txt").string() + "\n"},
        {"shots folder that cannot be made", {"--shots", (blocker / "shots").string()}, {},
         "error script: cannot make the screenshot folder " + (blocker / "shots").string() + ": "},
        {"save folder that cannot be made", {"--save", (blocker / "save").string()}, {},
         "error save folder " + (blocker / "save").string() + ": "},
        {"no profile folder", {"--save", ""}, {"SDL_VIDEO_DRIVER=offscreen", "PATH=/usr/bin:/bin", kNoLeakCheck},
         "error save folder: the user's data folder is unknown; name one with --save\n"},
    };
    for (const Case& c : cases) {
        const test::ProgramRun run = play("quit", c.extra, c.env);
        const std::string log = test::without_times(run.err);
        EXPECT_EQ(run.status, 1) << c.what << "\n" << run.err;
        EXPECT_NE(log.find(c.line), std::string::npos) << c.what << "\n" << run.err;
        EXPECT_EQ(log.find("renderer "), std::string::npos) << c.what << "\n" << run.err;
    }
    EXPECT_FALSE(fs::exists(shots()));
}

// maps.json lies in the program's data folder, which is often found rather
// than named: its errors say the file and the folder it was read from.
TEST_F(ScriptedRunTest, DamagedMapsFileIsNamedWithItsFolder) {
    const struct {
        const char* what;
        const char* text;
        const char* reason;
    } cases[] = {
        {"not JSON", "{\"maps\": [", "[json.exception.parse_error.101] parse error at line 1, column 11: "},
        {"a key missing", "{}", "[json.exception.out_of_range.403] key 'maps' not found"},
        {"the loader's own check", "{\"maps\": {}}", "\"maps\" must be a list, not an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path data = home.write(fs::path("data") / c.what / "maps.json", c.text).parent_path();
        const test::ProgramRun run = play("quit", {"--data", data.string()});
        const std::string log = test::without_times(run.err);
        EXPECT_EQ(run.status, 1) << log;
        const std::size_t line = log.find(std::string("error game data: maps.json: ") + c.reason);
        ASSERT_NE(line, std::string::npos) << log;
        EXPECT_NE(log.find(" (in " + data.string() + ")\n", line), std::string::npos) << log;
    }
    // A file that cannot be read already names itself.
    const fs::path none = home.path() / "data" / "none";
    const std::string log = test::without_times(play("quit", {"--data", none.string()}).err);
    EXPECT_NE(log.find("error game data: cannot open " + (none / "maps.json").string() + "\n"), std::string::npos) << log;
}

TEST_F(ScriptedRunTest, ScreenshotIsTheLetterboxedCanvas) {
    struct Case {
        const char* size;
        int width, height;
    };
    const Case cases[] = {
        {"320x240", 320, 240}, {"400x240", 320, 240}, {"320x400", 320, 240},
        {"300x300", 300, 225}, {"330x250", 330, 247},
    };
    // Both back ends read the whole window back; the crop is the same.
    for (const char* renderer : {"gl", "vulkan"}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(renderer);
            const test::ProgramRun run = play("shot title\nquit", {"--size", c.size, "--renderer", renderer});
            ASSERT_EQ(run.status, 0) << c.size << "\n" << run.err;
            const fs::path file = shots() / "title.png";
            EXPECT_NE(test::without_times(run.err).find("info  screenshot " + file.string() + "\n"), std::string::npos)
                << run.err;
            const Image png = load_image(file);
            EXPECT_EQ(png.width, c.width) << c.size;
            EXPECT_EQ(png.height, c.height) << c.size;
            fs::remove(file);
        }
    }
}

TEST_F(ScriptedRunTest, SameSeedAndScriptRepeatTheRun) {
    const char* script = "log one\nshot a\nwait 0.5\nshot b\nexpect screen=Title\nquit\n";
    const test::ProgramRun first = play(script);
    ASSERT_EQ(first.status, 0) << first.err;
    const auto a = read_file(shots() / "a.png"), b = read_file(shots() / "b.png");
    fs::remove_all(shots());
    const test::ProgramRun second = play(script);
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(test::without_times(first.err), test::without_times(second.err));
    EXPECT_EQ(read_file(shots() / "a.png"), a);
    EXPECT_EQ(read_file(shots() / "b.png"), b);
}

TEST_F(ScriptedRunTest, VulkanGraphicsOptionsAndTheirKeys) {
    // lavapipe is a software (CPU) device: traced shadows start off there
    // unless asked for with F9.
    struct Case {
        const char* what;
        std::vector<std::string> extra;
        const char* script;
        bool software;                   // the renderer line says they are off for the software device
        std::vector<const char*> lines;  // in this order in the log, after the renderer line
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"the default renderer on the software device: ray tracing starts off; F9 turns it on and off",
         {"--renderer", "auto"},
         "key F9\nkey F9\nquit",
         true,
         {"info  ray-traced shadows on",
          "info  ray-traced shadows off"},
         {}},
        {"--no-rt starts without, for its own reason; F9 turns it on",
         {"--renderer", "vulkan", "--no-rt"},
         "key F9\nquit",
         false,
         {"info  ray-traced shadows on"},
         {}},
        {"--fsr quality --framegen names both stand-ins; F10 steps the mode; F8 turns frame generation off",
         {"--renderer", "vulkan", "--fsr", "quality", "--framegen"},
         "key F10\nkey F10\nkey F10\nkey F10\nkey F8\nquit",
         true,
         {"info  FSR dengeli", "info  FSR performans", "info  FSR ultra performans", "info  FSR kapalı",
          "info  Kare üretimi kapalı"},
         {"FSR 3.1.4 quality", "unsupported", "unavailable", "upscaling stays off"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ProgramRun run = play(c.script, c.extra);
        const std::string log = test::without_times(run.err);
        EXPECT_EQ(run.status, 0) << log;
        const std::string start = "info  renderer Vulkan 1.3 on llvmpipe";
        std::size_t at = log.find(start);
        ASSERT_NE(at, std::string::npos) << log;
        const std::string line = log.substr(at, log.find('\n', at) - at);
        EXPECT_EQ(line.find(" (ray-traced shadows)"), std::string::npos) << line;
        EXPECT_EQ(line.find(", ray tracing off: software device") != std::string::npos, c.software) << line;
        for (const char* line : c.lines) {
            const std::size_t found = log.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << log;
            if (found != std::string::npos) at = found;
        }
        if (c.extra.size() > 2 && c.extra[2] == "--fsr") {
            EXPECT_TRUE(line.ends_with(", upscaler: built-in bilinear stand-in (quality)"
                                       " + frame generation: built-in blending stand-in"))
                << line;
        }
        for (const char* text : c.absent) EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }
}

}  // namespace
}  // namespace kvr
