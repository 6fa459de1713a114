#include "tests/render/gl_window.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

#include "render/gl.h"

namespace kvr::test {

namespace {

bool start_video() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_VIDEO_DRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO)) return true;
    SDL_ResetHint(SDL_HINT_VIDEO_DRIVER);
    return SDL_InitSubSystem(SDL_INIT_VIDEO);
}

}  // namespace

GlWindow::GlWindow(int width, int height) : width_(width), height_(height) {
    if (!start_video()) {
        error_ = std::string("SDL video: ") + SDL_GetError();
        return;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    window_ = SDL_CreateWindow("render test", width, height, SDL_WINDOW_OPENGL);
    if (!window_) {
        error_ = std::string("SDL_CreateWindow: ") + SDL_GetError();
        return;
    }
    context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        error_ = std::string("SDL_GL_CreateContext: ") + SDL_GetError();
        return;
    }
    SDL_GL_MakeCurrent(window_, context_);
}

void GlWindow::make_current() const {
    if (ok()) SDL_GL_MakeCurrent(window_, context_);
}

GlWindow::~GlWindow() {
    if (context_) SDL_GL_DestroyContext(context_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

GlWindow& GlTest::shared_window() {
    // Made once and kept to the end of the process: tearing the context down
    // makes the OpenGL driver drop (and unload) memory it never frees.
    static GlWindow* window = new GlWindow(kWidth, kHeight);
    return *window;
}

void GlTest::SetUp() {
    ASSERT_TRUE(shared_window().ok()) << shared_window().error();
    shared_window().make_current();
    renderer = make_gl_renderer();
    ASSERT_NE(renderer, nullptr);
    renderer->viewport = {0, 0, kWidth, kHeight};
}

void GlTest::TearDown() {
    if (renderer) renderer->shutdown();
    renderer.reset();
}

void GlTest::begin(const glm::vec3& clear) {
    renderer->begin_window(kWidth, kHeight);
    renderer->begin_frame(kWidth, kHeight, clear);
}

std::array<int, 4> pixel(const Image& img, int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(img.width) + static_cast<std::size_t>(x)) * 4;
    return {img.rgba.at(at), img.rgba.at(at + 1), img.rgba.at(at + 2), img.rgba.at(at + 3)};
}

testing::AssertionResult pixel_near(const Image& img, int x, int y, std::array<int, 3> rgb, int tolerance) {
    const auto p = pixel(img, x, y);
    for (int c = 0; c < 3; ++c) {
        if (std::abs(p[static_cast<std::size_t>(c)] - rgb[static_cast<std::size_t>(c)]) > tolerance) {
            return testing::AssertionFailure() << fmt::format("pixel ({}, {}) is ({}, {}, {}), expected ({}, {}, {})", x,
                                                              y, p[0], p[1], p[2], rgb[0], rgb[1], rgb[2]);
        }
    }
    return testing::AssertionSuccess();
}

double mean_difference(const Image& a, const Image& b, int x0, int y0, int x1, int y1) {
    double sum = 0;
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const auto p = pixel(a, x, y);
            const auto q = pixel(b, x, y);
            for (int c = 0; c < 3; ++c) sum += std::abs(p[static_cast<std::size_t>(c)] - q[static_cast<std::size_t>(c)]);
            n += 3;
        }
    return n ? sum / n : 0.0;
}

}  // namespace kvr::test
