// The question panel: the heading's wrapping, the rows' rectangles and the
// score page's address; then, in the application on the synthetic game
// folder without a window, the clicks that open and answer questions about
// signs, violating cars and pedestrians, with their points and clips, the
// script's answer by tag, the drawing of the panel, the menu questions and
// the cutscenes.
#include "app/question_panel.h"

#include <gtest/gtest.h>

#include <SDL3/SDL_keycode.h>
#include <fmt/format.h>

#include <algorithm>
#include <fstream>

#include "app/app.h"
#include "app/game_hud.h"
#include "app/menu_layout.h"
#include "gamedata/userdata.h"
#include "scene/camera.h"
#include "tests/app/drive_fixture.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using test::Drive;

// A text of n code points: `word` repeated, then filled up with 'x'.
std::string text_of(std::size_t n, const std::string& fill = "x") {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += fill;
    return s;
}

TEST(QuestionPanelLayoutTest, HeadingWrapsAtTheLastBlankOfSixtyCharacters) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::size_t> lengths;  // code points per line
    };
    const std::string fifty = text_of(50);
    const Case cases[] = {
        {"empty", "", {0}},
        {"sixty characters", text_of(60), {60}},
        {"only blank is the 61st", text_of(60) + " ", {61}},
        {"word longer than a line", text_of(75), {75}},
        {"blank at 51 of 70", fifty + " " + text_of(19), {50, 19}},
        {"Turkish letters count once", text_of(50, "ş") + " " + text_of(19, "ğ"), {50, 19}},
        {"only the breaking blank goes", text_of(59) + "  " + text_of(19), {59, 20}},
        {"three lines", fifty + " " + fifty + " " + text_of(10), {50, 50, 10}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> lines = wrap60(c.text);
        ASSERT_EQ(lines.size(), c.lengths.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(utf8_length(lines[i]), c.lengths[i]) << c.what << i;
    }
    EXPECT_EQ(wrap60(text_of(59) + "  " + text_of(19))[1].front(), ' ');
}

TEST(QuestionPanelLayoutTest, RowsSitAboveTheBottomUnderTheirHeading) {
    struct Case {
        std::size_t rows, title_lines;
        std::vector<float> ys;
    };
    const Case cases[] = {
        {3, 1, {420, 440, 460}},
        {3, 2, {415, 435, 455}},
        {3, 0, {420, 440, 460}},  // a heading takes at least one line
        {1, 1, {470}},
        {0, 1, {}},
    };
    for (const Case& c : cases) {
        const std::vector<PanelRect> rects = panel_rows(c.rows, c.title_lines);
        ASSERT_EQ(rects.size(), c.ys.size());
        for (std::size_t i = 0; i < rects.size(); ++i) {
            EXPECT_FLOAT_EQ(rects[i].y, c.ys[i]) << c.rows << " " << c.title_lines << " " << i;
            EXPECT_FLOAT_EQ(rects[i].x, 30);
            EXPECT_FLOAT_EQ(rects[i].w, 560);
            EXPECT_FLOAT_EQ(rects[i].h, 20);
        }
    }
    const PanelRect row = panel_rows(3, 1)[0];
    EXPECT_TRUE(row.contains({30, 420}));
    EXPECT_TRUE(row.contains({589.9f, 439.9f}));
    EXPECT_FALSE(row.contains({590, 430}));
    EXPECT_FALSE(row.contains({29.9f, 430}));
    EXPECT_FALSE(row.contains({100, 440}));
}

TEST(QuestionPanelLayoutTest, ScorePageCarriesOnlyTheEncodedCode) {
    struct Case {
        const char* page;
        const char* key;
        const char* url;
    };
    const Case cases[] = {
        {"www.velmorakavrel.com.tr/puan", "0028E", "https://www.velmorakavrel.com.tr/puan?puan=0028E"},
        {"http://example.org/kayit", "FFFFF", "http://example.org/kayit?puan=FFFFF"},
        {"https://example.org/k?dil=tr", "00000", "https://example.org/k?dil=tr&puan=00000"},
        {"example.org", "a b&c=d/ş", "https://example.org?puan=a%20b%26c%3Dd%2F%C5%9F"},
    };
    for (const Case& c : cases) EXPECT_EQ(score_url(c.page, c.key), c.url) << c.page;
}

TEST(QuestionPanelLayoutTest, SignQuestionsFollowTheLicenceQuestionsWhereverTheyLie) {
    std::vector<Question> bank(5);
    bank[0].category = "Ehliyet";
    bank[3].category = "Ehliyet";
    bank[4].category = "ehliyet";  // exactly "Ehliyet" only
    EXPECT_EQ(sign_question_number(bank, 7), 9);
    EXPECT_EQ(sign_question_number({}, 7), 7);
}

// A drive of map 1, paused, with the introduction over.
struct PausedDrive : Drive {
    PausedDrive() {
        load(1);
        app.sim->set_paused(true);
    }
    // Points the camera at a world point from a few metres away, so that it
    // lies at the centre of the 800x600 canvas.
    void aim_at(glm::vec3 target) {
        app.scene->view = *look_at(target + glm::vec3(4.0f, 3.0f, 4.0f), target, {0.0f, 1.0f, 0.0f});
    }
    // Clicks the first row whose tag is `tag`.
    void click_tag(int tag) {
        const auto rects = app.panel_line_rects();
        for (std::size_t i = 0; i < rects.size(); ++i) {
            if (app.panel.tags[i] == tag) {
                app.game_click({rects[i].x + 5, rects[i].y + 10}, {});
                return;
            }
        }
        ADD_FAILURE() << "no row with tag " << tag;
    }
    // Game updates until nothing speaks or waits.
    void settle() {
        for (int i = 0; i < 3000 && (app.speech_until > app.game_clock || !app.pending_file.empty() || app.cutscene);
             ++i) {
            run(1);
        }
    }
    // The index of the first sign whose question is in the bank.
    int sign_with_question() const {
        const auto& signs = app.sim->map->signs;
        for (std::size_t i = 0; i < signs.size(); ++i) {
            const int id = sign_question_number(app.questions, signs[i].tex);
            for (const Question& q : app.questions)
                if (q.number == id) return static_cast<int>(i);
        }
        return -1;
    }
    const Question& question_of(int sign) const {
        const int id = sign_question_number(app.questions, app.sim->map->signs[std::size_t(sign)].tex);
        return *std::find_if(app.questions.begin(), app.questions.end(),
                             [id](const Question& q) { return q.number == id; });
    }
};

// Each row shows "a ) ", "b ) ", "c ) " with the answer its tag names.
void expect_rows_match_tags(const App::QuestionPanel& panel, const std::array<std::string, 3>& answers) {
    ASSERT_EQ(panel.lines.size(), 3u);
    ASSERT_EQ(panel.tags.size(), 3u);
    const char* prefixes[] = {"a ) ", "b ) ", "c ) "};
    std::vector<int> tags = panel.tags;
    for (std::size_t r = 0; r < 3; ++r) {
        ASSERT_GE(panel.tags[r], 1);
        ASSERT_LE(panel.tags[r], 3);
        EXPECT_EQ(panel.lines[r], prefixes[r] + answers[std::size_t(panel.tags[r] - 1)]) << r;
    }
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3}));
}

