#include "gamedata/log.h"

#include <gtest/gtest.h>

#include <regex>

namespace kvr {
namespace {

TEST(LogLine, WritesTimeLevelAndMessage) {
    testing::internal::CaptureStderr();
    log_line("warn", "file missing");
    log_error("cannot load {} ({} bytes)", "a.3ds", 12);
    log_info("x");
    const std::string out = testing::internal::GetCapturedStderr();
    const std::regex expected(
        "\\[ *[0-9]+\\.[0-9]{3}\\] warn  file missing\n"
        "\\[ *[0-9]+\\.[0-9]{3}\\] error cannot load a\\.3ds \\(12 bytes\\)\n"
        "\\[ *[0-9]+\\.[0-9]{3}\\] info  x\n");
    EXPECT_TRUE(std::regex_match(out, expected)) << out;
    // The time takes eight characters between the brackets.
    EXPECT_EQ(out.find(']'), 9u);
}

TEST(LogLine, EscapesControlBytes) {
    EXPECT_EQ(format_log_body("info", "a\x1b[2Jb"), "info  a\\x1b[2Jb");
    EXPECT_EQ(format_log_body("warn", "two\nlines\r"), "warn  two\\nlines\\r");
    EXPECT_EQ(format_log_body("error", "tab\there \xC4\xB0"), "error tab\there \xC4\xB0");
}

}  // namespace
}  // namespace kvr
