/*
 * Checks a multiple-choice quiz from its answer-order table up to whole rounds. Helpers build a
 * bank with predictable texts and find the right or wrong display line of the current question, so
 * a test can steer a round without knowing the drawn order. Each call to `answer` scores the
 * current question and, while the round goes on, replaces it with a newly drawn one, so the line
 * has to be worked out afresh before each call. Fixed seeds make the draws repeatable, and the
 * quiz keeps pointers into the bank, which therefore has to outlive it.
 */
#include "sim/quiz.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace kvr {
namespace {

// The number goes into each answer text and the three prefixes differ, so `right_line` can
// identify the right answer by its text alone.
Question question(std::int32_t number, std::string category) {
    const std::string n = std::to_string(number);
    return Question{number, "Soru " + n, {"doğru " + n, "yanlış A " + n, "yanlış B " + n}, std::move(category), 1};
}

// Licence questions 1..licence, then a sign question and one more licence
// question that the leading run leaves out.
std::vector<Question> bank_with(int licence) {
    std::vector<Question> bank;
    for (int i = 1; i <= licence; ++i) bank.push_back(question(i, "Ehliyet"));
    bank.push_back(question(100, "Tabela"));
    bank.push_back(question(101, "Ehliyet"));
    return bank;
}

// The display line whose shown answer text is the right one, found through
// the order table as a question panel shows the answers.
int right_line(const AskedQuestion& q) {
    for (int line = 0; line < 3; ++line)
        if (q.question->answers[kPermutations[q.perm][line]] == q.question->answers[0]) return line;
    return -1;
}

// The modulo wraps the last line to the first: a right line of 2 gives 0.
int wrong_line(const AskedQuestion& q) { return (right_line(q) + 1) % 3; }

TEST(Permutations, AreTheSixOrdersInLexicographicOrder) {
    const std::array<std::array<std::int32_t, 3>, 6> expected{
        {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}}};
    EXPECT_EQ(kPermutations, expected);
}

TEST(CorrectLine, IsTheLineShowingAnswerZero) {
    const struct {
        int perm, line;
    } rows[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 1}, {5, 2}, {-1, 0}, {6, 0}, {1000, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(correct_line(r.perm), r.line) << "perm " << r.perm;
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The null question shows that the line depends on `perm` alone.
        EXPECT_EQ((AskedQuestion{nullptr, r.perm}.correct_line()), r.line) << "perm " << r.perm;
    }
}

TEST(ShuffleQuestion, DrawsTheOrderFromTheGivenGenerator) {
    const Question q = question(7, "Tabela");
    std::mt19937 rng(1);
    // The first two outputs of seed 1 times 6, high words: 2 and 5.
    const AskedQuestion first = shuffle_question(q, rng);
    EXPECT_EQ(first.question, &q);
    EXPECT_EQ(first.perm, 2);
    // The second draw matches the second output, so one shuffle uses up exactly one output of the
    // generator.
    EXPECT_EQ(shuffle_question(q, rng).perm, 5);
}

TEST(LicenceQuiz, RefusesABankWithoutTwoLeadingLicenceQuestions) {
    const struct {
        const char* what;
        std::vector<Question> bank;
    } cases[] = {
        {"empty", {}},
        {"other category first", {question(1, "Tabela"), question(2, "Ehliyet"), question(3, "Ehliyet")}},
        {"one leading licence question", {question(1, "Ehliyet"), question(2, "Tabela"), question(3, "Ehliyet")}},
        {"only one question at all", {question(1, "Ehliyet")}},
        {"category compared exactly", {question(1, "ehliyet"), question(2, "Ehliyet "), question(3, "EHLİYET")}},
    };
    for (const auto& c : cases) {
        // Caught by hand so that the message can be compared as well as the type. `ADD_FAILURE` is
        // reached only if the constructor returns, and it lets the remaining cases run.
        try {
            LicenceQuiz quiz(c.bank, 8, 1);
            ADD_FAILURE() << c.what << ": no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "question bank has no licence questions") << c.what;
        }
    }
}

