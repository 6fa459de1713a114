/*
 * Turns an asked question into placed, tagged lines that serve both drawing and click areas.
 * quiz_layout wraps the question, then the answers in their shuffled order, carrying one y down
 * through them all. Wrapping counts code points but cuts at byte positions.
 */
#include "app/quiz_layout.h"

#include <cstddef>

#include "app/menu_layout.h"

namespace kvr {

namespace {

constexpr std::size_t kWrapChars = 55;
constexpr const char* kPrefixes[] = {"a ) ", "b ) ", "c ) "};

}  // namespace

std::vector<std::string> wrap55(std::string_view text) {
    if (utf8_length(text) <= kWrapChars) return {std::string(text)};
    // Byte position of the last blank among the first 55 characters.
    std::size_t chars = 0, blank = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b & 0xC0) == 0x80) continue;
        if (++chars > kWrapChars) break;
        if (b == ' ') blank = i;
    }
    if (blank == std::string_view::npos) return {std::string(text)};
    return {std::string(text.substr(0, blank)), std::string(text.substr(blank + 1))};
}

std::vector<QuizLine> quiz_layout(const AskedQuestion& asked) {
    std::vector<QuizLine> lines;
    if (!asked.question) return lines;
    float y = kQuizLineStep;
    for (std::string& line : wrap55(asked.question->text)) {
        lines.push_back({std::move(line), y, -1});
        y += kQuizLineStep;
    }
    // y is already one step past the question. A one-line question at 20 leaves y at 40, and
    // adding 10 puts the first answer at 50.
    y += 30 - kQuizLineStep;
    const auto& order = kPermutations[static_cast<std::size_t>(asked.perm) % kPermutations.size()];
    for (int i = 0; i < 3; ++i) {
        const std::string& answer = asked.question->answers[static_cast<std::size_t>(order[i])];
        // The prefix uses 4 of the 55 characters.
        for (std::string& line : wrap55(kPrefixes[i] + answer)) {
            lines.push_back({std::move(line), y, i});
            y += kQuizLineStep;
        }
    }
    return lines;
}

}  // namespace kvr