TEST(QuestionPanelDriveTest, SignQuestionScoresRecordsAndIsNotAskedTwice) {
    PausedDrive d;
    const int sign = d.sign_with_question();
    ASSERT_GE(sign, 0);
    const Question& q = d.question_of(sign);
    const int id = q.number;
    Sim& sim = *d.app.sim;

    // A wrong answer costs 10 and leaves the sign askable.
    d.app.open_sign_question(sign);
    ASSERT_TRUE(d.app.panel.open);
    EXPECT_EQ(d.app.panel.kind, App::kSignQuestion);
    EXPECT_EQ(d.app.panel.title, fmt::format("Soru : {} (+{})", q.text, 20 * q.extra));
    EXPECT_EQ(d.app.marked_sign, sign);
    expect_rows_match_tags(d.app.panel, q.answers);
    d.click_tag(2);
    EXPECT_FALSE(d.app.panel.open);
    EXPECT_EQ(sim.rules.score, -10);
    EXPECT_TRUE(d.app.answered.empty());
    EXPECT_EQ(d.app.pending_folder, "sesler\\levha");
    EXPECT_EQ(d.app.pending_file, fmt::format("c{}.wav", id - 5));
    EXPECT_TRUE(d.app.resume_after_speech);
    EXPECT_GT(d.app.speech_until, d.app.game_clock) << "the correction speech plays";
    // Clicks wait for the speech; then the clip plays and the game resumes.
    d.app.game_click({400, 300}, {});
    EXPECT_FALSE(d.app.panel.open);
    const std::string log = d.log_of([&] { d.settle(); });
    EXPECT_NE(log.find(fmt::format("speech sesler\\levha\\c{}.wav", id - 5)), std::string::npos) << log;
    EXPECT_FALSE(sim.paused);
    EXPECT_FALSE(d.app.marked_sign);

    // A right answer scores 20 x weight and is recorded.
    sim.set_paused(true);
    d.app.open_sign_question(sign);
    ASSERT_TRUE(d.app.panel.open);
    d.click_tag(1);
    EXPECT_EQ(sim.rules.score, -10 + 20 * q.extra);
    EXPECT_EQ(d.app.answered, std::vector<int>{id});
    d.settle();

    // Asked again in the same attempt: the "already known" speech, no panel.
    sim.set_paused(true);
    const std::string again = d.log_of([&] { d.app.open_sign_question(sign); });
    EXPECT_FALSE(d.app.panel.open);
    EXPECT_FALSE(d.app.marked_sign);
    EXPECT_TRUE(d.app.resume_after_speech);
    EXPECT_NE(
        again.find(fmt::format("info  sign L{} already answered\n", d.app.sim->map->signs[std::size_t(sign)].tex)),
        std::string::npos)
        << again;
    EXPECT_NE(again.find("speech sesler\\bilmistin\\b00"), std::string::npos) << again;
    d.settle();
    EXPECT_FALSE(sim.paused);
    EXPECT_EQ(sim.rules.score, -10 + 20 * q.extra);
}

