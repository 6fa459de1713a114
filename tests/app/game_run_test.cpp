// The game program driving each map unattended: headless OpenGL, fixed time
// steps, a fixed seed and an input script that starts a map, drives it with
// held keys and automatic driving, ends it by F4 or by its time limit and
// takes screenshots of the HUD, which are checked by regions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "gamedata/userdata.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Generous for a sanitized build on a busy machine.
constexpr std::chrono::seconds kRunLimit{240};

// The log without its time stamps.
std::string without_times(const std::string& log) {
    std::string result;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string_view line(log.data() + at, end - at);
        if (line.starts_with('[')) {
            const std::size_t close = line.find("] ");
            if (close != std::string_view::npos) line.remove_prefix(close + 2);
        }
        result.append(line);
        result.push_back('\n');
        at = end + 1;
    }
    return result;
}

// Pixels of a picture region (x0, y0 inclusive to x1, y1 exclusive) that
// pass a test.
template <typename Test>
int count_pixels(const Image& png, int x0, int y0, int x1, int y1, Test test) {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(png.height, y1); ++y) {
        for (int x = std::max(0, x0); x < std::min(png.width, x1); ++x) {
            const std::uint8_t* p = &png.rgba[std::size_t(y * png.width + x) * 4];
            if (test(p[0], p[1], p[2])) ++n;
        }
    }
    return n;
}

// The HUD's green (0, 255, 127), allowing for the text's smoothed edges.
bool hud_green(int r, int g, int b) {
    return r < 70 && g > 180 && b > 70 && b < 180;
}

class GameRunTest : public ::testing::Test {
protected:
    test::TempDir home;
    fs::path shots() const { return home.path() / "shots"; }

    // The synthetic game folder with some settings of QV.vdd replaced
    // ("Harita1Puan=80" -> "Harita1Puan=0").
    fs::path game_with(const std::vector<std::pair<std::string, std::string>>& settings) const {
        const fs::path copy = home.path() / "game";
        fs::copy(test::synthetic_game_dir(), copy, fs::copy_options::recursive);
        const auto vdd = GameFs(copy).need("QV.vdd");
        std::string text = read_text(vdd);
        for (const auto& [from, to] : settings) {
            const std::size_t at = text.find(from);
            EXPECT_NE(at, std::string::npos) << from;
            if (at != std::string::npos) text.replace(at, from.size(), to);
        }
        std::ofstream(vdd, std::ios::binary | std::ios::trunc) << text;
        return copy;
    }

    test::ProgramRun play(const std::string& script, const fs::path& game = test::synthetic_game_dir()) const {
        const fs::path file = home.write("script.txt", script);
        const std::vector<std::string> argv = {
            KVR_PROGRAM,    "--game",  game.string(),         "--data",  (test::source_dir() / "share").string(),
            "--save",       (home.path() / "save").string(),  "--renderer", "gl",
            "--fixed-step", "--seed",  "7",                   "--size",  "320x240",
            "--script",     file.string(),                    "--shots", shots().string()};
        const std::vector<std::string> env = {
            "HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
            "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "PATH=/usr/bin:/bin",
            "ASAN_OPTIONS=detect_leaks=0"};
        test::ProgramRun run = test::run_program(argv, env, home.path(), kRunLimit);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timed_out) << script << "\n" << run.err;
        return run;
    }
};

class EachMap : public GameRunTest, public ::testing::WithParamInterface<int> {};

