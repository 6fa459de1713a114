// The traffic questions of the paused game: a clicked sign asks its question
// from the question bank, a car that broke a rule and a pedestrian crossing
// against a light ask what they did wrong. An answer scores through the
// rules, plays praise or correction and then the explanation clip, after
// which the game resumes.
#include <algorithm>
#include <array>
#include <cstdint>
#include <random>

#include <fmt/format.h>

#include "app/app.h"
#include "app/question_panel.h"
#include "gamedata/log.h"
#include "sim/quiz.h"

namespace kvr {

namespace {

// The prefixes of the three answer rows.
constexpr std::array<const char*, 3> kPrefixes{"a ) ", "b ) ", "c ) "};

// A text of the game's executable with its built-in fallback.
struct ExeText {
    std::uint32_t address;
    const char* fallback;
};

// The right answer about a car, by the rule it broke (entry 0 unused).
constexpr std::array<ExeText, 4> kCarRight{{
    {0, ""},
    {0x532EEC, "Bu araç ışık ihlali yaptı."},
    {0x532F48, "Bu araç etrafı kirletiyor."},
    {0x532F64, "Bu araç yanlış park etmiş."},
}};
constexpr std::array<ExeText, 2> kCarWrong{{
    {0x532F08, "Bu aracın son muayene süresi geçmiş."},
    {0x532F30, "Aracın farları kırık."},
}};
constexpr std::array<ExeText, 3> kPedestrianAnswers{{
    {0x532F80, "Bu yaya kırmızı ışıkta geçti."},
    {0x532FA0, "Bu yaya karşıdan karşıya geçerken koşuyordu."},
    {0x532FD0, "Yaya etrafa çöp attı."},
}};

// What a pedestrian's question hands to the rules as its violator.
constexpr int kPedestrianViolator = 5;
constexpr int kRedLightPoints = 100;
constexpr int kOtherViolatorPoints = 60;
constexpr int kSignPointsPerWeight = 20;
// A sign's explanation clip is numbered this much below its question.
constexpr int kSignClipOffset = 5;

std::string exe_text(const ExeStrings* exe, const ExeText& t) {
    return exe ? exe->short_or(t.address, t.fallback) : std::string(t.fallback);
}

// Fills the three answer rows of a traffic question from its answers (answer 0
// right) in the order of the permutation row `order`.
void fill_rows(App::QuestionPanel& panel, const std::array<std::string, 3>& answers, std::size_t order) {
    const auto& row = kPermutations[order < kPermutations.size() ? order : 0];
    for (std::size_t r = 0; r < kPrefixes.size(); ++r) {
        const auto a = static_cast<std::size_t>(row[r]);
        panel.lines.push_back(kPrefixes[r] + answers[a]);
        panel.tags.push_back(static_cast<int>(a) + 1);
    }
}

}  // namespace

int sign_question_number(const std::vector<Question>& bank, int picture) {
    const auto licence =
        std::count_if(bank.begin(), bank.end(), [](const Question& q) { return q.category == "Ehliyet"; });
    return static_cast<int>(licence) + picture;
}

void App::open_sign_question(int i) {
    if (!sim || !sim->map || i < 0 || static_cast<std::size_t>(i) >= sim->map->signs.size()) return;
    const MapSign& sign = sim->map->signs[static_cast<std::size_t>(i)];
    const int id = sign_question_number(questions, sign.tex);
    const auto found =
        std::find_if(questions.begin(), questions.end(), [id](const Question& q) { return q.number == id; });
    if (found == questions.end()) {
        log_warn("Lehva bigisi bulunamadi : {}", sign.tex);
        return;
    }
    const Question& question = *found;
    panel = QuestionPanel{};
    panel.open = true;
    panel.kind = kSignQuestion;
    panel.weight = question.extra;
    panel.question = id;
    panel.title = fmt::format("Soru : {} (+{})", question.text, kSignPointsPerWeight * question.extra);
    if (std::find(answered.begin(), answered.end(), id) != answered.end()) {
        panel.open = false;
        speech_until = game_clock + speech_random("bilmistin", 'b', 5);
        resume_after_speech = true;
        log_info("sign L{} already answered", sign.tex);
        return;
    }
    const AskedQuestion asked = shuffle_question(question, rng);
    fill_rows(panel, question.answers, static_cast<std::size_t>(asked.perm));
    marked_sign = i;
}

void App::open_violator_question(int i) {
    if (!sim || i < 0 || static_cast<std::size_t>(i) >= sim->cars.size()) return;
    Car& car = sim->cars[static_cast<std::size_t>(i)];
    const int v = car.violation;
    // Only the rules a car can be asked about have an answer.
    if (v <= 0 || static_cast<std::size_t>(v) >= kCarRight.size()) return;
    car.violation = 0;
    const std::array<std::string, 3> answers{exe_text(exe.get(), kCarRight[static_cast<std::size_t>(v)]),
                                             exe_text(exe.get(), kCarWrong[0]), exe_text(exe.get(), kCarWrong[1])};
    panel = QuestionPanel{};
    panel.open = true;
    panel.kind = kViolatorQuestion;
    panel.violator = v;
    panel.title = fmt::format("Soru :  (+{})", v == 1 ? kRedLightPoints : kOtherViolatorPoints);
    fill_rows(panel, answers, static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 5)(rng)));
}

void App::open_pedestrian_question(int i) {
    if (!sim || i < 0 || static_cast<std::size_t>(i) >= sim->pedestrians.size()) return;
    const int light = sim->pedestrian_violation(i);
    Pedestrian& person = sim->pedestrians[static_cast<std::size_t>(i)];
    if (light < 0 || light == person.asked_light) return;
    person.asked_light = light;
    const std::array<std::string, 3> answers{exe_text(exe.get(), kPedestrianAnswers[0]),
                                             exe_text(exe.get(), kPedestrianAnswers[1]),
                                             exe_text(exe.get(), kPedestrianAnswers[2])};
    panel = QuestionPanel{};
    panel.open = true;
    panel.kind = kViolatorQuestion;
    panel.violator = kPedestrianViolator;
    panel.title = fmt::format("Soru :  (+{})", kOtherViolatorPoints);
    fill_rows(panel, answers, static_cast<std::size_t>(std::uniform_int_distribution<int>(0, 5)(rng)));
}

void App::traffic_answer(int tag) {
    // Only the three answer rows answer; a spacer row or any other value
    // leaves the question open.
    if (tag < 1 || tag > 3) return;
    const bool right = tag == 1;
    panel.open = false;
    if (!sim) return;
    std::string folder, file;
    if (panel.kind == kSignQuestion) {
        sim->rules.sign_answer(right, panel.weight, sim->total);
        if (right) answered.push_back(panel.question);
        folder = "sesler\\levha";
        file = fmt::format("c{}.wav", panel.question - kSignClipOffset);
    } else {
        sim->rules.violator_answer(right, static_cast<Rules::Violator>(panel.violator), sim->total);
        folder = "sesler\\trafik";
        file = fmt::format("t{:03}.wav", panel.violator);
    }
    log_info("answer {} -> score {}", right ? "correct" : "wrong", sim->rules.score);
    const double s = right ? speech_random("dogru", 'd', 30) : speech_random("yanlis", 'y', 30);
    speech_until = game_clock + s;
    pending_folder = folder;
    pending_file = file;
    pending_at = game_clock + s;
    resume_after_speech = true;
}

}  // namespace kvr