TEST(QuestionPanelDriveTest, SignWithoutQuestionOrWeightIsHandled) {
    PausedDrive d;
    const int sign = d.sign_with_question();
    ASSERT_GE(sign, 0);
    const int id = d.question_of(sign).number;
    auto found = std::find_if(d.app.questions.begin(), d.app.questions.end(),
                              [id](const Question& q) { return q.number == id; });

    // Weight 0: "+0" and no points, but recorded.
    found->extra = 0;
    d.app.open_sign_question(sign);
    EXPECT_TRUE(d.app.panel.title.ends_with(" (+0)")) << d.app.panel.title;
    d.click_tag(1);
    EXPECT_EQ(d.app.sim->rules.score, 0);
    EXPECT_EQ(d.app.answered, std::vector<int>{id});

    // No question with the sign's number: a warning, the game stays paused.
    d.settle();
    d.app.sim->set_paused(true);
    d.app.answered.clear();
    found->number = -1;
    const std::string log = d.log_of([&] { d.app.open_sign_question(sign); });
    EXPECT_NE(
        log.find(fmt::format("warn  Lehva bigisi bulunamadi : {}\n", d.app.sim->map->signs[std::size_t(sign)].tex)),
        std::string::npos)
        << log;
    EXPECT_FALSE(d.app.panel.open);
    EXPECT_TRUE(d.app.sim->paused);
    // Indices outside the map's signs ask nothing.
    for (const int i : {-1, static_cast<int>(d.app.sim->map->signs.size())}) {
        d.app.open_sign_question(i);
        EXPECT_FALSE(d.app.panel.open) << i;
    }
}

// An active computer car with a body.
int some_car(const Sim& sim) {
    for (std::size_t i = 0; i < sim.cars.size(); ++i) {
        const Car& c = sim.cars[i];
        if (c.active && !c.player && c.body) return static_cast<int>(i);
    }
    return -1;
}

