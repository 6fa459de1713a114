// The driving-licence theory quiz: rounds of at most ten multiple-choice
// questions from the bank's licence questions, each shown with its three
// answers in a random order, passed when enough answers are right. The order
// table and the shuffle serve the game's other question panels as well.
#pragma once

#include <array>
#include <cstdint>
#include <random>
#include <vector>

#include "gamedata/sorubank.h"

namespace kvr {

// The six orders of the answers 0, 1 and 2, in lexicographic order: row r,
// display line i shows answer kPermutations[r][i]. Answer 0 is the right one.
inline constexpr std::array<std::array<std::int32_t, 3>, 6> kPermutations{{
    {0, 1, 2},
    {0, 2, 1},
    {1, 0, 2},
    {1, 2, 0},
    {2, 0, 1},
    {2, 1, 0},
}};

// The display line that shows the right answer under order row perm; line 0
// for a row outside the table.
int correct_line(int perm);

// A question as shown: the question (not owned) and the order of its answers.
struct AskedQuestion {
    const Question* question = nullptr;
    std::int32_t perm = 0;  // row of kPermutations

    int correct_line() const { return kvr::correct_line(perm); }
};

// The question with a uniformly drawn order of its answers.
AskedQuestion shuffle_question(const Question& question, std::mt19937& rng);

// One round of the licence quiz with its own random generator.
class LicenceQuiz {
public:
    // The state of the round.
    enum State : std::int32_t {
        kAnswering = 0,
        kPassed = 1,
        kFailed = 2,
    };
    static constexpr std::int32_t kRoundLength = 10;

    // Takes the leading run of "Ehliyet" questions of the bank as its pool and
    // asks the first question. The bank must outlive the quiz. Throws
    // std::runtime_error "question bank has no licence questions" when that
    // run holds fewer than two questions.
    LicenceQuiz(const std::vector<Question>& bank, int needed, unsigned seed);
    // The quiz points into the bank, so a temporary bank is refused.
    LicenceQuiz(std::vector<Question>&& bank, int needed, unsigned seed) = delete;

    // Draws the next question (never the one just asked) and its answer order.
    void next();
    // Answers the current question with display line `line` and returns the
    // points for the driver: +10 right, -10 wrong, 0 once the round is over.
    int answer(int line);
    // Starts a new round after a failed one; the question on screen stays and
    // is answered first.
    void restart_round();

    std::vector<const Question*> pool;
    std::mt19937 rng;
    AskedQuestion current;
    std::int32_t previous = -1;  // pool index of the last question drawn
    std::int32_t asked = 0;
    std::int32_t correct = 0;
    std::int32_t needed = 0;
    State state = kAnswering;
};

}  // namespace kvr
