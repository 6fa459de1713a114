// Input scripts: the text of a script file read into steps, one per line that
// has a command, and the key names that the key commands understand.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <SDL3/SDL_keycode.h>

namespace kvr {

// One script line with a command.
struct ScriptStep {
    std::string command;             // the line's first word
    std::vector<std::string> args;   // the further words; for `type` and `log` the rest of the line
    int line = 0;                    // 1-based line number in the file, every line counted

    bool operator==(const ScriptStep&) const = default;
};

// Splits a script's text into steps. A UTF-8 byte-order mark at the start of
// the text is skipped. Lines end at '\n' (a '\r' before it is
// part of the line end); everything from a line's first '#' on is a comment;
// a line without a word is skipped. For `type` and `log` the one argument is
// the rest of the line after the command word and its one separating blank
// (further blanks kept, possibly empty); other commands take each further
// blank-separated word as an argument. Commands are not checked here.
std::vector<ScriptStep> parse_script(std::string_view text);

// The steps of a script file. Throws the file readers' errors
// ("cannot open <path>", "cannot read <path>").
std::vector<ScriptStep> read_script(const std::filesystem::path& path);

// The SDL keycode of a key name: "space", "enter", "esc", "up", "down",
// "left", "right"; a single character names the key of its byte value (a
// lower-case letter names its letter key); "F<n>" is function key n. Any other
// name gives 0 (no key). Throws std::stoi's error when the text after "F" is
// not a number.
SDL_Keycode key_by_name(std::string_view name);

}  // namespace kvr