TEST(QuestionPanelDriveTest, ViolatingCarIsAskedOnceWithItsPoints) {
    struct Case {
        int violation;
        const char* right;  // the right answer's built-in text
        int points;
    };
    const Case cases[] = {
        {1, "Bu araç ışık ihlali yaptı.", 100},
        {2, "Bu araç etrafı kirletiyor.", 60},
        {3, "Bu araç yanlış park etmiş.", 60},
    };
    PausedDrive d;
    d.app.exe.reset();  // the built-in texts
    Sim& sim = *d.app.sim;
    const int car = some_car(sim);
    ASSERT_GE(car, 0);
    for (const Case& c : cases) {
        for (const bool right : {true, false}) {
            sim.rules.score = 0;
            sim.set_paused(true);
            sim.cars[std::size_t(car)].violation = c.violation;
            d.aim_at(sim.cars[std::size_t(car)].body->position());
            d.app.game_click({400, 300}, {});
            ASSERT_TRUE(d.app.panel.open) << c.violation;
            EXPECT_EQ(d.app.panel.kind, App::kViolatorQuestion);
            EXPECT_EQ(d.app.panel.title, fmt::format("Soru :  (+{})", c.points));
            expect_rows_match_tags(d.app.panel,
                                   {c.right, "Bu aracın son muayene süresi geçmiş.", "Aracın farları kırık."});
            EXPECT_EQ(sim.cars[std::size_t(car)].violation, 0);
            d.click_tag(right ? 1 : 3);
            EXPECT_EQ(sim.rules.score, right ? c.points : -10) << c.violation;
            EXPECT_EQ(d.app.pending_file, fmt::format("t{:03}.wav", c.violation));
            d.settle();
            // Asked once: the same car is no question now.
            sim.set_paused(true);
            d.app.open_violator_question(car);
            EXPECT_FALSE(d.app.panel.open);
        }
    }
    // Values that name no rule a car can be asked about.
    for (const int v : {0, -1, 4, 5, 99}) {
        sim.cars[std::size_t(car)].violation = v;
        d.app.open_violator_question(car);
        EXPECT_FALSE(d.app.panel.open) << v;
    }
    for (const int i : {-1, static_cast<int>(sim.cars.size())}) {
        d.app.open_violator_question(i);
        EXPECT_FALSE(d.app.panel.open) << i;
    }
}

TEST(QuestionPanelDriveTest, PedestrianAgainstTheLightIsAskedOncePerLight) {
    PausedDrive d;
    d.app.exe.reset();
    Sim& sim = *d.app.sim;
    ASSERT_FALSE(sim.map->lights.empty());
    ASSERT_FALSE(sim.pedestrians.empty());
    const MapLight& light = sim.map->lights[0];
    Pedestrian& p = sim.pedestrians[0];
    // Pedestrian 0 on the crossing of light 0, whose signal is `red` or green.
    const auto crossing = [&](bool red) {
        p.active = true;
        p.from = light.toward;
        p.to = light.on;
        p.along = 1e6f;  // at the far kerb
        sim.light_states[0] = {};
        sim.light_states[0].red = red;
        sim.light_states[0].green = !red;
    };
    crossing(true);
    ASSERT_EQ(sim.pedestrian_violation(0), 0);

    d.app.open_pedestrian_question(0);
    ASSERT_TRUE(d.app.panel.open);
    EXPECT_EQ(d.app.panel.violator, 5);
    EXPECT_EQ(d.app.panel.title, "Soru :  (+60)");
    expect_rows_match_tags(d.app.panel, {"Bu yaya kırmızı ışıkta geçti.",
                                         "Bu yaya karşıdan karşıya geçerken koşuyordu.", "Yaya etrafa çöp attı."});
    EXPECT_EQ(p.asked_light, 0);

    // The script answers by tag: points and the clips in the log.
    d.app.script.steps = parse_script("answer 1\nexpect score>=60\n");
    std::string log = d.log_of([&] {
        for (int i = 0; i < 300; ++i) {
            d.app.clock += test::kDriveStep;
            d.app.run_script(test::kDriveStep);
            d.run(1);
        }
    });
    EXPECT_EQ(d.app.exit_code, 0) << log;
    EXPECT_EQ(sim.rules.score, 60);
    EXPECT_NE(log.find("info  answer correct -> score 60\n"), std::string::npos) << log;
    EXPECT_NE(log.find("speech sesler\\dogru\\d0"), std::string::npos) << log;
    EXPECT_NE(log.find("speech sesler\\trafik\\t005.wav"), std::string::npos) << log;

    // The same light is not asked about again; nor a pedestrian who keeps to it.
    sim.set_paused(true);
    crossing(true);
    d.app.open_pedestrian_question(0);
    EXPECT_FALSE(d.app.panel.open);
    crossing(false);
    p.asked_light = -1;
    d.app.open_pedestrian_question(0);
    EXPECT_FALSE(d.app.panel.open);

    // A tag no row has fails the script.
    d.app.script.steps = parse_script("answer 7\n");
    d.app.script.step_index = 0;
    d.app.script.next_step_time = 0;
    log = d.log_of([&] { d.app.run_script(test::kDriveStep); });
    EXPECT_EQ(d.app.exit_code, 3);
    EXPECT_NE(log.find("error script line 1: no panel line with tag 7\n"), std::string::npos) << log;
}

