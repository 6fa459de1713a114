// The application's construction, start-up and shutdown.
#include "app/app.h"

#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <SDL3/SDL_init.h>
#include <SDL3/SDL_keyboard.h>

#include "app/folders.h"
#include "app/profile_store.h"
#include "gamedata/log.h"
#include "gamedata/pe.h"
#include "render/fsr.h"
#include "render/gl.h"
#include "render/vk.h"

namespace kvr {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWindowTitle = "Lapsu ile Velmora Kavrel";

// The upscaler's quality modes 0 to 4 as the renderer line names them.
constexpr const char* kUpscalerModeNames[] = {"native AA", "quality", "balanced", "performance",
                                              "ultra performance"};

// Traced shadows on a device that rasterises on the CPU multiply its frame
// time: they start off there as with --no-rt, and F9 still switches them on.
bool rt_off_for_software(const Options& options, const Renderer& renderer) {
    return options.rt && renderer.ray_tracing_supported() && is_software_vulkan(renderer);
}

// The maps of the program's own data folder. That folder may have been found
// rather than named, so an error that does not name the file already (the
// JSON library's, the loader's own) is said as "maps.json: <reason>" with the
// folder it was read from.
std::vector<MapData> load_data_maps(const fs::path& data) {
    const fs::path file = data / "maps.json";
    try {
        return load_maps(file);
    } catch (const std::exception& e) {
        std::string reason = e.what();
        if (reason.find(file.string()) != std::string::npos) throw;
        constexpr std::string_view kPrefix = "maps.json: ";
        if (reason.starts_with(kPrefix)) reason.erase(0, kPrefix.size());
        std::error_code ec;
        const fs::path folder = fs::absolute(data, ec);
        throw std::runtime_error("maps.json: " + reason + " (in " + (ec ? data : folder).string() + ")");
    }
}

std::uint32_t first_seed(std::uint32_t option) {
    if (option != 0) return option;
    std::random_device device;
    return device();
}

}  // namespace

App::App(Options options_in) : options(std::move(options_in)), rng(first_seed(options.seed)) {
    add_script_rows();
}

App::~App() {
    stop_movie();
    scene.reset();
    sim.reset();
    menu_music.reset();
    if (renderer) {
        text.shutdown();
        renderer->shutdown();
        renderer.reset();
    }
    audio.shutdown();
    if (gl_context) SDL_GL_DestroyContext(gl_context);
    if (joystick) SDL_CloseJoystick(joystick);
    if (window) SDL_DestroyWindow(window);
    SDL_Quit();
}

bool App::load_game_data() {
    try {
        fs = std::make_unique<GameFs>(options.game);
        vdd = parse_vdd(read_text(fs->need("QV.vdd")));
        questions = parse_sorubank(read_file(fs->need("Data\\SoruBank.dat")));
        maps = load_data_maps(options.data);
        exe = std::make_unique<ExeStrings>(fs->need("Kavrel.exe"));
        const auto resources = pe_rcdata(read_file(fs->need("Kavrel.exe")));
        form = parse_dfm(resources.at("TGIRISFORM"));
    } catch (const std::exception& e) {
        log_error("game data: {}", e.what());
        return false;
    }
    if (!exe->v2) log_warn("Kavrel.exe is not the v2 build; some texts fall back to built-in copies");
    return true;
}