// Each map starts, is driven for a minute (held keys, then automatic
// driving) and shows its HUD: time, points, speed and the key hints.
TEST_P(EachMap, StartsDrivesAndShowsTheHud) {
    const int map = GetParam();
    const std::string script = fmt::format(
        "loadmap {0}\nuntil screen=Game 10\nexpect map={0}\nuntil started 5\nexpect score>=0\n"
        "hold up 2\nautodrive 60\nexpect map={0}\nexpect score>=-150\nshot hud\nkey space\nshot paused\nquit\n",
        map);
    const test::ProgramRun run = play(script);
    const std::string log = without_times(run.err);
    EXPECT_EQ(run.status, 0) << log;
    EXPECT_NE(log.find(fmt::format("info  map {} '", map)), std::string::npos) << log;
    EXPECT_NE(log.find("info  speech sesler\\giris\\giris001.wav\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;

    // 800x600 shown at 320x240: HUD positions times 0.4.
    const Image hud = load_image(shots() / "hud.png");
    ASSERT_EQ(hud.width, 320);
    EXPECT_GT(count_pixels(hud, 240, 200, 316, 236, hud_green), 40) << "time, points and speed";
    EXPECT_GT(count_pixels(hud, 150, 2, 316, 12, hud_green), 40) << "key hint";
    EXPECT_EQ(count_pixels(hud, 140, 100, 180, 130, hud_green), 0) << "no pause sign while driving";
    EXPECT_GT(count_pixels(hud, 8, 200, 80, 236, [](int r, int g, int b) { return r > 180 && g > 180 && b < 80; }),
              40)
        << "the yellow F-key hints";
    const Image paused = load_image(shots() / "paused.png");
    EXPECT_GT(count_pixels(paused, 150, 105, 170, 130, hud_green), 10) << "pause sign";
}

INSTANTIATE_TEST_SUITE_P(Maps, EachMap, ::testing::Values(1, 2, 3, 4));

// F4 ends a map that has its points; the time limit ends one that has not,
// with the report, whose Enter retries the map with its clock from 0.
TEST_F(GameRunTest, MapsEndByF4AndByTheirTimeLimit) {
    const fs::path game = game_with({{"Harita1Puan=80", "Harita1Puan=0"}, {"Harita2Sure=300", "Harita2Sure=3"}});
    const test::ProgramRun run = play(
        "loadmap 1\nuntil screen=Game 10\nuntil idle 10\nexpect score>=0\nkey F4\nexpect paused\n"
        "loadmap 2\nuntil screen=Game 10\nexpect map=2\nuntil report 20\nshot report\nkey enter\n"
        "until report 20\nquit\n",
        game);
    const std::string log = without_times(run.err);
    EXPECT_EQ(run.status, 0) << log;
    const std::size_t passed = log.find("info  map 1 passed with 0 points\n");
    const std::size_t failed = log.find("info  map 2 failed: 0 < 90 points\n");
    EXPECT_NE(passed, std::string::npos) << log;
    EXPECT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("info  map 2 failed: 0 < 90 points\n", failed + 1), std::string::npos)
        << "the retry ends by the limit again\n" << log;

    const Image report = load_image(shots() / "report.png");
    // The report's frame picture covers the edges; its green text the left.
    const auto frame = [](int r, int g, int b) { return r > 100 && r > b + 40; };
    EXPECT_GT(count_pixels(report, 0, 0, 6, 240, frame), 6 * 200) << "frame picture";
    const auto report_green = [](int r, int g, int b) { return g > 150 && r > 60 && r < 150 && b > 90 && b < 190; };
    EXPECT_GT(count_pixels(report, 10, 8, 160, 200, report_green), 100) << "report text";
    EXPECT_GT(count_pixels(report, 240, 200, 316, 236, hud_green), 40) << "time, points and speed over the report";
}

// A new driver passes the licence quiz, starts map 1 from the map choice and
// passes it by F4: map 2 is unlocked and the saved profiles file shows it.
TEST_F(GameRunTest, PassedMapUnlocksTheNextInTheSavedProfile) {
    const fs::path game = game_with({{"Harita1Puan=80", "Harita1Puan=0"}});
    std::string script =
        "click 512 600\nclick 502 678\nclick 448 706\nexpect screen=NewDriver\ntype Ece\nclick 500 555\n"
        "type Kaya\nclick 500 600\ntype Bursa\nkey enter\nexpect screen=Main\nclick 231 367\nwait 0.1\n";
    for (int i = 0; i < 8; ++i) script += "quiz\n";
    script +=
        "expect quizpassed\nwait 0.5\nclick 344 367\nexpect screen=MapSelect\nexpect unlocked>=1\n"
        "click 337 545\nuntil screen=Game 10\nexpect map=1\nuntil idle 10\nkey F4\nexpect unlocked>=2\nquit\n";
    const test::ProgramRun run = play(script, game);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("info  map 1 passed with 0 points\n"), std::string::npos) << run.err;
    const std::vector<Profile> stored = parse_profiles(read_file(home.path() / "save" / "UserData.dat"));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().name(), "Ece");
    EXPECT_EQ(stored.back().unlocked(), 2);
}

// The probes log the pedestrians, cars and level crossing around the
// player's car and take camera shots; without a map they fail the script.
TEST_F(GameRunTest, ProbesLogTheWorldAndTakeCameraShots) {
    const test::ProgramRun run = play(
        "loadmap 3\nuntil screen=Game 10\nhold up 2\npeds shot ped\ncars shot car\ncars shot none 99\n"
        "crossing cross\nview 0 60 0 0 0 1 top\nquit\n");
    const std::string log = without_times(run.err);
    EXPECT_EQ(run.status, 0) << log;
    for (const char* line : {"info  pedestrians active ", "info  cars: ", "info  crossing closed="}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    EXPECT_EQ(log.find("info  pedestrians active 0 nearest 1000000000.0 m"), std::string::npos) << log;
    for (const char* name : {"ped", "car", "cross", "top"}) {
        EXPECT_EQ(load_image(shots() / (std::string(name) + ".png")).width, 320) << name;
    }
    EXPECT_FALSE(fs::exists(shots() / "none.png"));  // no car of kind 99

    const test::ProgramRun early = play("peds\nquit\n");
    EXPECT_EQ(early.status, 3);
    EXPECT_NE(without_times(early.err).find("error script line 1: no map loaded\n"), std::string::npos) << early.err;
}

// The same script and seed drive the same way: the same log and the same
// final points.
TEST_F(GameRunTest, SameScriptAndSeedRepeatTheDrive) {
    const fs::path game = game_with({{"Harita3Sure=360", "Harita3Sure=12"}});
    const std::string script = "loadmap 3\nuntil screen=Game 10\nhold up 2\nautodrive 16\nexpect report\nquit\n";
    const test::ProgramRun first = play(script, game);
    const test::ProgramRun second = play(script, game);
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string log = without_times(first.err);
    EXPECT_NE(log.find("info  map 3 failed: "), std::string::npos) << log;
    EXPECT_EQ(log, without_times(second.err));
}

}  // namespace
}  // namespace kvr