TEST(QuestionPanelDriveTest, ClicksActOnlyWhenTheGameListens) {
    struct Case {
        const char* what;
        void (*set)(App&);
    };
    const Case cases[] = {
        {"running", [](App& a) { a.sim->set_paused(false); }},
        {"menu question", [](App& a) { a.menu_question = true; }},
        {"report", [](App& a) { a.report_open = true; }},
        {"speech", [](App& a) { a.speech_until = a.game_clock + 1; }},
        {"other screen", [](App& a) { a.screen = App::Screen::Main; }},
    };
    PausedDrive d;
    Sim& sim = *d.app.sim;
    const int car = some_car(sim);
    ASSERT_GE(car, 0);
    d.aim_at(sim.cars[std::size_t(car)].body->position());
    for (const Case& c : cases) {
        sim.cars[std::size_t(car)].violation = 1;
        c.set(d.app);
        d.app.game_click({400, 300}, {});
        EXPECT_FALSE(d.app.panel.open) << c.what;
        EXPECT_EQ(sim.cars[std::size_t(car)].violation, 1) << c.what;
        sim.set_paused(true);
        d.app.menu_question = d.app.report_open = false;
        d.app.speech_until = d.app.game_clock;
        d.app.screen = App::Screen::Game;
    }
    // An open panel answers only on rows that answer.
    d.app.open_menu_question(true);
    d.app.game_click({100, 420 + 10}, {});  // the empty first row
    EXPECT_TRUE(d.app.panel.open);
    d.app.game_click({600, 450}, {});  // right of the rows
    EXPECT_TRUE(d.app.panel.open);

    // Without a simulation nothing happens.
    d.app.panel = {};
    d.app.menu_question = false;
    d.app.sim.reset();
    d.app.game_click({400, 300}, {});
    EXPECT_FALSE(d.app.panel.open);
    EXPECT_THROW(d.app.signclick(true), std::runtime_error);
}

TEST(QuestionPanelDriveTest, PanelDrawsItsBandAboveTheRows) {
    PausedDrive d;
    struct Case {
        std::string title;
        std::vector<std::string> lines;
        glm::vec4 band;
    };
    const Case cases[] = {
        {"Soru", {"a", "b", "c"}, {20, 394, 600, 92}},
        {text_of(50) + " " + text_of(20), {"a", "b", "c"}, {20, 369, 600, 112}},
        {"Soru", {}, {20, 294, 600, 32}},
    };
    for (const Case& c : cases) {
        d.app.panel = {};
        d.app.panel.open = true;
        d.app.panel.title = c.title;
        d.app.panel.lines = c.lines;
        d.app.panel.tags.assign(c.lines.size(), 1);
        d.fake->quads.clear();
        d.app.draw_question_panel();
        ASSERT_FALSE(d.fake->quads.empty());
        EXPECT_EQ(d.fake->quads.front().rect, c.band) << c.title;
        EXPECT_EQ(d.fake->quads.front().texture, 0u);
    }
    d.app.panel.open = false;
    d.fake->quads.clear();
    d.app.draw_question_panel();
    EXPECT_TRUE(d.fake->quads.empty());
}

