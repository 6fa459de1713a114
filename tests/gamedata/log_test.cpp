/*
 * Pins the text the logger emits: one test captures stderr and checks whole lines with their time
 * prefix, and the other compares exact strings from format_log_body, whose result carries no time.
 */
#include "gamedata/log.h"

#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <vector>

namespace kvr {
namespace {

// "[" + eight characters of seconds with three decimals + "] ".
bool has_time_prefix(const std::string& line) {
    if (line.size() < 11 || line[0] != '[' || line[9] != ']' || line[10] != ' ') return false;
    const std::string time = line.substr(1, 8);
    const std::size_t dot = time.find('.');
    if (dot != 4) return false;
    for (std::size_t i = 0; i < time.size(); ++i) {
        if (i == dot) continue;
        // A space passes only while nothing but spaces came before it, so "  12.345" is accepted
        // and "1 12.345" fails at its second character.
        const bool lead_space = i < dot && time[i] == ' ' && time.find_first_not_of(' ') > i;
        if (!lead_space && !std::isdigit(static_cast<unsigned char>(time[i]))) return false;
    }
    return true;
}

TEST(LogLine, WritesTimeLevelAndMessage) {
    testing::internal::CaptureStderr();
    log_line("warn", "file missing");
    log_error("cannot load {} ({} bytes)", "a.3ds", 12);
    log_info("x");
    const std::string out = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << out;
    EXPECT_EQ(out.back(), '\n');
    // The level is padded to five characters plus a space, which is why "warn" and "info" are
    // followed by two spaces and "error" by one.
    const char* bodies[] = {"warn  file missing", "error cannot load a.3ds (12 bytes)", "info  x"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(has_time_prefix(lines[i])) << lines[i];
        EXPECT_EQ(lines[i].substr(11), bodies[i]);
    }
}

TEST(LogLine, EscapesControlBytes) {
    EXPECT_EQ(format_log_body("info", "a\x1b[2Jb"), "info  a\\x1b[2Jb");
    EXPECT_EQ(format_log_body("warn", "two\nlines\r"), "warn  two\\nlines\\r");
    // A tab and the two bytes of a UTF-8 letter stay as they are.
    EXPECT_EQ(format_log_body("error", "tab\there \xC4\xB0"), "error tab\there \xC4\xB0");
}

}  // namespace
}  // namespace kvr