bool App::open_save_folder() {
    // Without a folder of the user's own nothing is saved relative to the
    // working folder: start-up ends instead.
    const fs::path folder = options.save.empty() ? pref_dir() : options.save;
    if (folder.empty()) {
        log_error("save folder: the user's data folder is unknown; name one with --save");
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (!ec && !fs::is_directory(folder, ec)) ec = std::make_error_code(std::errc::not_a_directory);
    if (ec) {
        log_error("save folder {}: {}", folder.string(), ec.message());
        return false;
    }
    profiles_path = folder / "UserData.dat";
    profiles = load_profiles(profiles_path, *fs);
    return true;
}

bool App::open_gl_window() {
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_OPENGL;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
    // First with 2-sample multisampling, then without: a display that has no
    // multisampled configuration refuses the window or its context.
    for (const int samples : {2, 0}) {
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLEBUFFERS, samples > 0 ? 1 : 0);
        SDL_GL_SetAttribute(SDL_GL_MULTISAMPLESAMPLES, samples);
        window = SDL_CreateWindow(kWindowTitle, options.width, options.height, flags);
        if (window) gl_context = SDL_GL_CreateContext(window);
        if (gl_context) break;
        if (window) SDL_DestroyWindow(window);
        window = nullptr;
    }
    if (!gl_context) {
        log_error("OpenGL 3.3 window: {}", SDL_GetError());
        return false;
    }
    SDL_GL_SetSwapInterval(options.fixed_step ? 0 : 1);
    renderer = make_gl_renderer();
    return renderer != nullptr;
}

bool App::open_window_and_renderer() {
    if (options.renderer != "gl") {
        SDL_WindowFlags flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_VULKAN;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN;
        window = SDL_CreateWindow(kWindowTitle, options.width, options.height, flags);
        std::string error;
        if (window) renderer = make_vk_renderer(window, !options.fixed_step, &error);
        if (!renderer) {
            log_warn("Vulkan renderer unavailable: {}", error.empty() ? std::string(SDL_GetError()) : error);
            if (window) SDL_DestroyWindow(window);
            window = nullptr;
            if (options.renderer == "vulkan") return false;
        }
    }
    return renderer || open_gl_window();
}

void App::set_graphics_features() {
    if (renderer->ray_tracing_supported()) {
        renderer->set_ray_tracing(options.rt && !rt_off_for_software(options, *renderer));
    }
    renderer->enhanced = options.enhanced;
    if (options.framegen && options.fsr < 0) options.fsr = 1;
    if (renderer->upscaler_supported()) {
        renderer->set_upscaler(options.fsr);
    } else if (options.fsr >= 0) {
        log_warn("FSR 3.1.4 needs the Vulkan renderer on a capable GPU; upscaling stays off");
    }
    if (options.framegen) {
        if (renderer->frame_generation_supported()) {
            renderer->set_frame_generation(true);
        } else {
            log_warn("FSR 3.1.4 frame generation unsupported here");
        }
    }
}

void App::log_renderer_line() const {
    const int mode = renderer->upscaler();
    // The upscaler is named as what it is: the linked kit's own name.
    const std::string upscaler = mode >= 0 && mode <= 4
                                     ? std::string(", ") + kFsrKitName + " (" + kUpscalerModeNames[mode] + ")"
                                     : std::string();
    const char* traced = renderer->ray_tracing()                         ? " (ray-traced shadows)"
                         : rt_off_for_software(options, *renderer) ? ", ray tracing off: software device"
                                                                   : "";
    log_info("renderer {} on {}{}{}{}", renderer->name(), renderer->device(), traced, upscaler,
             renderer->frame_generation() ? std::string(" + ") + kFsrFrameGenerationName : std::string());
}

bool App::init() {
    if (!load_game_data()) return false;
    if (!open_save_folder()) return false;
    // The script is read, and its shots folder made, before any window
    // opens: a run that cannot be carried out ends here with a clear error.
    if (!options.script.empty()) {
        try {
            load_script();
        } catch (const std::exception& e) {
            log_error("script: {}", e.what());
            return false;
        }
    }
    if (!SDL_Init(SDL_INIT_VIDEO | SDL_INIT_JOYSTICK | SDL_INIT_EVENTS)) {
        log_error("SDL_Init: {}", SDL_GetError());
        return false;
    }
    if (!open_window_and_renderer()) return false;
    set_graphics_features();
    if (!text.init(*renderer)) return false;
    log_renderer_line();
    start_audio();
    SDL_StartTextInput(window);
    playlist_load();
    menu_load();
    return true;
}

}  // namespace kvr
