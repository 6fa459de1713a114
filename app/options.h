// The game program's command-line settings and the reading of its command
// line. Reading is a pure function of the arguments, the environment's game
// folder and an import step, so that it can be tested without the program.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kvr {

struct Options {
    std::filesystem::path game;
    std::filesystem::path data;
    std::filesystem::path save;
    std::filesystem::path script;
    std::filesystem::path shots;
    bool fixed_step = false;
    bool mute = false;
    bool fullscreen = false;
    std::string renderer = "auto";
    bool rt = true;
    int fsr = -1;  // off; 0 to 4: native, quality, balanced, performance, ultra
    bool framegen = false;
    bool enhanced = true;
    int width = 1024;
    int height = 768;
    std::uint32_t seed = 0;  // 0: drawn from the random device
};

// The usage text, ending with a line feed.
const std::string& usage_text();

// Carries out an --import as it is read: the setup media in, the imported game
// folder out, or an empty path when the import failed (it has reported why).
using ImportStep = std::function<std::filesystem::path(const std::filesystem::path& source)>;

struct CommandLine {
    Options options;
    bool check = false;
    // Set when the program ends here: its exit status, with `error` for
    // standard error (may be empty) and, when `usage` is true, the usage text
    // for standard output after it.
    std::optional<int> exit_status;
    std::string error;
    bool usage = false;
};

// Reads the arguments after the program's name, left to right. `game_env` is
// KVR_GAME_DIR (null or empty when unset).
CommandLine parse_command_line(std::span<const std::string> args, const char* game_env, const ImportStep& import);

// The largest window side --size takes: beyond any display, and beyond the
// textures a renderer can make.
inline constexpr int kMaxWindowSide = 16384;

// "WxH": two decimal numbers of digits only joined by a lower-case "x", each
// from 1 to kMaxWindowSide, nothing before or after. Nothing otherwise.
std::optional<std::pair<int, int>> parse_size(std::string_view text);

// The FSR quality: "off" -1, "native" 0 ... "ultra" 4; nothing otherwise.
std::optional<int> parse_fsr(std::string_view text);

// A seed: a decimal number of digits only, nothing before or after, that
// fits in 32 bits. Nothing otherwise: a value is never cut down or read in
// part to give another seed than the one written.
std::optional<std::uint32_t> parse_seed(std::string_view text);

}  // namespace kvr