TEST(LicenceQuiz, TakesTheLeadingLicenceQuestionsAndAsksTheFirst) {
    const auto bank = bank_with(4);
    LicenceQuiz quiz(bank, 8, 1);
    ASSERT_EQ(quiz.pool.size(), 4u);
    // Compares addresses: the pool refers to the bank's own elements in bank order.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(quiz.pool[i], &bank[i]);
    // `asked` counts the question on show, so it is already 1 before any answer.
    EXPECT_EQ(quiz.asked, 1);
    EXPECT_EQ(quiz.correct, 0);
    EXPECT_EQ(quiz.needed, 8);
    EXPECT_EQ(quiz.state, LicenceQuiz::kAnswering);
}

TEST(LicenceQuiz, SeedGivesAFixedSequenceOfQuestionsAndOrders) {
    // Seed 1 over a pool of four, worked out from the generator's outputs:
    // each question takes x * 4 >> 32, its order x * 6 >> 32.
    const auto bank = bank_with(4);
    // Ten right answers are needed, so the five given below can't end the round and stop the
    // draws.
    LicenceQuiz quiz(bank, 10, 1);
    const struct {
        int pool_index, perm;
    } expected[] = {{1, 5}, {2, 5}, {0, 0}, {1, 5}, {0, 1}};
    for (const auto& e : expected) {
        EXPECT_EQ(quiz.current.question, &bank[e.pool_index]);
        EXPECT_EQ(quiz.previous, e.pool_index);
        EXPECT_EQ(quiz.current.perm, e.perm);
        EXPECT_EQ(quiz.answer(right_line(quiz.current)), 10);
    }

    LicenceQuiz first(bank, 10, 7);
    LicenceQuiz again(bank, 10, 7);
    LicenceQuiz other(bank, 10, 8);
    bool differs = false;
    // Nine answers neither reach the ten needed nor use up the ten questions, so all three quizzes
    // keep drawing.
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(first.current.question, again.current.question) << "question " << i;
        EXPECT_EQ(first.current.perm, again.current.perm) << "question " << i;
        differs |= first.current.question != other.current.question || first.current.perm != other.current.perm;
        first.answer(0);
        again.answer(0);
        other.answer(0);
    }
    EXPECT_TRUE(differs);
}

TEST(LicenceQuiz, NeverAsksTheSameQuestionTwiceInARow) {
    // With a pool of two, the next question has to be the other one each time, so any repeat would
    // show at once.
    const auto bank = bank_with(2);
    LicenceQuiz quiz(bank, 100, 5);
    for (int i = 0; i < 9; ++i) {
        const Question* before = quiz.current.question;
        quiz.answer(wrong_line(quiz.current));
        EXPECT_NE(quiz.current.question, before) << "answer " << i;
    }
}

TEST(LicenceQuiz, PassesWhenEnoughAnswersAreRight) {
    const auto bank = bank_with(4);
    LicenceQuiz quiz(bank, 3, 1);
    EXPECT_EQ(quiz.answer(right_line(quiz.current)), 10);
    EXPECT_EQ(quiz.answer(wrong_line(quiz.current)), -10);
    EXPECT_EQ(quiz.answer(right_line(quiz.current)), 10);
    // A copy, because the next answer could replace `current`.
    const AskedQuestion last = quiz.current;
    EXPECT_EQ(quiz.answer(right_line(quiz.current)), 10);
    EXPECT_EQ(quiz.state, LicenceQuiz::kPassed);
    EXPECT_EQ(quiz.correct, 3);
    EXPECT_EQ(quiz.asked, 4);
    // The passing answer draws no further question.
    EXPECT_EQ(quiz.current.question, last.question);
    EXPECT_EQ(quiz.current.perm, last.perm);
    EXPECT_EQ(quiz.answer(right_line(quiz.current)), 0);
    EXPECT_EQ(quiz.correct, 3);
}

