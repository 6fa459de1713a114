// The renderer benchmark's frame (benchmarks/render_scene.h) at 800x600
// through both back ends in one run: Vulkan on lavapipe and OpenGL on
// llvmpipe here, with enhanced graphics off and on. An OpenGL frame ends by
// reading one pixel, which waits until it is drawn; a Vulkan frame ends with
// its submission and presentation, and the next frame waits for the one
// before the last, so the Vulkan figure is the rate of frames with two in
// flight.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "benchmarks/render_scene.h"
#include "render/gl.h"
#include "render/vk.h"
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

template <typename S>
void BM_Frame(benchmark::State& state) {
    S& s = scene<S>();
    if (!s.renderer) {
        state.SkipWithError("the back end did not start");
        return;
    }
    s.renderer->enhanced = state.range(0) != 0;
    s.frame();  // warm up: the driver compiles its shader variants
    s.frame();
    for (auto _ : state) s.frame();
    state.SetLabel(std::string(s.renderer->name()) + " on " + s.renderer->device() +
                   (s.renderer->enhanced ? ", enhanced on" : ", enhanced off"));
}
BENCHMARK_TEMPLATE(BM_Frame, VkScene)->Name("BM_Frame/vulkan")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(BM_Frame, GlScene)->Name("BM_Frame/opengl")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kvr
