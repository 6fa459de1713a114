// The licence quiz on the Main screen: starting a round, the answer lines'
// rectangles, drawing the lines and answering them.
#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

#include "app/menu_layout.h"
#include "app/menu_screens.h"
#include "app/quiz_layout.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

using Font = TextRenderer::Font;

// Shown when the question bank cannot make a round: the quiz stays closed
// and the Main screen usable.
constexpr const char* kNoQuizText = "Sürücü belgesi sınavı başlatılamadı: soru bankasında ehliyet sorusu yok.";
constexpr const char* kNoQuizTitle = "Uyarı";

}  // namespace

void App::start_quiz() {
    const std::uint32_t seed = rng();
    // An empty quiz means no round is running; the functions below test for that first.
    quiz.reset();
    quiz_failed_seen = false;
    try {
        quiz.emplace(questions, pass_mark, seed);
    } catch (const std::exception& e) {
        quiz.reset();
        log_warn("licence quiz: {}", e.what());
        message_box(kNoQuizText, kNoQuizTitle);
    }
}

std::optional<glm::vec4> App::quiz_line_rect(int position) const {
    if (!quiz) return std::nullopt;
    const std::vector<QuizLine> lines = quiz_layout(quiz->current);
    const QuizLine* first = nullptr;
    const QuizLine* last = nullptr;
    for (const QuizLine& line : lines) {
        if (line.tag != position) continue;
        if (!first) first = &line;
        last = &line;
    }
    if (!first) return std::nullopt;
    // The rectangle spans from the answer's first line to the bottom of its last. For an answer
    // with lines at y 50 and 70 it starts at 482 + 50 = 532 and is 70 + 20 - 50 = 40 high.
    return glm::vec4(kQuizBoxX, kQuizBoxY + first->y, kQuizBoxW, last->y + kQuizLineStep - first->y);
}

void App::quiz_click(int position) {
    if (!quiz || !profile || quiz->state == LicenceQuiz::kPassed) return;
    // After a failed round the next click only starts a new one; its position is not taken as an
    // answer.
    if (quiz->state == LicenceQuiz::kFailed) {
        quiz->restart_round();
        quiz_failed_seen = false;
        return;
    }
    // answer can change the state, so passing and failing are tested again below, once the points
    // are in the score.
    const int points = quiz->answer(position);
    // A stored score at the edge of the number range stays there instead
    // of wrapping round.
    const std::int64_t score = std::int64_t{profile->score()} + points;
    profile->set_score(static_cast<std::int32_t>(
        std::clamp<std::int64_t>(score, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
    if (quiz->state == LicenceQuiz::kPassed) {
        quiz_passed = true;
        profile->record[kProfileLicenceFlag] = 1;
        log_info("licence quiz passed ({} correct)", quiz->correct);
        start_movie("Video\\lapsu.avi", true);
    } else if (quiz->state == LicenceQuiz::kFailed) {
        // Failing overwrites the score just stored, the points of this answer included.
        profile->set_score(0);
        message_box(exe_pchar(exe.get(), 0x517380,
                              "Oyuna baslamak icin gerekli sürücü belgesini alamadiniz. Lutfen tekrar deneyin."),
                    exe_pchar(exe.get(), 0x517378, "Uyari"));
    }
}

void draw_quiz_lines(App& app) {
    if (!app.quiz) return;
    for (const QuizLine& line : quiz_layout(app.quiz->current)) {
        const float y = kQuizBoxY + line.y;
        // A grey copy 2 units lower is drawn first, so that the coloured text lies over it as over
        // a shadow.
        app.text.draw(line.text, kQuizMiddle, y + 2, Font::Bold14, {0.5f, 0.5f, 0.5f, 1}, TextRenderer::kAlignCentre);
        glm::vec4 colour{0, 0, 0, 1};
        if (line.tag < 0) {
            colour = {1, 0, 0, 1};
        } else if (const auto rect = app.quiz_line_rect(line.tag); rect && in_rect(*rect, app.pointer)) {
            colour = {1, 1, 0, 1};
        }
        app.text.draw(line.text, kQuizMiddle, y, Font::Bold14, colour, TextRenderer::kAlignCentre);
    }
    // Set only once the failed round's lines have been drawn; start_quiz and the restarting click
    // clear it again.
    if (app.quiz->state == LicenceQuiz::kFailed) app.quiz_failed_seen = true;
}

}  // namespace kvr
