// The renderer benchmark's frame (benchmarks/render_scene.h) at 800x600
// through both back ends in one run: Vulkan on lavapipe and OpenGL on
// llvmpipe here, with enhanced graphics off and on. An OpenGL frame ends by
// reading one pixel, which waits until it is drawn; a Vulkan frame ends with
// its submission and presentation, and the next frame waits for the one
// before the last, so the Vulkan figure is the rate of frames with two in
// flight.
//
// Then the Game screen of each map, as the game program draws it at 800x600
// with enhanced graphics off and automatic driving with full traffic, through
// OpenGL, Vulkan, and Vulkan with ray-traced shadows, one after the other on
// the same map, so that their ratio is taken under the same machine load.
#include <benchmark/benchmark.h>

#include <SDL3/SDL_video.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/app.h"
#include "benchmarks/game_drive.h"
#include "benchmarks/render_scene.h"
#include "render/gl.h"
#include "render/vk.h"
#include "render/vk_renderer.h"
#include "tests/render/gl_window.h"
#include "tests/render/vk_window.h"

namespace kvr {
namespace {

using bench::kHeight;
using bench::kWidth;

struct GlScene {
    GlScene() : window(kWidth, kHeight) {
        if (!window.ok()) return;
        renderer = make_gl_renderer();
        if (renderer) world = std::make_unique<bench::BenchWorld>(*renderer);
    }
    void frame() {
        window.make_current();
        world->draw(true);
        benchmark::DoNotOptimize(renderer->read_pixels(1, 1));
        renderer->end_window();
    }
    test::GlWindow window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<bench::BenchWorld> world;
};

struct VkScene {
    VkScene() : window(kWidth, kHeight) {
        if (!window.window()) return;
        renderer = make_vk_renderer(window.window(), false, &error);
        if (renderer) world = std::make_unique<bench::BenchWorld>(*renderer);
    }
    void frame() {
        world->draw(true);
        renderer->end_window();
    }
    test::VkWindow window;
    std::string error;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<bench::BenchWorld> world;
};

// Both live to the end of the run: one context and one device.
template <typename S>
S& scene() {
    static S* s = new S();
    return *s;
}

// Arguments: enhanced graphics, ray-traced shadows (Vulkan only).
template <typename S>
void BM_Frame(benchmark::State& state) {
    S& s = scene<S>();
    if (!s.renderer) {
        state.SkipWithError("the back end did not start");
        return;
    }
    s.renderer->enhanced = state.range(0) != 0;
    s.renderer->set_ray_tracing(state.range(1) != 0);
    if (state.range(1) != 0 && !s.renderer->ray_tracing()) {
        state.SkipWithError("no ray tracing on this device");
        return;
    }
    s.frame();  // warm up: the driver compiles its shader variants
    s.frame();
    for (auto _ : state) s.frame();
    state.SetLabel(std::string(s.renderer->name()) + " on " + s.renderer->device() +
                   (s.renderer->enhanced ? ", enhanced on" : ", enhanced off") +
                   (s.renderer->ray_tracing() ? ", traced" : ""));
}
BENCHMARK_TEMPLATE(BM_Frame, VkScene)
    ->Name("BM_Frame/vulkan")
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK_TEMPLATE(BM_Frame, GlScene)
    ->Name("BM_Frame/opengl")
    ->Args({0, 0})
    ->Args({1, 0})
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

constexpr int kGameFrames = 600;

enum Backend { kOpenGl = 0, kVulkan = 1, kVulkanTraced = 2 };

// The median frame of the Game screen of one map, autodriving with the
// same seed on every back end.
void BM_GameFrame(benchmark::State& state) {
    setenv("SDL_VIDEO_DRIVER", "offscreen", 0);
    setenv("SDL_AUDIO_DRIVER", "dummy", 0);
    const int map = static_cast<int>(state.range(0));
    const auto backend = static_cast<Backend>(state.range(1));
    const Options options = bench::drive_options(backend == kOpenGl ? "gl" : "vulkan", false);
    for (auto _ : state) {
        App app(options);
        if (!app.init()) {
            state.SkipWithError("start-up failed");
            return;
        }
        // Whatever the device's default, the traced run has its shadows on
        // and the others off.
        app.renderer->set_ray_tracing(backend == kVulkanTraced);
        if (backend == kVulkanTraced && !app.renderer->ray_tracing()) {
            state.SkipWithError("no ray tracing on this device");
            return;
        }
        app.start_map(map);
        while (app.screen == App::Screen::Loading) bench::step(app);
        if (app.screen != App::Screen::Game) {
            state.SkipWithError("the map did not load");
            return;
        }
        state.counters["median_ms"] = bench::median_frame_ms(app, kGameFrames);
        // The samples per pixel of the window pass: both back ends are to
        // be compared at the same multisampling.
        int samples = 0;
        if (app.gl_context) {
            SDL_GL_GetAttribute(SDL_GL_MULTISAMPLESAMPLES, &samples);
        } else if (const auto* v = dynamic_cast<const vk::VkRenderer*>(app.renderer.get())) {
            samples = static_cast<int>(v->samples);
        }
        state.counters["samples"] = samples;
        state.SetLabel(std::string(app.renderer->name()) + (app.renderer->ray_tracing() ? " traced" : ""));
    }
}
BENCHMARK(BM_GameFrame)
    ->ArgsProduct({{1, 2, 3, 4}, {kOpenGl, kVulkan, kVulkanTraced}})
    ->ArgNames({"map", "backend"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace kvr