TEST(QuestionPanelDriveTest, ExitQuestionContinuesOrLeaves) {
    PausedDrive d;
    Sim& sim = *d.app.sim;
    sim.driving_time = 12;
    d.key(SDLK_ESCAPE);  // while paused by the player
    ASSERT_TRUE(d.app.panel.open);
    EXPECT_EQ(d.app.panel.kind, App::kMenuQuestion);
    EXPECT_TRUE(d.app.menu_question);
    EXPECT_EQ(d.app.panel.tags, (std::vector<int>{0, 2, 3}));
    EXPECT_EQ(d.app.panel.lines[0], "");
    d.key(SDLK_SPACE);  // keys are ignored while the panel is open
    EXPECT_TRUE(sim.paused);
    d.click_tag(2);
    EXPECT_FALSE(d.app.panel.open);
    EXPECT_FALSE(d.app.menu_question);
    EXPECT_FALSE(sim.paused);
    EXPECT_DOUBLE_EQ(sim.driving_time, 12) << "before the limit the time stays";

    d.key(SDLK_ESCAPE);
    d.click_tag(3);
    EXPECT_EQ(d.app.screen, App::Screen::Main);
    EXPECT_EQ(d.app.sim, nullptr);
    EXPECT_FALSE(d.app.panel.open);
    EXPECT_FALSE(d.app.menu_question);
}

TEST(QuestionPanelDriveTest, EndOfMapChoicesLeadOnKeepDrivingOrSendTheResult) {
    PausedDrive d;
    d.app.exe.reset();  // the built-in texts
    Sim& sim = *d.app.sim;
    // After map 1 to 3: the next map by way of the report.
    for (const int map : {1, 2, 3}) {
        d.app.map_index = map;
        d.app.report_open = false;
        d.app.open_menu_question(false);
        EXPECT_EQ(d.app.panel.title, "Tebrikler ! Devam etmek için seçiniz...");
        EXPECT_EQ(d.app.panel.lines,
                  (std::vector<std::string>{" > Bir sonraki haritaya geç.", " > Bu haritaya devam et.", " > Çıkış."}));
        EXPECT_EQ(d.app.panel.tags, (std::vector<int>{1, 2, 3}));
        sim.driving_time = 99;
        d.click_tag(1);
        EXPECT_TRUE(d.app.report_open) << map;
        EXPECT_EQ(d.app.report_next_map, map + 1);
        EXPECT_DOUBLE_EQ(sim.driving_time, 0);
        EXPECT_TRUE(d.app.menu_question);
        EXPECT_TRUE(sim.paused);
    }
    d.app.report_open = false;
    d.app.map_index = 1;

    // More driving after the limit: a whole new period, points kept.
    sim.rules.score = 90;
    sim.driving_time = d.app.time_limit_s + 1;
    d.app.show_final = true;
    d.app.open_menu_question(false);
    d.click_tag(2);
    EXPECT_DOUBLE_EQ(sim.driving_time, 0);
    EXPECT_EQ(sim.rules.score, 90);
    EXPECT_FALSE(d.app.show_final);
    EXPECT_FALSE(sim.paused);

    // After the last map: the score page with the code, then the menus.
    std::vector<std::string> opened;
    d.app.open_url = [&](const std::string& url) { opened.push_back(url); };
    d.app.map_index = 4;
    d.app.map_scores = {100, 120, 80, 155};
    d.app.show_final = true;
    d.app.open_menu_question(false);
    EXPECT_EQ(d.app.panel.lines[0], ">> Sonucu ORKAMET'ya yolla...");
    const std::string log = d.log_of([&] { d.click_tag(1); });
    const std::string key = score_key(455);
    EXPECT_NE(log.find(fmt::format("info  game finished: key {} total 455\n", key)), std::string::npos) << log;
    EXPECT_EQ(opened, std::vector<std::string>{score_url(kScorePage, key)});
    EXPECT_EQ(d.app.screen, App::Screen::Main);
    EXPECT_FALSE(d.app.show_final);
}

}  // namespace
}  // namespace kvr
