/*
 * Turns a level and a message into one time-stamped line and writes it straight to standard error.
 * log_line takes the time, lets format_log_body pad the level and escape the message, then adds
 * the closing newline and writes. escape_log_text uses the same escaping. The only shared state is
 * the start time, fixed by the first call.
 */
#include "gamedata/log.h"

#include <chrono>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace kvr {

namespace {

std::chrono::steady_clock::time_point log_origin() {
    // Initialised once, thread-safe, on the first log line of the process.
    static const std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    return origin;
}

void append_escaped(std::string& out, std::string_view message) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : message) {
        // char may be signed: without the cast, UTF-8 bytes from 0x80 up would compare as negative
        // and be escaped instead of passed through.
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\t' || (b >= 0x20 && b != 0x7F)) {
            out.push_back(ch);
        } else if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else {
            out += "\\x";
            // High digit first: byte 0x1B becomes \x1b.
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
}

}  // namespace

std::string escape_log_text(std::string_view message) {
    std::string out;
    append_escaped(out, message);
    return out;
}

std::string format_log_body(std::string_view level, std::string_view message) {
    std::string body(level);
    while (body.size() < 5) body.push_back(' ');
    body.push_back(' ');
    append_escaped(body, message);
    return body;
}

void log_line(std::string_view level, std::string_view message) {
    // Fetched before the clock is read for this line, so elapsed is never negative.
    const auto origin = log_origin();
    const auto elapsed = std::chrono::steady_clock::now() - origin;
    const double seconds =
        static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count()) / 1000000000.0;
    std::string line = fmt::format("[{:8.3f}] ", seconds);
    line += format_log_body(level, message);
    line.push_back('\n');
    // One write per line so that lines from different threads never mix.
    std::size_t done = 0;
    // write may take only part of the line; the loop goes on from the first unsent byte.
    while (done < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
        if (n <= 0) break;  // logging never fails visibly
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace kvr
