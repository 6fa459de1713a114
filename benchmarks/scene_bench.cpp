// The scene of each shipped map over the synthetic game folder, through the
// OpenGL renderer on a headless context (llvmpipe here): loading every model
// of the map, its vehicles and its pedestrians; and one frame drawn at
// 800x600 from the follow camera after a second of driving, with enhanced
// graphics off and on, counting the draw calls of the frame and those left
// out as lying outside the view.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <random>

#include "render/gl.h"
#include "tests/render/gl_window.h"
#include "tests/scene/draw_recorder.h"
#include "tests/scene/scene_world.h"

namespace kvr {
namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr std::uint32_t kSeed = 7;

test::GlWindow& window() {
    static test::GlWindow* w = new test::GlWindow(kWidth, kHeight);  // one context for the whole run
    return *w;
}

// A map after one second of driving with the follow camera behind the
// player's car.
void settle(test::World& world) {
    world.scene->camera_mode = 1;
    world.run(1.0);
}

// One map loaded on the OpenGL renderer, kept for the frame benchmarks of
// both settings, with the draw-call count of its frame.
struct Drawn {
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<test::World> world;
    std::size_t draw_calls = 0;
    std::size_t outside_view = 0;
};

Drawn& drawn(int map) {
    // Kept to the end of the process, like the window: releasing them after
    // the driver has begun to unload would crash at exit.
    static auto* maps = new std::map<int, Drawn>;
    Drawn& d = (*maps)[map];
    if (!d.renderer) {
        d.renderer = make_gl_renderer();
        d.renderer->viewport = {0, 0, kWidth, kHeight};
        d.world = std::make_unique<test::World>(*d.renderer, map, kSeed);
        settle(*d.world);
        // The same drive on a recording renderer draws the same calls.
        test::DrawRecorder recorder;
        test::World twin(recorder, map, kSeed);
        settle(twin);
        twin.scene->draw(*twin.sim, kWidth, kHeight, std::nullopt, false);
        d.draw_calls = recorder.calls.size();
        d.outside_view = recorder.outside.size();
    }
    return d;
}

void BM_MapLoad(benchmark::State& state) {
    if (!window().ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    window().make_current();
    const int map = static_cast<int>(state.range(0));
    const GameFs fs(test::synthetic_game_dir());
    const VddNode vdd = parse_vdd(read_text(fs.need("QV.vdd")));
    const MapData& data = test::shipped_map(map).map;
    std::size_t meshes = 0;
    for (auto _ : state) {
        // A renderer of its own each time, so that every picture is read
        // again rather than found in the texture cache.
        state.PauseTiming();
        auto renderer = make_gl_renderer();
        state.ResumeTiming();
        {
            Scene scene(*renderer, fs, vdd);
            std::mt19937 rng(kSeed);
            scene.load_map(data, rng);
            scene.load_cars(rng);
            scene.load_people();
            meshes = scene.scenery.size();
            state.PauseTiming();
        }
        renderer->shutdown();
        state.ResumeTiming();
    }
    state.counters["scenery_meshes"] = static_cast<double>(meshes);
}
BENCHMARK(BM_MapLoad)->DenseRange(1, 4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Frame(benchmark::State& state) {
    if (!window().ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    window().make_current();
    Drawn& d = drawn(static_cast<int>(state.range(0)));
    d.renderer->enhanced = state.range(1) != 0;
    auto frame = [&] {
        d.renderer->begin_window(kWidth, kHeight);
        d.renderer->viewport = {0, 0, kWidth, kHeight};
        d.world->scene->draw(*d.world->sim, kWidth, kHeight, std::nullopt, false);
        // Reading one pixel waits until the frame is drawn.
        benchmark::DoNotOptimize(d.renderer->read_pixels(1, 1));
        d.renderer->end_window();
    };
    // Warm up: the driver compiles its shader variants and lays out each
    // texture on its first use, over more than one frame.
    for (int i = 0; i < 5; ++i)
        frame();
    for (auto _ : state) frame();
    state.counters["draw_calls"] = static_cast<double>(d.draw_calls);
    state.counters["outside_view"] = static_cast<double>(d.outside_view);
    state.SetLabel(d.renderer->enhanced ? "enhanced on" : "enhanced off");
}
BENCHMARK(BM_Frame)
    ->ArgsProduct({{1, 2, 3, 4}, {0, 1}})
    ->ArgNames({"map", "enhanced"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kvr
