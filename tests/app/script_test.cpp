// Reading input scripts into steps, and the key names of the key commands.
#include "app/script.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kvr {

void PrintTo(const ScriptStep& s, std::ostream* os) {
    *os << s.line << ":" << s.command;
    for (const auto& a : s.args) *os << " [" << a << "]";
}

namespace {

struct ParseCase {
    const char* what;
    std::string_view text;
    std::vector<ScriptStep> steps;
};

TEST(ParseScriptTest, LinesBecomeSteps) {
    const ParseCase cases[] = {
        {"words as arguments", "click 10 20\nkey space", {{"click", {"10", "20"}, 1}, {"key", {"space"}, 2}}},
        {"comments, blank lines and blanks", "# intro\n\n   \n\tkey  up   # arrow\n#\n", {{"key", {"up"}, 4}}},
        {"only comments and blanks", "# a\n  # b\n\n", {}},
        {"no line end at the end", "log", {{"log", {""}, 1}}},
        {"log keeps the rest of the line", "log  two  blanks # cut", {{"log", {" two  blanks "}, 1}}},
        {"type after a tab", "type\tAli Veli", {{"type", {"Ali Veli"}, 1}}},
        {"type without text", "type\nquit", {{"type", {""}, 1}, {"quit", {}, 2}}},
        {"CR LF line ends", "type Ali\r\nwait 0.5\r\n", {{"type", {"Ali"}, 1}, {"wait", {"0.5"}, 2}}},
        {"commands are not checked", "frobnicate 1 2 3", {{"frobnicate", {"1", "2", "3"}, 1}}},
        {"a hash starts a comment anywhere", "log a#b\nkey#x", {{"log", {"a"}, 1}, {"key", {}, 2}}},
        {"a byte-order mark in front", "\xEF\xBB\xBFkey enter\nquit", {{"key", {"enter"}, 1}, {"quit", {}, 2}}},
        {"a byte-order mark before a comment", "\xEF\xBB\xBF# intro\nquit", {{"quit", {}, 2}}},
        {"only a byte-order mark", "\xEF\xBB\xBF", {}},
        {"a byte-order mark elsewhere is text", "log \xEF\xBB\xBFx", {{"log", {"\xEF\xBB\xBFx"}, 1}}},
    };
    for (const ParseCase& c : cases) {
        EXPECT_EQ(parse_script(c.text), c.steps) << c.what;
    }
}

TEST(ParseScriptTest, ReadsAFileAndReportsAnUnreadableOne) {
    test::TempDir dir;
    const auto file = dir.write("s.txt", "wait 1\nshot a\n");
    EXPECT_EQ(read_script(file).size(), 2u);
    EXPECT_EQ(test::error_of([&] { read_script(dir.path() / "none.txt"); }),
              "cannot open " + (dir.path() / "none.txt").string());
}

TEST(KeyByNameTest, NamesGiveSdlKeycodes) {
    const std::pair<std::string_view, SDL_Keycode> cases[] = {
        {"space", SDLK_SPACE}, {"enter", SDLK_RETURN}, {"esc", SDLK_ESCAPE}, {"up", SDLK_UP},
        {"down", SDLK_DOWN},   {"left", SDLK_LEFT},    {"right", SDLK_RIGHT}, {"a", SDLK_A},
        {"A", 65},             {"1", SDLK_1},          {"F", 'F'},            {"F1", SDLK_F1},
        {"F10", SDLK_F10},     {"F12", SDLK_F12},      {"Space", 0},          {"", 0},
        {"f10", 0},            {"return", 0},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(key_by_name(name), key) << name;
}

TEST(KeyByNameTest, FunctionKeyWithoutNumberFailsWithStoi) {
    EXPECT_EQ(test::error_of([] { key_by_name("Fx"); }), "stoi");
    EXPECT_EQ(test::error_of([] { key_by_name("F99999999999"); }), "stoi");
}

}  // namespace
}  // namespace kvr
