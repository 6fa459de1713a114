// One frame of a generated scene at 800x600 through the OpenGL renderer on
// a headless context (llvmpipe here): a ground of a few thousand triangles,
// the sea, a row of textured boxes, the sky and a line of 2-D glyph quads
// (the 2-D cost of a line of text), with enhanced graphics off and on. The
// sky pass alone, with and without clouds, gives the share of the cloud
// march in a frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "benchmarks/render_scene.h"
#include "render/gl.h"
#include "tests/render/gl_window.h"

namespace kvr {
namespace {

using bench::kHeight;
using bench::kWidth;

class Scene {
public:
    Scene() : window(kWidth, kHeight) {
        if (!window.ok()) return;
        renderer = make_gl_renderer();
        if (renderer) world = std::make_unique<bench::BenchWorld>(*renderer);
    }
    ~Scene() {
        world.reset();
        if (renderer) renderer->shutdown();
    }

    bool ok() const { return renderer != nullptr; }

    void frame(bool with_world) {
        world->draw(with_world);
        // Reading one pixel waits until the frame is drawn.
        benchmark::DoNotOptimize(renderer->read_pixels(1, 1));
        renderer->end_window();
    }

    test::GlWindow window;
    std::unique_ptr<Renderer> renderer;
    std::unique_ptr<bench::BenchWorld> world;
};

Scene& scene() {
    static Scene* s = new Scene();  // one context for the whole run
    return *s;
}

void BM_Frame(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    s.renderer->enhanced = state.range(0) != 0;
    s.frame(true);  // warm up: the driver compiles its shader variants
    for (auto _ : state) s.frame(true);
    state.SetLabel(s.renderer->enhanced ? "enhanced on" : "enhanced off");
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The sky pass alone: the difference between its two arguments is the cloud
// march.
void BM_Sky(benchmark::State& state) {
    Scene& s = scene();
    if (!s.ok()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    s.renderer->enhanced = state.range(0) != 0;
    s.frame(false);
    for (auto _ : state) s.frame(false);
    state.SetLabel(s.renderer->enhanced ? "clouds" : "no clouds");
}
BENCHMARK(BM_Sky)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kvr