TEST(LicenceQuiz, FailsAfterTheTenthAnswer) {
    const auto bank = bank_with(5);
    LicenceQuiz quiz(bank, 8, 3);
    // Seven right, then three wrong: the round runs its ten questions.
    int points = 0;
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(quiz.state, LicenceQuiz::kAnswering) << "answer " << i;
        EXPECT_EQ(quiz.asked, i + 1);
        // Seven right answers stay one short of the eight needed, so the round can end only by
        // running out of questions.
        points += quiz.answer(i < 7 ? right_line(quiz.current) : wrong_line(quiz.current));
    }
    EXPECT_EQ(points, 70 - 30);
    EXPECT_EQ(quiz.state, LicenceQuiz::kFailed);
    EXPECT_EQ(quiz.asked, 10);
    EXPECT_EQ(quiz.correct, 7);

    const AskedQuestion shown = quiz.current;
    EXPECT_EQ(quiz.answer(right_line(quiz.current)), 0);
    EXPECT_EQ(quiz.correct, 7);
    EXPECT_EQ(quiz.state, LicenceQuiz::kFailed);
    EXPECT_EQ(quiz.current.question, shown.question);
}

TEST(LicenceQuiz, LinesOutsideTheThreeAreWrong) {
    const auto bank = bank_with(3);
    LicenceQuiz quiz(bank, 8, 1);
    for (int line : {-1, 3, 1000}) {
        const int asked = quiz.asked;
        // An out-of-range line costs the same as a wrong one and still uses up a question.
        EXPECT_EQ(quiz.answer(line), -10) << line;
        EXPECT_EQ(quiz.correct, 0);
        EXPECT_EQ(quiz.asked, asked + 1);
    }
}

TEST(LicenceQuiz, RestartedRoundAsksTheShownQuestionFirstAndTakesElevenAnswers) {
    const auto bank = bank_with(4);
    LicenceQuiz quiz(bank, 8, 9);
    for (int i = 0; i < 10; ++i) quiz.answer(wrong_line(quiz.current));
    ASSERT_EQ(quiz.state, LicenceQuiz::kFailed);
    const AskedQuestion shown = quiz.current;
    const std::int32_t previous = quiz.previous;

    // Restarting clears the counts but keeps the shown question, its order and `previous`. `asked`
    // becomes 0, not 1 as after construction, and that is what makes room for an eleventh answer.
    quiz.restart_round();
    EXPECT_EQ(quiz.state, LicenceQuiz::kAnswering);
    EXPECT_EQ(quiz.asked, 0);
    EXPECT_EQ(quiz.correct, 0);
    EXPECT_EQ(quiz.current.question, shown.question);
    EXPECT_EQ(quiz.current.perm, shown.perm);
    EXPECT_EQ(quiz.previous, previous);

    // The carried-over question counts towards the right answers.
    EXPECT_EQ(quiz.answer(right_line(quiz.current)), 10);
    EXPECT_EQ(quiz.correct, 1);
    EXPECT_EQ(quiz.asked, 1);
    // `previous` survived the restart, so the carried-over question is not drawn again straight
    // away.
    EXPECT_NE(quiz.current.question, shown.question);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(quiz.state, LicenceQuiz::kAnswering) << "answer " << i + 2;
        quiz.answer(wrong_line(quiz.current));
    }
    EXPECT_EQ(quiz.state, LicenceQuiz::kAnswering);
    EXPECT_EQ(quiz.asked, 10);
    // A round fails on a wrong answer given while `asked` is 10. A new quiz gets there on its
    // tenth answer (1 + 9), a restarted one on its eleventh (0 + 10).
    EXPECT_EQ(quiz.answer(wrong_line(quiz.current)), -10);
    EXPECT_EQ(quiz.state, LicenceQuiz::kFailed);
}

}  // namespace
}  // namespace kvr
