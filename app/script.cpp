#include "app/script.h"

#include <string>

#include "gamedata/fs.h"

namespace kvr {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

bool is_blank(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n' || ch == '\v' || ch == '\f';
}

// The blank-separated words of `text`.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < text.size()) {
        while (at < text.size() && is_blank(text[at])) ++at;
        std::size_t end = at;
        while (end < text.size() && !is_blank(text[end])) ++end;
        if (end > at) result.emplace_back(text.substr(at, end - at));
        at = end;
    }
    return result;
}

// Commands whose one argument is the rest of the line, blanks included.
bool takes_rest_of_line(std::string_view command) {
    return command == "type" || command == "log";
}

}  // namespace

std::vector<ScriptStep> parse_script(std::string_view text) {
    // Editors may save UTF-8 with a byte-order mark in front: it is no part
    // of the first command.
    if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
    std::vector<ScriptStep> steps;
    int number = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // A line ending in CR LF: the CR belongs to the line end, not to a
        // `type` or `log` text.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);

        std::size_t word_start = 0;
        while (word_start < line.size() && is_blank(line[word_start])) ++word_start;
        std::size_t word_end = word_start;
        while (word_end < line.size() && !is_blank(line[word_end])) ++word_end;
        if (word_end == word_start) continue;
        ScriptStep step;
        step.command = std::string(line.substr(word_start, word_end - word_start));
        step.line = number;
        const std::string_view rest = line.substr(word_end);
        if (takes_rest_of_line(step.command)) {
            step.args.emplace_back(rest.empty() ? rest : rest.substr(1));
        } else {
            step.args = words(rest);
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

std::vector<ScriptStep> read_script(const std::filesystem::path& path) {
    return parse_script(read_text(path));
}

SDL_Keycode key_by_name(std::string_view name) {
    if (name == "space") return SDLK_SPACE;
    if (name == "enter") return SDLK_RETURN;
    if (name == "esc") return SDLK_ESCAPE;
    if (name == "up") return SDLK_UP;
    if (name == "down") return SDLK_DOWN;
    if (name == "left") return SDLK_LEFT;
    if (name == "right") return SDLK_RIGHT;
    if (name.size() == 1) return static_cast<unsigned char>(name[0]);
    if (name.starts_with('F')) {
        // The function keys' codes are consecutive from F1 on; unsigned
        // arithmetic, so any number the text holds stays defined.
        const int n = std::stoi(std::string(name.substr(1)));
        return SDLK_F1 + static_cast<SDL_Keycode>(n) - 1u;
    }
    return 0;
}

}  // namespace kvr
