// The game program driving each map unattended: headless OpenGL, fixed time
// steps, a fixed seed and an input script that starts a map, drives it with
// held keys and automatic driving, ends it by F4 or by its time limit and
// takes screenshots of the HUD, which are checked by regions.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>
#include <regex>
#include <thread>

#include <sys/stat.h>

#include "app/game_hud.h"
#include "app/question_panel.h"
#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "gamedata/userdata.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Generous for a sanitized build on a busy machine.
constexpr std::chrono::seconds kRunLimit{420};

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
    // Searched first for programs the game starts: a test puts its stand-in
    // for the web browser's opener here.
    fs::path bin() const { return home.path() / "bin"; }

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

    test::ProgramRun play(const std::string& script, const fs::path& game = test::synthetic_game_dir(),
                          const std::string& seed = "7", const std::string& size = "320x240") const {
        const fs::path file = home.write("script.txt", script);
        const std::vector<std::string> argv = {
            KVR_PROGRAM,    "--game",  game.string(),         "--data",  (test::source_dir() / "share").string(),
            "--save",       (home.path() / "save").string(),  "--renderer", "gl",
            "--fixed-step", "--seed",  seed,                   "--size",  size,
            "--script",     file.string(),                    "--shots", shots().string()};
        const std::vector<std::string> env = {
            "HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
            "SDL_VIDEO_DRIVER=offscreen", "SDL_AUDIO_DRIVER=dummy", "PATH=" + bin().string() + ":/usr/bin:/bin",
            "ASAN_OPTIONS=detect_leaks=0"};
        test::ProgramRun run = test::run_program(argv, env, home.path(), kRunLimit);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timed_out) << script << "\n" << run.err;
        return run;
    }
};

class EachMap : public GameRunTest, public ::testing::WithParamInterface<int> {};

