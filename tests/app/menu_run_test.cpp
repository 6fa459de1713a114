// The menus in the real program: one scripted run (offscreen OpenGL, fixed
// step, fixed seed) from the Title through Help, the driver list and a new
// driver typed in Turkish to the Main screen, the licence quiz failed and
// then passed, and the map selection; a screenshot of each screen is checked
// where the form puts its buttons and labels, and the profiles file the run
// leaves is read back.
#include <gtest/gtest.h>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "gamedata/userdata.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

constexpr std::chrono::seconds kRunLimit{120};

// The run. Coordinates are those of the 1024x768 canvas and the synthetic
// form: the new-driver button at (448, 706), the form's fields at y 530, 555
// and 600, the Main buttons at y 367, the first map button at (337, 545).
constexpr const char* kScript = R"(shot title
click 512 600
expect screen=Help
shot help
key down
key down
shot help_scrolled
click 502 678
expect screen=DriverList
down down
shot driverlist
click 448 706
expect screen=NewDriver
type Çağrı
click 500 555
type Öztürk
click 500 600
type İzmir
click 460 580
shot newdriver
key enter
expect screen=Main
shot main
click 457 367
shot overlay
click 500 600
click 231 367
wait 0.1
shot quiz
quizwrong
quizwrong
quizwrong
quizwrong
quizwrong
quizwrong
quizwrong
quizwrong
quizwrong
quizwrong
wait 0.1
shot quizfail
click 500 200
wait 0.1
click 500 200
expect screen=Main
quiz
quiz
quiz
quiz
quiz
quiz
quiz
quiz
expect quizpassed
wait 0.5
shot quizpass
click 344 367
expect screen=MapSelect
expect unlocked>=1
shot mapselect
quit
)";

using Rgb = glm::ivec3;

// A screenshot of the canvas, read at canvas coordinates.
struct Shot {
    Image image;

    Rgb at(float x, float y) const {
        const int px = static_cast<int>(x * static_cast<float>(image.width) / 1024.0f);
        const int py = static_cast<int>(y * static_cast<float>(image.height) / 768.0f);
        const std::size_t i = (static_cast<std::size_t>(py) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(px)) * 4;
        return {image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]};
    }
    // Pixels of a canvas rectangle (x, y, w, h) that satisfy `test`.
    template <typename F>
    int count(glm::vec4 r, F test) const {
        int n = 0;
        for (float y = r.y; y < r.y + r.w; y += 768.0f / static_cast<float>(image.height)) {
            for (float x = r.x; x < r.x + r.z; x += 1024.0f / static_cast<float>(image.width)) {
                if (test(at(x, y))) ++n;
            }
        }
        return n;
    }
};

