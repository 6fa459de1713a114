#include "app/options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace kvr {

namespace {

// One decimal int at `p` in the manner of "%d"; advances `p` past it.
std::optional<int> read_int(const char*& p) {
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || value < INT_MIN || value > INT_MAX) return std::nullopt;
    p = end;
    return static_cast<int>(value);
}

bool takes_value(std::string_view option) {
    for (const char* name : {"--game", "--import", "--data", "--save", "--size", "--renderer", "--fsr", "--script",
                             "--shots", "--seed"}) {
        if (option == name) return true;
    }
    return false;
}

}  // namespace

const std::string& usage_text() {
    static const std::string text =
        "usage: velmora-kavrel --game <dir> [options]\n"
        "  --game <dir>     installed game folder (contains Kavrel.exe, QV.vdd, Data/)\n"
        "  --import <path>  import the game from the setup CD folder (Kurulum1/2) or its .rar into the profile folder\n"
        "  --data <dir>     project data dir with maps.json (default: next to the binary / install share)\n"
        "  --check          validate the game folder and exit (0 = ok, 2 = problems)\n"
        "  --save <dir>     profile directory (default: SDL pref path, e.g. ~/.local/share/velmora-kavrel)\n"
        "  --fullscreen     start fullscreen (F11 toggles)\n"
        "  --size WxH       window size (default 1024x768)\n"
        "  --mute           no audio\n"
        "  --renderer <r>   auto (default: Vulkan, falls back to OpenGL), vulkan or gl\n"
        "  --no-rt          disable Vulkan ray-traced shadows\n"
        "  --fsr <q>        AMD FSR 3.1.4 upscaling (Vulkan): off, native, quality, balanced, performance, ultra\n"
        "  --framegen       FSR 3.1.4 frame generation (implies --fsr quality when FSR is off)\n"
        "  --no-enhanced    original look: no volumetric clouds or parallax relief (F7 toggles)\n"
        "  --script <file>  run an automated input script (tests), --shots <dir> for its screenshots\n"
        "  --fixed-step     simulate 1/60 s per frame (deterministic tests)\n"
        "  --seed <n>       random seed\n"
        "Environment: KVR_GAME_DIR is used when --game is not given.\n";
    return text;
}

std::optional<std::pair<int, int>> parse_size(std::string_view text) {
    const std::string s(text);
    const char* p = s.c_str();
    const auto width = read_int(p);
    if (!width || *p != 'x') return std::nullopt;
    ++p;
    const auto height = read_int(p);
    if (!height) return std::nullopt;
    return std::pair{*width, *height};
}

std::optional<int> parse_fsr(std::string_view text) {
    if (text == "off") return -1;
    const char* names[] = {"native", "quality", "balanced", "performance", "ultra"};
    for (int i = 0; i < 5; ++i) {
        if (text == names[i]) return i;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parse_seed(std::string_view text) {
    const std::string s(text);
    char* end = nullptr;
    errno = 0;
    const unsigned long long value = std::strtoull(s.c_str(), &end, 10);
    // strtoull turns "-1" into the largest value; like any value beyond 32
    // bits it is refused rather than cut down to another seed.
    if (end == s.c_str() || errno == ERANGE || value > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

CommandLine parse_command_line(std::span<const std::string> args, const char* game_env, const ImportStep& import) {
    CommandLine cl;
    Options& o = cl.options;
    if (game_env && *game_env) o.game = game_env;
    const auto fail_with_usage = [&cl](std::string error) {
        cl.exit_status = 2;
        cl.error = std::move(error);
        cl.usage = true;
        return cl;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (takes_value(arg) && i + 1 >= args.size()) {
            cl.exit_status = 2;
            cl.error = arg + " needs a value\n";
            return cl;
        }
        if (arg == "-h" || arg == "--help") {
            cl.exit_status = 0;
            cl.usage = true;
            return cl;
        } else if (arg == "--game") {
            o.game = args[++i];
        } else if (arg == "--import") {
            o.game = import(args[++i]);
            if (o.game.empty()) {
                cl.exit_status = 2;
                return cl;
            }
        } else if (arg == "--data") {
            o.data = args[++i];
        } else if (arg == "--check") {
            cl.check = true;
        } else if (arg == "--save") {
            o.save = args[++i];
        } else if (arg == "--fullscreen") {
            o.fullscreen = true;
        } else if (arg == "--size") {
            const auto size = parse_size(args[++i]);
            if (!size) return fail_with_usage({});
            o.width = size->first;
            o.height = size->second;
        } else if (arg == "--mute") {
            o.mute = true;
        } else if (arg == "--renderer") {
            o.renderer = args[++i];
        } else if (arg == "--no-rt") {
            o.rt = false;
        } else if (arg == "--fsr") {
            const auto fsr = parse_fsr(args[++i]);
            if (!fsr) return fail_with_usage({});
            o.fsr = *fsr;
        } else if (arg == "--framegen") {
            o.framegen = true;
        } else if (arg == "--no-enhanced") {
            o.enhanced = false;
        } else if (arg == "--script") {
            o.script = args[++i];
        } else if (arg == "--shots") {
            o.shots = args[++i];
        } else if (arg == "--fixed-step") {
            o.fixed_step = true;
        } else if (arg == "--seed") {
            const auto seed = parse_seed(args[++i]);
            if (!seed) return fail_with_usage({});
            o.seed = *seed;
        } else {
            return fail_with_usage("unknown option " + arg + "\n");
        }
    }
    return cl;
}

}  // namespace kvr
