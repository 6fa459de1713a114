// The application driving a map on each back end makes no renderer objects
// that it never releases: after 600 frames of driving as many textures and
// meshes live as after 60, apart from the text renderer's cache, which is
// bounded by its own limit.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "app/app.h"
#include "gamedata/fs.h"
#include "tests/support/child_test.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;

constexpr double kStep = 1.0 / 60.0;
constexpr int kEarly = 60, kLate = 600;
constexpr const char* kCountsVariable = "KVR_LIVE_OBJECTS";

// What lives after some frames of driving.
struct Counts {
    LiveObjects renderer;
    std::int64_t text = 0;  // the text renderer's cached strings, each one texture
};

// Drives map 1 with automatic driving for kLate frames on a small headless
// window and writes the counts after kEarly and kLate frames to a file, one
// line each: textures, meshes, retired objects, text textures.
void drive_and_count(const std::string& backend, const fs::path& out) {
    test::TempDir dir;
    Options options;
    options.game = test::synthetic_game_dir();
    options.data = test::source_dir() / "share";
    options.save = dir.path() / "save";
    options.renderer = backend;
    options.mute = true;
    options.fixed_step = true;
    options.seed = 7;
    options.width = 160;
    options.height = 120;
    options.enhanced = false;
    options.rt = false;
    App app(std::move(options));
    ASSERT_TRUE(app.init());
    const auto frame = [&app] {
        app.clock += kStep;
        app.frame(kStep);
        app.present();
    };
    app.start_map(1);
    for (int i = 0; i < 600 && app.screen == App::Screen::Loading; ++i) frame();
    ASSERT_EQ(app.screen, App::Screen::Game);
    app.autodrive_until = app.game_clock + 2 * kLate * kStep;
    std::ofstream file(out);
    for (int i = 1; i <= kLate; ++i) {
        frame();
        if (i == kEarly || i == kLate) {
            const LiveObjects live = app.renderer->live_objects();
            file << live.textures << ' ' << live.meshes << ' ' << live.retired << ' ' << app.text.cache.size() << '\n';
        }
    }
}

class LiveObjectsTest : public ::testing::TestWithParam<std::string> {};

TEST_P(LiveObjectsTest, DrivingMakesNothingThatStays) {
    if (const char* out = std::getenv(kCountsVariable)) {
        drive_and_count(GetParam(), out);
        return;
    }
    // In a child process: Mesa's EGL display outlives its driver library,
    // which SDL unloads at its end, so the leak check cannot tell that
    // memory from the program's own.
    test::TempDir dir;
    const fs::path counts = dir.path() / "counts.txt";
    const test::ProgramRun run = test::run_this_test_in_child(kCountsVariable, counts.string(), dir.path(),
                                                              std::chrono::seconds(500),
                                                              {"XDG_RUNTIME_DIR=" + dir.path().string()});
    ASSERT_FALSE(run.timed_out) << run.err;
    ASSERT_EQ(run.status, 0) << run.out << run.err;

    std::ifstream in(counts);
    Counts early, late;
    for (Counts* c : {&early, &late}) {
        ASSERT_TRUE(in >> c->renderer.textures >> c->renderer.meshes >> c->renderer.retired >> c->text)
            << "counts missing\n" << run.out << run.err;
    }
    const std::string seen =
        fmt::format("after {} frames: {} textures ({} of them text), {} meshes, {} retired; after {}: {} ({}), {}, {}",
                    kEarly, early.renderer.textures, early.text, early.renderer.meshes, early.renderer.retired, kLate,
                    late.renderer.textures, late.text, late.renderer.meshes, late.renderer.retired);
    EXPECT_GT(early.renderer.meshes, 0) << seen;
    EXPECT_GT(early.text, 0) << "the HUD's texts\n" << seen;
    EXPECT_LE(late.renderer.meshes, early.renderer.meshes) << seen;
    // The text textures are the renderer's too; everything else must not grow.
    EXPECT_LE(late.renderer.textures - late.text, early.renderer.textures - early.text) << seen;
    EXPECT_LE(late.text, static_cast<std::int64_t>(TextRenderer::kCacheLimit) + 1) << seen;
    // Objects released but kept for frames in flight: at most what two
    // frames can release, the whole text cache once.
    EXPECT_LE(late.renderer.retired, static_cast<std::int64_t>(TextRenderer::kCacheLimit) + 1) << seen;
}

INSTANTIATE_TEST_SUITE_P(Backends, LiveObjectsTest, ::testing::Values("gl", "vulkan"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace kvr