bool near(Rgb a, Rgb b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
int luminance(Rgb c) { return (c.r * 3 + c.g * 6 + c.b) / 10; }
bool dark(Rgb c) { return luminance(c) < 70; }
bool red(Rgb c) { return c.r > 170 && c.g < 90 && c.b < 90; }

constexpr Rgb kPanelRgb{140, 174, 208};

// A pixel of the picture with the colour it must have there.
struct Sample {
    const char* what;
    glm::vec2 at;
    Rgb colour;
    int tolerance;
};
// A region with at least `min` pixels of text in it: red ones, or ones of a
// luminance below 70 (below 200 on a light grey box, where the texts are grey).
struct TextRegion {
    const char* what;
    glm::vec4 rect;
    bool red;
    int min;
    bool on_light = false;
};
struct ScreenCheck {
    const char* shot;
    std::vector<Sample> samples;
    std::vector<TextRegion> texts;
};

class MenuRunTest : public ::testing::Test {
protected:
    test::TempDir home;

    test::ProgramRun play(const std::string& script) const {
        const fs::path file = home.write("script.txt", script);
        const std::vector<std::string> argv = {
            KVR_PROGRAM,  "--game",   test::synthetic_game_dir().string(),
            "--data",     (test::source_dir() / "share").string(),
            "--save",     (home.path() / "save").string(),
            "--renderer", "gl",       "--fixed-step", "--seed", "7", "--size", "320x240",
            "--script",   file.string(), "--shots", (home.path() / "shots").string()};
        // Mesa's EGL display outlives its driver library at exit: no leak
        // check for the program itself.
        const std::vector<std::string> env = {"HOME=" + home.path().string(), "SDL_VIDEO_DRIVER=offscreen",
                                              "SDL_AUDIO_DRIVER=dummy", "PATH=/usr/bin:/bin",
                                              "ASAN_OPTIONS=detect_leaks=0"};
        test::ProgramRun run = test::run_program(argv, env, home.path(), kRunLimit);
        EXPECT_TRUE(run.started);
        EXPECT_FALSE(run.timed_out) << run.err;
        return run;
    }
    Shot shot(const std::string& name) const { return {load_image(home.path() / "shots" / (name + ".png"))}; }
};

TEST_F(MenuRunTest, EveryMenuScreenAndTheLicenceQuiz) {
    const test::ProgramRun run = play(kScript);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("info  licence quiz passed (8 correct)\n"), std::string::npos) << run.err;

    const ScreenCheck checks[] = {
        {"title",
         {{"red light", {523, 98}, {230, 30, 30}, 40}, {"leave button", {983, 738}, {200, 40, 40}, 25}},
         {{"click prompt", {380, 476, 264, 16}, false, 5}}},
        {"help",
         {{"panel", {940, 100}, kPanelRgb, 10}, {"continue button", {480, 679}, {40, 160, 60}, 25}},
         {{"page title", {400, 58, 224, 18}, false, 5}}},
        {"driverlist",
         {{"list", {600, 640}, {208, 253, 238}, 10},
          {"selected row", {640, 515}, {0, 0, 128}, 10},
          {"log-in button", {566, 689}, {40, 160, 60}, 25}},
         {{"second driver's name", {379, 526, 150, 16}, false, 5}, {"heading", {450, 489, 120, 16}, false, 0}}},
        {"newdriver",
         {{"name label", {395, 530}, {0, 128, 255}, 10},
          {"field", {640, 530}, {255, 255, 255}, 10},
          {"create button", {436, 689}, {40, 160, 60}, 25}},
         {{"typed name", {443, 523, 150, 17}, false, 5}, {"typed city", {443, 595, 150, 17}, false, 5}}},
        {"main",
         {{"panel", {180, 700}, kPanelRgb, 10},
          {"wheel bar", {700, 440}, {0, 0, 0}, 10},
          {"quiz button", {213, 346}, {200, 40, 40}, 25},
          {"log-out button", {778, 346}, {90, 90, 90}, 25}},
         {{"quiz button caption", {182, 372, 98, 16}, false, 3}}},
        {"overlay", {{"information box", {650, 470}, {240, 240, 240}, 8}}, {{"box texts", {405, 412, 250, 60}, false, 20, true}}},
        {"quiz", {{"wheel bar", {700, 440}, {0, 0, 0}, 10}},
         {{"question", {209, 497, 598, 20}, true, 5}, {"answers", {209, 532, 598, 60}, false, 10}}},
        {"quizfail",
         {{"message box title bar", {700, 347}, {10, 36, 107}, 10}, {"OK button", {540, 411}, {230, 230, 224}, 10}},
         {{"message", {282, 370, 400, 18}, false, 5}}},
        {"quizpass", {}, {}},
        {"mapselect",
         {{"map box", {730, 590}, {255, 255, 255}, 8},
          {"map box heading", {290, 490}, kPanelRgb, 10},
          {"first map", {325, 525}, {60, 120, 200}, 25},
          {"locked second map", {437, 525}, {202, 202, 202}, 15}},
         {{"heading text", {282, 482, 447, 16}, false, 5}, {"first map caption", {285, 545, 105, 40}, false, 3}}},
    };
    for (const ScreenCheck& c : checks) {
        const Shot s = shot(c.shot);
        ASSERT_EQ(s.image.width, 320) << c.shot;
        for (const Sample& p : c.samples) {
            const Rgb got = s.at(p.at.x, p.at.y);
            EXPECT_TRUE(near(got, p.colour, p.tolerance))
                << c.shot << ": " << p.what << " is (" << got.r << ", " << got.g << ", " << got.b << ")";
        }
        for (const TextRegion& t : c.texts) {
            const auto on_light = [](Rgb c) { return luminance(c) < 200; };
            const int n = t.red ? s.count(t.rect, red) : t.on_light ? s.count(t.rect, on_light) : s.count(t.rect, dark);
            EXPECT_GE(n, t.min) << c.shot << ": " << t.what;
        }
    }

    // The scrolled Help page stays inside its panel: above it the title
    // picture shows as before, although the first picture has moved there.
    const Shot help = shot("help"), scrolled = shot("help_scrolled");
    EXPECT_TRUE(near(help.at(300, 30), scrolled.at(300, 30), 6));
    EXPECT_NE(help.image.rgba, scrolled.image.rgba);

    // One steering wheel per right answer: eight, not nine.
    const Shot pass = shot("quizpass");
    const auto lit = [](Rgb c) { return luminance(c) > 60; };
    EXPECT_GE(pass.count({212, 424, 46, 40}, lit), 3);
    EXPECT_GE(pass.count({562, 424, 46, 40}, lit), 3);
    EXPECT_EQ(pass.count({612, 424, 46, 40}, lit), 0);

    // The new driver as stored: name in Windows-1254, the licence passed in
    // this run (saved when the program ended), one map, the quiz's points.
    const std::vector<Profile> stored = parse_profiles(read_file(home.path() / "save" / "UserData.dat"));
    ASSERT_EQ(stored.size(), 4u);
    const Profile& p = stored[3];
    const std::uint8_t name[] = {5, 0xC7, 'a', 0xF0, 'r', 0xFD};
    EXPECT_TRUE(std::equal(std::begin(name), std::end(name), p.record.begin() + 4));
    EXPECT_EQ(p.name(), "Çağrı");
    EXPECT_EQ(p.surname(), "Öztürk");
    EXPECT_EQ(p.city(), "İzmir");
    EXPECT_EQ(p.age(), 13);
    EXPECT_EQ(p.id(), 4);
    EXPECT_EQ(p.record[kProfileLicenceFlag], 1);
    EXPECT_EQ(p.unlocked(), 1);
    EXPECT_EQ(p.score(), 80);
    EXPECT_EQ(stored[1].name(), "Çağrı");  // the stored drivers are kept
    EXPECT_EQ(stored[1].record[kProfileLicenceFlag], 0);
}

}  // namespace
}  // namespace kvr
