// The game program driving a map on the Vulkan renderer with frame
// generation: headless (offscreen video on lavapipe, dummy sound), without
// ray tracing, which is slow on that driver, fixed time steps and a short
// script that switches frame generation off and on again with F8.
#include <gtest/gtest.h>

#include "gamedata/fs.h"
#include "gamedata/image.h"
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

// Generous for a sanitized build on a busy machine; Vulkan on lavapipe is
// slower than OpenGL on llvmpipe.
constexpr std::chrono::seconds kRunLimit{300};

TEST(GameFramegenTest, FramegenDrivesAMapAndF8SwitchesItOffAndOn) {
    test::TempDir home;
    const fs::path shots = home.path() / "shots";
    const fs::path script = home.write("script.txt",
                                       "loadmap 1\nuntil screen=Game 10\nuntil started 5\nwait 0.5\n"
                                       "key F8\nwait 0.5\nkey F8\nwait 0.5\nshot framegen\nquit\n");
    const std::vector<std::string> argv = {
        KVR_PROGRAM,    "--game", test::synthetic_game_dir().string(), "--data", (test::source_dir() / "share").string(),
        "--save",       (home.path() / "save").string(),               "--renderer", "vulkan",
        "--no-rt",      "--framegen",                                  "--fixed-step", "--seed", "7",
        "--size",       "160x120",                                     "--script", script.string(),
        "--shots",      shots.string()};
    const std::vector<std::string> env = {
        "HOME=" + home.path().string(), "XDG_DATA_HOME=" + (home.path() / "data").string(),
        "SDL_VIDEO_DRIVER=offscreen",   "SDL_AUDIO_DRIVER=dummy",
        "PATH=/usr/bin:/bin",           "ASAN_OPTIONS=detect_leaks=0"};
    const test::ProgramRun run = test::run_program(argv, env, home.path(), kRunLimit);
    ASSERT_TRUE(run.started);
    const std::string log = test::without_times(run.err);
    ASSERT_FALSE(run.timed_out) << log;
    EXPECT_EQ(run.status, 0) << log;

    // The renderer line names the upscaler and its frame generation as the
    // built-in stand-ins they are.
    const std::size_t at = log.find("info  renderer Vulkan 1.3 on llvmpipe");
    ASSERT_NE(at, std::string::npos) << log;
    const std::string line = log.substr(at, log.find('\n', at) - at);
    EXPECT_TRUE(line.ends_with(", upscaler: built-in bilinear stand-in (quality)"
                               " + frame generation: built-in blending stand-in"))
        << line;
    EXPECT_EQ(line.find("ray-traced"), std::string::npos) << line;

    const std::size_t off = log.find("info  Kare üretimi kapalı\n", at);
    ASSERT_NE(off, std::string::npos) << log;
    EXPECT_NE(log.find("info  Kare üretimi açık\n", off), std::string::npos) << log;
    for (const char* text : {"unavailable", "unsupported", "error"}) {
        EXPECT_EQ(log.find(text), std::string::npos) << text << "\n" << log;
    }

    // The game screen was drawn: the shot is not one flat colour.
    const Image shot = load_image(shots / "framegen.png");
    ASSERT_EQ(shot.width, 160);
    ASSERT_EQ(shot.height, 120);
    int differing = 0;
    for (std::size_t i = 0; i < shot.rgba.size(); i += 4) {
        if (std::abs(shot.rgba[i] - shot.rgba[0]) + std::abs(shot.rgba[i + 1] - shot.rgba[1]) +
                std::abs(shot.rgba[i + 2] - shot.rgba[2]) >
            30) {
            ++differing;
        }
    }
    EXPECT_GT(differing, 160 * 120 / 10);
}

}  // namespace
}  // namespace kvr
