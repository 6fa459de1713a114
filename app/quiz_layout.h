// The lines of a licence-quiz question on the Main screen: the question and
// its three answers, each broken into at most two lines, placed 20 units apart
// below the top of the quiz box.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/quiz.h"

namespace kvr {

// The quiz box (x, y, w, h) on the canvas and the middle the lines are centred on.
inline constexpr float kQuizBoxX = 209, kQuizBoxY = 482, kQuizBoxW = 598, kQuizBoxH = 298;
inline constexpr float kQuizMiddle = 508;
inline constexpr float kQuizLineStep = 20;

struct QuizLine {
    std::string text;  // UTF-8
    float y = 0;       // top of the line below the quiz box's top edge
    int tag = -1;      // -1 a line of the question; 0 to 2 the answer in that display position
};

// One line when the text has at most 55 characters; otherwise two, broken at
// the last blank among the first 55 characters (the blank dropped), or one
// unbroken line when there is no such blank. The second line is not broken
// again.
std::vector<std::string> wrap55(std::string_view text);

// The question's lines (tag -1, from y 20) and then, 30 below, the answers in
// display order with their prefixes "a ) ", "b ) ", "c ) "; nothing for an
// asked question without a question.
std::vector<QuizLine> quiz_layout(const AskedQuestion& asked);

}  // namespace kvr
