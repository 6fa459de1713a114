// One-line logging on standard error:
//   "[%8.3f] %-5s %s\n"  seconds since the first line, level, message.
// Messages use "{}" placeholders, checked against the values at compile time.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace kvr {

// Writes one line with the level "info", "warn" or "error". Control bytes in
// the message are shown escaped (\n, \x1b, ...) so that names taken from game
// files cannot move the terminal's cursor or split a log line.
void log_line(std::string_view level, std::string_view message);

template <typename... Args>
void log_info(fmt::format_string<Args...> format, Args&&... args) {
    log_line("info", fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void log_warn(fmt::format_string<Args...> format, Args&&... args) {
    log_line("warn", fmt::format(format, std::forward<Args>(args)...));
}

template <typename... Args>
void log_error(fmt::format_string<Args...> format, Args&&... args) {
    log_line("error", fmt::format(format, std::forward<Args>(args)...));
}

// The message with its control bytes escaped as log_line shows them, for
// texts that go to a terminal by other ways (error messages, reports).
std::string escape_log_text(std::string_view message);

// The text of a log line as log_line writes it, without the time prefix:
// the level padded to five characters, a space, the escaped message.
std::string format_log_body(std::string_view level, std::string_view message);

}  // namespace kvr
