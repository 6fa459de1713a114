/*
 * Turns the argument list into a CommandLine, with one constant table behind both the parser and
 * the usage text. Each argument is looked up in that table, its value is taken from the next
 * argument when the entry names one, and a switch on the entry's action stores the result. The
 * value readers return an empty optional on bad input, which the parser turns into an error text
 * and exit status 2. Nothing is printed here: the result carries the texts and the status. The
 * only work done during parsing is the import step, called as soon as its option is reached.
 */
#include "app/options.h"

#include <algorithm>
#include <charconv>
#include <climits>

#include "gamedata/log.h"

namespace kvr {

namespace {

// What an option does, apart from how it is spelled, so that "-h" and "--help" can share kHelp. A
// new action needs both a row in kOptions and a case in the switch of parse_command_line, which
// has no default.
enum class Action {
    kGame,
    kImport,
    kData,
    kCheck,
    kSave,
    kFullscreen,
    kSize,
    kMute,
    kRenderer,
    kNoRt,
    kFsr,
    kFramegen,
    kNoEnhanced,
    kScript,
    kShots,
    kFixedStep,
    kSeed,
    kHelp,
};

// One row of the option table. A non-empty `value` is more than usage text: it makes the parser
// consume the next argument. "--shots" has a value but an empty `help`, so it takes an argument
// yet gets no line of its own.
struct OptionInfo {
    std::string_view name;
    std::string_view value;  // the value's name in the usage text; empty for an option without one
    std::string_view help;   // the usage line's description; empty when it has no line of its own
    Action action;
};

// Every option, once: the parser looks names up here and the usage text is
// made from it, in this order.
constexpr OptionInfo kOptions[] = {
    {"--game", "<dir>", "installed game folder (contains Kavrel.exe, QV.vdd, Data/)", Action::kGame},
    {"--import", "<path>",
     "import the game from the setup CD folder (Kurulum1/2) or its .rar into the profile folder", Action::kImport},
    {"--data", "<dir>", "project data dir with maps.json (default: next to the binary / install share)", Action::kData},
    {"--check", "", "validate the game folder and exit (0 = ok, 2 = problems)", Action::kCheck},
    {"--save", "<dir>", "profile directory (default: SDL pref path, e.g. ~/.local/share/velmora-kavrel)",
     Action::kSave},
    {"--fullscreen", "", "start fullscreen (F11 toggles)", Action::kFullscreen},
    {"--size", "WxH", "window size (default 1024x768)", Action::kSize},
    {"--mute", "", "no audio", Action::kMute},
    {"--renderer", "<r>", "auto (default: Vulkan, falls back to OpenGL), vulkan or gl", Action::kRenderer},
    {"--no-rt", "", "disable Vulkan ray-traced shadows", Action::kNoRt},
    {"--fsr", "<q>", "upscaling by the built-in stand-in for AMD FSR 3.1.4 (Vulkan): off, native, quality, balanced, performance, ultra",
     Action::kFsr},
    {"--framegen", "", "frame generation by the built-in stand-in for AMD FSR 3.1.4 (Vulkan; a blend of the two latest frames, presented between them; implies --fsr quality when the upscaler is off)", Action::kFramegen},
    {"--no-enhanced", "", "original look: no volumetric clouds or parallax relief (F7 toggles)", Action::kNoEnhanced},
    {"--script", "<file>", "run an automated input script (tests), --shots <dir> for its screenshots",
     Action::kScript},
    {"--shots", "<dir>", "", Action::kShots},
    {"--fixed-step", "", "simulate 1/60 s per frame (deterministic tests)", Action::kFixedStep},
    {"--seed", "<n>", "random seed", Action::kSeed},
    {"-h", "", "", Action::kHelp},
    {"--help", "", "", Action::kHelp},
};

// Where an option line's description begins, counted from the line's start.
constexpr std::size_t kHelpColumn = 19;

// Compares whole names, case included, so "--size=800x600" and "--Mute" are both unknown. The
// result points into the constant table and stays valid.
const OptionInfo* find_option(std::string_view name) {
    for (const OptionInfo& option : kOptions) {
        if (option.name == name) return &option;
    }
    return nullptr;
}

// A whole decimal number of digits only in [low, high]; nothing otherwise.
template <typename T>
std::optional<T> read_number(std::string_view text, T low, T high) {
    // from_chars would accept a leading minus for a signed type, so "-5" is refused here, before
    // the range is looked at.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Three kinds of bad text end here: "4294967296" as a 32-bit value sets the error, "12a" stops
    // before its end, and "0" parses but lies below a low of 1. Leading zeros pass, so "007" gives
    // 7.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) return std::nullopt;
    return value;
}

// The error line of a refused value: the option, the value as given (quoted,
// control bytes escaped) and what the option takes.
std::string bad_value(std::string_view option, std::string_view value, const std::string& takes) {
    return "bad value for " + std::string(option) + ": '" + escape_log_text(value) + "' (" + std::string(takes) +
           ")\n";
}

}  // namespace

const std::string& usage_text() {
    // Built on the first call and kept, so the returned reference stays valid for later calls.
    static const std::string text = [] {
        std::string t = "usage: velmora-kavrel --game <dir> [options]\n";
        for (const OptionInfo& option : kOptions) {
            if (option.help.empty()) continue;
            std::string line = "  " + std::string(option.name);
            if (!option.value.empty()) line += " " + std::string(option.value);
            // Pads with blanks to the help column, but adds at least one blank should an option be
            // too long for it. "  --game <dir>" has 14 characters and grows to 19.
            line.resize(std::max(line.size() + 1, kHelpColumn), ' ');
            t += line + std::string(option.help) + "\n";
        }
        return t + "Environment: KVR_GAME_DIR is used when --game is not given.\n";
    }();
    return text;
}

// Splits at the first "x" only. For "800x600x2" the height part is "600x2", which read_number
// refuses because it isn't digits to the end; "x600" fails on its empty width.
std::optional<std::pair<int, int>> parse_size(std::string_view text) {
    const std::size_t x = text.find('x');
    if (x == std::string_view::npos) return std::nullopt;
    const auto width = read_number(text.substr(0, x), 1, kMaxWindowSide);
    const auto height = read_number(text.substr(x + 1), 1, kMaxWindowSide);
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

// -1 is a valid answer, meaning off, so callers must test the optional itself and not the sign of
// the number.
std::optional<int> parse_fsr(std::string_view text) {
    if (text == "off") return -1;
    const char* names[] = {"native", "quality", "balanced", "performance", "ultra"};
    // The index is the stored quality, so the order of the names has to match the numbering of
    // Options::fsr, and the bound their count.
    for (int i = 0; i < 5; ++i) {
        if (text == names[i]) return i;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> parse_seed(std::string_view text) {
    // The type is spelled out because 0 and UINT32_MAX would otherwise deduce two different types
    // for T.
    return read_number<std::uint32_t>(text, 0, UINT32_MAX);
}

// Works left to right and stops at the first problem or help request: "--help --bogus" ends with
// status 0, "--bogus --help" with 2. A repeated setting keeps its last value. An import has
// already run by the time a later argument is refused.
CommandLine parse_command_line(std::span<const std::string> args, const char* game_env, const ImportStep& import) {
    CommandLine cl;
    Options& o = cl.options;
    // Set before the loop so that a later --game or --import replaces it.
    if (game_env && *game_env) o.game = game_env;
    const auto fail_with_usage = [&cl](std::string error) {
        cl.exit_status = 2;
        cl.error = std::move(error);
        cl.usage = true;
        return cl;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const OptionInfo* option = find_option(arg);
        if (!option) return fail_with_usage("unknown option " + escape_log_text(arg) + "\n");
        // Only the presence of a next argument is tested, not its look: "--save --mute" takes
        // "--mute" as the folder.
        if (!option->value.empty() && i + 1 >= args.size()) {
            cl.exit_status = 2;
            cl.error = arg + " needs a value\n";
            return cl;
        }
        // The increment steps over the value so that the loop doesn't read it as an option. `arg`
        // still refers to the option's name for the error texts. Options without a value get `arg`
        // here as a filler that their cases ignore.
        const std::string& value = option->value.empty() ? arg : args[++i];
        switch (option->action) {
        case Action::kHelp:
            cl.exit_status = 0;
            cl.usage = true;
            return cl;
        // An empty folder or script name would otherwise read as none given:
        // the folder search (which may ask) or a run without its script.
        case Action::kGame:
            if (value.empty()) return fail_with_usage(bad_value(arg, value, "a folder, not an empty name"));
            o.game = value;
            break;
        case Action::kImport:
            o.game = import(value);
            // `error` stays empty because the import step has already reported the reason.
            if (o.game.empty()) {
                cl.exit_status = 2;
                return cl;
            }
            break;
        case Action::kData: o.data = value; break;
        case Action::kCheck: cl.check = true; break;
        case Action::kSave: o.save = value; break;
        case Action::kFullscreen: o.fullscreen = true; break;
        case Action::kSize: {
            const auto size = parse_size(value);
            if (!size) return fail_with_usage(bad_value(arg, value, "WxH, each from 1 to " + std::to_string(kMaxWindowSide)));
            o.width = size->first;
            o.height = size->second;
            break;
        }
        case Action::kMute: o.mute = true; break;
        case Action::kRenderer: o.renderer = value; break;
        case Action::kNoRt: o.rt = false; break;
        case Action::kFsr: {
            const auto fsr = parse_fsr(value);
            if (!fsr) return fail_with_usage(bad_value(arg, value, "off, native, quality, balanced, performance or ultra"));
            o.fsr = *fsr;
            break;
        }
        case Action::kFramegen: o.framegen = true; break;
        case Action::kNoEnhanced: o.enhanced = false; break;
        case Action::kScript:
            if (value.empty()) return fail_with_usage(bad_value(arg, value, "a script file, not an empty name"));
            o.script = value;
            break;
        case Action::kShots: o.shots = value; break;
        case Action::kFixedStep: o.fixed_step = true; break;
        case Action::kSeed: {
            const auto seed = parse_seed(value);
            if (!seed) return fail_with_usage(bad_value(arg, value, "a whole number from 0 to 4294967295"));
            o.seed = *seed;
            break;
        }
        }
    }
    // Without an exit status the caller is to go on and run with these options.
    return cl;
}

}  // namespace kvr
