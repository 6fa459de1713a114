/*
 * Runs the quiz as a small state machine. The constructor gathers pointers to the usable questions
 * and draws the first; each answer scores the current one, then draws another or ends the round.
 * Once the state leaves kAnswering, answers score 0 until restart_round.
 */
#include "sim/quiz.h"

#include <stdexcept>

#include "sim/random.h"

namespace kvr {

int correct_line(int perm) {
    if (perm < 0 || perm >= static_cast<int>(kPermutations.size())) return 0;
    const auto& row = kPermutations[static_cast<std::size_t>(perm)];
    for (int line = 0; line < 3; ++line)
        if (row[static_cast<std::size_t>(line)] == 0) return line;
    return 0;
}

AskedQuestion shuffle_question(const Question& question, std::mt19937& rng) {
    return AskedQuestion{&question, uniform_int(rng, 0, static_cast<std::int32_t>(kPermutations.size()) - 1)};
}

LicenceQuiz::LicenceQuiz(const std::vector<Question>& bank, int needed, unsigned seed)
    : rng(seed), needed(needed) {
    for (const Question& q : bank) {
        if (q.category != "Ehliyet") break;
        pool.push_back(&q);
    }
    // With one question the draw that avoids repeating it could never end.
    if (pool.size() < 2) throw std::runtime_error("question bank has no licence questions");
    next();
}

void LicenceQuiz::next() {
    const auto last = static_cast<std::int32_t>(pool.size()) - 1;
    // previous starts at -1, so the very first draw is never rejected.
    std::int32_t index = uniform_int(rng, 0, last);
    while (index == previous) index = uniform_int(rng, 0, last);
    ++asked;
    current.question = pool[static_cast<std::size_t>(index)];
    previous = index;
    current.perm = uniform_int(rng, 0, static_cast<std::int32_t>(kPermutations.size()) - 1);
}

int LicenceQuiz::answer(int line) {
    if (state != kAnswering) return 0;
    // Judged before next() replaces current and its answer order.
    const bool right = line == current.correct_line();
    // The pass test comes before the length test, so reaching needed on the last question passes
    // the round instead of failing it.
    if (right && ++correct >= needed) {
        state = kPassed;
        return +10;
    }
    if (asked < kRoundLength)
        next();
    else
        state = kFailed;
    return right ? +10 : -10;
}

void LicenceQuiz::restart_round() {
    asked = 0;
    correct = 0;
    state = kAnswering;
}

}  // namespace kvr