// Each map starts, is driven (held keys, then ten seconds of automatic
// driving) and shows its HUD: time, points, speed and the key hints. Every
// frame draws the whole world on llvmpipe, some 70 ms a frame in a sanitized
// build, so the runs stay short; the game screen benchmark drives a minute.
TEST_P(EachMap, StartsDrivesAndShowsTheHud) {
    const int map = GetParam();
    const std::string script = fmt::format(
        "loadmap {0}\nuntil screen=Game 10\nexpect map={0}\nuntil started 5\nexpect score>=0\n"
        "hold up 2\nautodrive 10\nexpect map={0}\nexpect score>=-150\nshot hud\nkey space\nshot paused\nquit\n",
        map);
    const test::ProgramRun run = play(script);
    const std::string log = test::without_times(run.err);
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
// with its cutscene and the report, whose Enter (once the cutscene is over)
// retries the map with its clock from 0.
TEST_F(GameRunTest, MapsEndByF4AndByTheirTimeLimit) {
    const fs::path game = game_with({{"Harita1Puan=80", "Harita1Puan=0"}, {"Harita2Sure=300", "Harita2Sure=3"}});
    const test::ProgramRun run = play(
        "loadmap 1\nuntil screen=Game 10\nuntil idle 10\nexpect score>=0\nkey F4\nexpect paused\nuntil menuq 10\n"
        "loadmap 2\nuntil screen=Game 10\nexpect map=2\nuntil report 20\nuntil nocutscene 20\nshot report\nkey enter\n"
        "until report 20\nquit\n",
        game);
    const std::string log = test::without_times(run.err);
    EXPECT_EQ(run.status, 0) << log;
    const std::size_t passed = log.find("info  map 1 passed with 0 points\n");
    const std::size_t failed = log.find("info  map 2 failed: 0 < 90 points\n");
    EXPECT_NE(passed, std::string::npos) << log;
    EXPECT_NE(failed, std::string::npos) << log;
    EXPECT_NE(log.find("info  map 2 failed: 0 < 90 points\n", failed + 1), std::string::npos)
        << "the retry ends by the limit again\n" << log;

    const Image report = load_image(shots() / "report.png");
    // The report's frame picture covers the edges; its green text the left.
    const auto frame = [](int r, int /*g*/, int b) { return r > 100 && r > b + 40; };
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

// The stock synthetic game is winnable: on each map a player who drives
// along (automatic driving, two seconds at a time) and answers every traffic
// sign that comes into view rightly reaches the map's required points well
// before its time limit, and F4 then ends the map as passed. The loop stops
// as soon as the points are there; a map never reaching them fails the
// expectation after the last round.
struct WinCase {
    int map;
    int required;  // the stock QV.vdd's points for the map
};

class WinEachMap : public GameRunTest, public ::testing::WithParamInterface<WinCase> {};

TEST_P(WinEachMap, CarefulPlayerPassesTheStockMap) {
    const auto [map, required] = GetParam();
    const std::string enough = fmt::format("score>={}", required);
    std::string script = fmt::format(
        "loadmap {}\nuntil screen=Game 10\nuntil idle 10\nsign\nuntil idle 20\nskipif {} won\nhold up 2\n", map,
        enough);
    for (int round = 0; round < 40; ++round) {
        script += fmt::format("autodrive 2\nsign\nuntil idle 20\nskipif {} won\n", enough);
    }
    script += fmt::format("expect {0}\nlabel won\nexpect {0}\nshot won\nkey F4\nexpect paused\nuntil menuq 10\n"
                          "shot choices\nquit\n",
                          enough);
    // Seed 1: the random ways automatic driving takes pass a sign early on
    // every map.
    const test::ProgramRun run = play(script, test::synthetic_game_dir(), "1");
    const std::string log = test::without_times(run.err);
    ASSERT_EQ(run.status, 0) << log;
    EXPECT_NE(log.find(fmt::format("info  map {} '", map)), std::string::npos) << log;
    EXPECT_NE(log.find(fmt::format("loaded: limit {} s, required {} points\n", 180 + 60 * map, required)),
              std::string::npos)
        << "the stock folder's numbers\n" << log;
    const std::smatch passed = [&] {
        std::smatch m;
        std::regex_search(log, m, std::regex(fmt::format("info  map {} passed with (-?\\d+) points\n", map)));
        return m;
    }();
    ASSERT_FALSE(passed.empty()) << log;
    EXPECT_GE(std::stoi(passed[1]), required);
    EXPECT_NE(log.find("info  answer correct -> score "), std::string::npos) << log;
    EXPECT_EQ(log.find("info  answer wrong"), std::string::npos) << log;
    EXPECT_EQ(log.find("error"), std::string::npos) << log;

    // The points on the HUD are green over the map; the passed map's
    // choices show over a dark band.
    const Image won = load_image(shots() / "won.png");
    EXPECT_GT(count_pixels(won, 240, 200, 316, 236, hud_green), 40) << "time, points and speed";
    const Image choices = load_image(shots() / "choices.png");
    EXPECT_GT(count_pixels(choices, 12, 158, 200, 194, hud_green), 30) << "the choices";
}

INSTANTIATE_TEST_SUITE_P(StockFolder, WinEachMap,
                         ::testing::Values(WinCase{1, 80}, WinCase{2, 90}, WinCase{3, 60}, WinCase{4, 80}),
                         [](const ::testing::TestParamInfo<WinCase>& info) {
                             return "Map" + std::to_string(info.param.map);
                         });

// The probes log the pedestrians, cars and level crossing around the
// player's car and take camera shots; without a map they fail the script.
TEST_F(GameRunTest, ProbesLogTheWorldAndTakeCameraShots) {
    const test::ProgramRun run = play(
        "loadmap 3\nuntil screen=Game 10\nhold up 2\npeds shot ped\ncars shot car\ncars shot none 99\n"
        "crossing cross\nview 0 60 0 0 0 1 top\nquit\n");
    const std::string log = test::without_times(run.err);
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
    EXPECT_NE(test::without_times(early.err).find("error script line 1: no map loaded\n"), std::string::npos)
        << early.err;
}

// The same script and seed drive the same way: the same log and the same
// final points. Map 3 has the most to repeat (traffic, pedestrians, the
// train); the drive runs out of time after 4 s and goes on for 4 s of the
// cutscene's random clips. Nothing here is looked at, so the window is small:
// the two runs were the slowest of the test command.
TEST_F(GameRunTest, SameScriptAndSeedRepeatTheDrive) {
    const fs::path game = game_with({{"Harita3Sure=360", "Harita3Sure=4"}});
    const std::string script = "loadmap 3\nuntil screen=Game 10\nhold up 2\nautodrive 6\nexpect report\nquit\n";
    const test::ProgramRun first = play(script, game, "7", "160x120");
    const test::ProgramRun second = play(script, game, "7", "160x120");
    EXPECT_EQ(first.status, 0) << first.err;
    const std::string log = test::without_times(first.err);
    EXPECT_NE(log.find("info  map 3 failed: "), std::string::npos) << log;
    EXPECT_EQ(log, test::without_times(second.err));
}

// The whole game by one script: a new driver passes the licence quiz and
// plays the four maps from the map choice. Map 1 first runs out of time
// (its cutscene, then the report), then its retry earns the points by sign
// questions answered wrongly and rightly; Esc asks and the game goes on;
// each passed map offers its choices, maps 2 and 4 after their cutscenes;
// after map 4 the result goes to the score page with the score code, which
// a stand-in for the browser's opener records, and the driver is back on
// the Main screen.
TEST_F(GameRunTest, WholeGameFromTheTitleToTheScorePage) {
    const fs::path game = game_with({{"Harita1Puan=80", "Harita1Puan=20"},
                                     {"Harita1Sure=240", "Harita1Sure=2"},
                                     {"Harita2Puan=90", "Harita2Puan=0"},
                                     {"Harita3Puan=60", "Harita3Puan=0"},
                                     {"Harita4Puan=80", "Harita4Puan=0"}});
    fs::create_directories(bin());
    const fs::path urls = home.path() / "urls.txt";
    const fs::path opener = home.write("bin/xdg-open", "#!/bin/sh\necho \"$1\" >> '" + urls.string() + "'\n");
    ::chmod(opener.c_str(), 0755);

    std::string script =
        "click 512 600\nclick 502 678\nclick 448 706\nexpect screen=NewDriver\ntype Ece\nclick 500 555\n"
        "type Kaya\nclick 500 600\ntype Bursa\nkey enter\nexpect screen=Main\nclick 231 367\nwait 0.1\n";
    for (int i = 0; i < 8; ++i) script += "quiz\n";
    script +=
        "expect quizpassed\nwait 0.5\nclick 344 367\nexpect screen=MapSelect\nclick 337 545\n"
        "until screen=Game 15\nexpect map=1\n"
        // Out of time: the cutscene runs over the report and holds its Enter.
        "until report 20\nexpect cutscene\nkey enter\nexpect report\nuntil nocutscene 20\nkey enter\n"
        "until idle 10\nsignwrong\nuntil idle 10\nsign\nuntil idle 10\nexpect score>=20\n"
        "key esc\nexpect menuq\nshot exit\nanswer 0\nexpect menuq\nanswer 2\n"
        "key F4\nuntil menuq 20\nanswer 1\nuntil report 5\nkey enter\n"
        "until screen=Game 15\nexpect map=2\nuntil idle 10\nkey F4\nuntil cutscene 5\nuntil movie 5\nshot cutscene\n"
        "until menuq 20\nanswer 1\nuntil report 5\nkey enter\n"
        "until screen=Game 15\nexpect map=3\nuntil idle 10\nkey F4\nexpect menuq\nanswer 1\nuntil report 5\nkey enter\n"
        "until screen=Game 15\nexpect map=4\nuntil idle 10\nkey F4\nuntil cutscene 5\nuntil menuq 20\nshot choices\n"
        "answer 1\nexpect screen=Main\nquit\n";
    const test::ProgramRun run = play(script, game);
    const std::string log = test::without_times(run.err);
    ASSERT_EQ(run.status, 0) << log;

    // The points of the passed maps make the score code that was sent.
    const std::regex passed_line("info  map (\\d) passed with (-?\\d+) points\n");
    int total = 0, passed = 0;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), passed_line); it != std::sregex_iterator(); ++it) {
        EXPECT_EQ(std::stoi((*it)[1]), ++passed);
        total += std::stoi((*it)[2]);
    }
    EXPECT_EQ(passed, 4) << log;
    EXPECT_GE(total, 20);
    const std::string key = score_key(total);
    EXPECT_NE(log.find(fmt::format("info  game finished: key {} total {}\n", key, total)), std::string::npos) << log;
    std::string sent;
    for (int i = 0; i < 500 && sent.empty(); ++i) {
        if (fs::exists(urls)) sent = read_text(urls);
        if (sent.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(sent, score_url(kScorePage, key) + "\n");

    // The failed map's cutscene: a comment on the result, then the clips of
    // the movie's car and of the player's car.
    const std::regex failed_cutscene(
        "info  map 1 failed: [^\n]*\n(?:[^\n]*\n)*?info  video Video\\\\(salko|demko|sedan)_orven_L\\.mpg[^\n]*\n"
        "(?:[^\n]*\n)*?info  speech sesler\\\\puan_toplayamama\\\\t00[1-5]\\.wav\n"
        "(?:[^\n]*\n)*?info  speech Video\\\\\\1\\\\\\1[1-3]\\.wav\n"
        "(?:[^\n]*\n)*?info  speech Video\\\\orven\\\\orven[1-3]\\.wav\n");
    EXPECT_TRUE(std::regex_search(log, failed_cutscene)) << log;
    for (const char* line : {"info  answer wrong -> score -10\n", "info  speech sesler\\yanlis\\y0",
                             "info  speech sesler\\levha\\c", "info  answer correct -> score ",
                             "info  speech sesler\\dogru\\d0", "info  speech sesler\\ikinci_etabi_gecme\\h00",
                             "info  speech sesler\\oyun_bitirme\\f00"}) {
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    }
    const std::vector<Profile> stored = parse_profiles(read_file(home.path() / "save" / "UserData.dat"));
    ASSERT_FALSE(stored.empty());
    EXPECT_EQ(stored.back().unlocked(), 4);

    // 800x600 shown at 320x240. The exit question: its rows over a dark
    // band from about y 158 to 194, the continue row's text green.
    const Image exit = load_image(shots() / "exit.png");
    EXPECT_GT(count_pixels(exit, 12, 172, 200, 186, hud_green), 30) << "the continue and leave rows";
    EXPECT_GT(count_pixels(exit, 12, 158, 200, 168, hud_green), 30) << "the heading";
    // The cutscene: black all round the movie, whose first second is red
    // in its upper half.
    const Image cut = load_image(shots() / "cutscene.png");
    const auto black = [](int r, int g, int b) { return r < 12 && g < 12 && b < 12; };
    EXPECT_GT(count_pixels(cut, 0, 0, 30, 240, black), 30 * 240 * 95 / 100) << "black band left";
    EXPECT_GT(count_pixels(cut, 290, 0, 320, 240, black), 30 * 240 * 95 / 100) << "black band right";
    const auto red = [](int r, int g, int b) { return r > 150 && g < 100 && b < 100; };
    EXPECT_GT(count_pixels(cut, 40, 30, 280, 110, red), 240 * 80 * 8 / 10) << "the movie's picture";
    // The last map's choices under the closing text: the rows and the code.
    const Image choices = load_image(shots() / "choices.png");
    EXPECT_GT(count_pixels(choices, 12, 168, 200, 194, hud_green), 30) << "the choices";
    EXPECT_GT(count_pixels(choices, 100, 20, 220, 36, [](int r, int g, int b) { return r > 180 && g > 180 && b < 80; }),
              20)
        << "the closing text's code";
}

}  // namespace
}  // namespace kvr
