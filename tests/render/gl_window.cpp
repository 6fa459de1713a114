#include "tests/render/gl_window.h"

#include "tests/render/test_video.h"

#if defined(__SANITIZE_ADDRESS__)
// SDL's video start-up may open a D-Bus connection whose buffer libdbus
// never frees (seen under Xvfb); that is not this program's memory to
// release. llvmpipe leaves a little memory behind when it compiles a shader
// that its disk cache does not hold yet (the first run on a new machine).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libgallium\n";
}
#endif

namespace kvr::test {

GlWindow::GlWindow(int width, int height) : width_(width), height_(height) {
    if (!start_test_video()) {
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

}  // namespace kvr::test
