// The menus driven without a window, on the synthetic game folder's form,
// texts, question bank and profiles: screen changes by clicks and keys, the
// driver list and the new-driver form, profile saving (also when the file
// cannot be written), the licence quiz, the map selection, the message box,
// the glyphs, the title animation, and the geometry of the message box and
// the Loading screen.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/profile_store.h"
#include "gamedata/fs.h"
#include "gamedata/pe.h"
#include "tests/app/fake_renderer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

namespace fs = std::filesystem;
using Screen = App::Screen;

// Middles of the synthetic form's buttons on their screens.
constexpr glm::vec2 kNewDriverButton{448, 706}, kLogInButton{578, 706};  // DriverList
constexpr glm::vec2 kCreateButton{448, 706}, kBackButton{578, 706};       // NewDriver
constexpr glm::vec2 kQuizButton{231, 367}, kMapsButton{344, 367}, kInfoButton{457, 367}, kLogOutButton{796, 367};
glm::vec2 map_button(int n) { return {337 + 112.0f * static_cast<float>(n - 1), 545}; }
// A point of the Main screen's quiz box below every answer line.
constexpr glm::vec2 kQuizBoxBottom{508, 760};

// An application on the synthetic game folder with a fake renderer, a save
// folder of its own and the Title screen shown.
struct MenuApp {
    test::TempDir save;
    App app;
    FakeRenderer* fake;

    MenuApp() : app(seeded()) {
        auto renderer = std::make_unique<FakeRenderer>();
        fake = renderer.get();
        app.renderer = std::move(renderer);
        app.fs = std::make_unique<GameFs>(test::synthetic_game_dir());
        app.exe = std::make_unique<ExeStrings>(app.fs->need("Kavrel.exe"));
        app.form = parse_dfm(pe_rcdata(read_file(app.fs->need("Kavrel.exe"))).at("TGIRISFORM"));
        app.questions = parse_sorubank(read_file(app.fs->need("Data\\SoruBank.dat")));
        app.maps = load_maps(test::source_dir() / "share" / "maps.json");
        app.profiles_path = save.path() / "UserData.dat";
        app.profiles = load_profiles(app.profiles_path, *app.fs);
        app.menu_load();
    }
    static Options seeded() {
        Options o;
        o.seed = 5;
        return o;
    }
    void click(glm::vec2 p) { app.menu_click(p, false); }
    void key(SDL_Keycode k) { app.menu_key(k); }
    // Logs in the stored driver of the row from the driver list.
    void log_in(int row) {
        app.goto_screen(Screen::DriverList);
        app.list_selection = row;
        click(kLogInButton);
        ASSERT_EQ(app.screen, Screen::Main);
    }
    // The click on the display line of the current question's right answer
    // (or a wrong one).
    void answer(bool right) {
        const int c = app.quiz->current.correct_line();
        const auto rect = app.quiz_line_rect(right ? c : (c + 1) % 3);
        ASSERT_TRUE(rect);
        click({rect->x + rect->z / 2, rect->y + rect->w / 2});
    }
    std::vector<Profile> stored() const { return parse_profiles(read_file(app.profiles_path)); }
    template <typename F>
    std::string log_of(F run) {
        testing::internal::CaptureStderr();
        run();
        return testing::internal::GetCapturedStderr();
    }
};

TEST(MenuInputTest, TitleAndHelp) {
    MenuApp m;
    m.click({100, 100});
    m.key('a');
    EXPECT_EQ(m.app.screen, Screen::Title);
    // Enter keeps an earlier scroll, a click on the picture starts at the top.
    m.app.help_scroll = 120;
    m.key(SDLK_RETURN);
    EXPECT_EQ(m.app.screen, Screen::Help);
    EXPECT_EQ(m.app.help_scroll, 120);
    m.app.screen = Screen::Title;
    m.click({512, 600});
    EXPECT_EQ(m.app.screen, Screen::Help);
    EXPECT_EQ(m.app.help_scroll, 0);

    struct Step {
        const char* what;
        SDL_Keycode key;  // 0: the wheel
        float wheel;
        float scroll;
    };
    const Step steps[] = {
        {"up at the top", SDLK_UP, 0, 0},  {"down", SDLK_DOWN, 0, 40},       {"wheel towards the user", 0, -30, 1760},
        {"down at the end", SDLK_DOWN, 0, 1760}, {"up", SDLK_UP, 0, 1720}, {"wheel away", 0, 1, 1660},
        {"wheel far away", 0, 100, 0},    {"wheel not a number", 0, NAN, 0},
    };
    for (const Step& s : steps) {
        if (s.key) {
            m.key(s.key);
        } else {
            m.app.menu_wheel(s.wheel);
        }
        EXPECT_EQ(m.app.help_scroll, s.scroll) << s.what;
    }
    EXPECT_LT(m.app.title_time, 0);
    m.key(SDLK_ESCAPE);
    EXPECT_EQ(m.app.screen, Screen::DriverList);
    EXPECT_EQ(m.app.title_time, 0);  // the title animation starts
}

TEST(MenuInputTest, DriverListSelectsAndLogsIn) {
    MenuApp m;
    ASSERT_EQ(m.app.profiles.size(), 3u);
    m.app.goto_screen(Screen::DriverList);
    m.key(SDLK_UP);
    EXPECT_EQ(m.app.list_selection, -1);
    m.click(kLogInButton);  // nothing selected: nobody logs in
    EXPECT_EQ(m.app.screen, Screen::DriverList);
    m.key(SDLK_DOWN);
    EXPECT_EQ(m.app.list_selection, 0);
    m.click({500, 545});  // row 2
    EXPECT_EQ(m.app.list_selection, 2);
    m.click({500, 650});  // row 7 does not exist
    m.key(SDLK_DOWN);
    EXPECT_EQ(m.app.list_selection, 2);
    m.key(SDLK_UP);
    EXPECT_EQ(m.app.list_selection, 1);

    // Row 1 has no licence: the quiz asks 8 right answers; row 0 has one: 3.
    m.key(SDLK_RETURN);
    ASSERT_EQ(m.app.screen, Screen::Main);
    EXPECT_EQ(m.app.profile->name(), "Çağrı");
    EXPECT_EQ(m.app.pass_mark, 8);
    m.log_in(0);
    EXPECT_EQ(m.app.pass_mark, 3);

    // A stored negative score starts at 0.
    m.app.profiles[2].set_score(-40);
    m.log_in(2);
    EXPECT_EQ(m.app.profile->score(), 0);
}

// Ten drivers, the last seven made with the new-driver form as a player
// makes them (appended to the file): every one is reached by keys and by
// clicks and drawn while selected, the seven drawn rows following the
// selection; after a restart the file's tenth driver is still reached.
TEST(MenuInputTest, EveryDriverOfALongListCanBeChosenAndIsDrawn) {
    MenuApp m;
    ASSERT_TRUE(m.app.text.init(*m.app.renderer));
    for (int i = 4; i <= 10; ++i) {
        m.app.goto_screen(Screen::DriverList);
        m.click(kNewDriverButton);
        m.app.form_name = "Sürücü" + std::to_string(i);
        m.app.form_city = "Bursa";
        m.click(kCreateButton);
        ASSERT_EQ(m.app.screen, Screen::Main) << i;
        m.click(kLogOutButton);
    }
    ASSERT_EQ(m.stored().size(), 10u);
    std::vector<std::string> names;
    for (const Profile& p : m.app.profiles) names.push_back(p.name() + " " + p.surname());
    ASSERT_EQ(names.size(), 10u);

    // The names drawn in the list's rows, top down, found by the texture
    // of each text quad at its row; and the row of the selection bar.
    struct Drawn {
        std::vector<std::string> rows;
        int bar = -1;
    };
    const auto draw = [&] {
        m.fake->quads.clear();
        m.app.menu_draw();
        Drawn d;
        for (int r = 0; r < 8; ++r) {
            for (const FakeRenderer::Quad& q : m.fake->quads) {
                if (q.rect.x != 379 || q.rect.y != 506 + 20.0f * static_cast<float>(r) || q.texture == 0) continue;
                for (const auto& [key, entry] : m.app.text.cache) {
                    if (entry.texture.handle == q.texture) d.rows.push_back(key.substr(key.find('\x1F') + 1));
                }
            }
            for (const FakeRenderer::Quad& q : m.fake->quads) {
                if (q.rect == glm::vec4(376, 505 + 20.0f * static_cast<float>(r), 273, 20)) d.bar = r;
            }
        }
        return d;
    };
    // Each step: keys pressed (or a click), then the selection, the first
    // drawn driver and the row of the selection bar.
    struct Step {
        const char* what;
        SDL_Keycode key;  // 0: the click, when it has a point
        int times;
        glm::vec2 click;
        int selection;
        std::size_t first;
        int bar;
    };
    const Step steps[] = {
        {"unscrolled, the first seven as ever", 0, 0, {-1, -1}, -1, 0, -1},
        {"Down to the seventh row", SDLK_DOWN, 7, {}, 6, 0, 6},
        {"Down past the seventh row scrolls by one", SDLK_DOWN, 1, {}, 7, 1, 6},
        {"Down stops at the last driver", SDLK_DOWN, 5, {}, 9, 3, 6},
        {"Up moves the bar within the rows", SDLK_UP, 6, {}, 3, 3, 0},
        {"Up above the rows scrolls back", SDLK_UP, 1, {}, 2, 2, 0},
        {"a click on drawn row 4", 0, 0, {500, 590}, 6, 2, 4},
        {"a click on the eighth row's visible top scrolls", 0, 0, {500, 650}, 9, 3, 6},
    };
    m.app.goto_screen(Screen::DriverList);
    for (const Step& s : steps) {
        for (int i = 0; i < s.times; ++i) m.key(s.key);
        if (!s.key && s.click.x >= 0) m.click(s.click);
        EXPECT_EQ(m.app.list_selection, s.selection) << s.what;
        const Drawn d = draw();
        EXPECT_EQ(d.rows, std::vector<std::string>(names.begin() + static_cast<long>(s.first),
                                                   names.begin() + static_cast<long>(s.first + 7)))
            << s.what;
        EXPECT_EQ(d.bar, s.bar) << s.what;
    }
    // Enter logs in the last driver; after scrolling, a click on a drawn
    // row and the log-in button log in the driver drawn there.
    m.key(SDLK_RETURN);
    ASSERT_EQ(m.app.screen, Screen::Main);
    EXPECT_EQ(m.app.profile->id(), 10);
    EXPECT_EQ(m.app.profile->name(), "Sürücü10");
    m.click(kLogOutButton);
    m.app.goto_screen(Screen::DriverList);
    m.click({500, 590});  // row 4 of the rows from driver 3
    m.click(kLogInButton);
    ASSERT_EQ(m.app.screen, Screen::Main);
    EXPECT_EQ(m.app.profile->id(), 8);
    EXPECT_EQ(m.app.profile->name(), "Sürücü8");

    // A new start reads the ten drivers back from UserData.dat; Down to the
    // last and Enter logs it in.
    MenuApp again;
    fs::copy_file(m.app.profiles_path, again.app.profiles_path);
    again.app.profiles = load_profiles(again.app.profiles_path, *again.app.fs);
    ASSERT_EQ(again.app.profiles.size(), 10u);
    again.app.goto_screen(Screen::DriverList);
    for (int i = 0; i < 10; ++i) again.key(SDLK_DOWN);
    again.key(SDLK_RETURN);
    ASSERT_EQ(again.app.screen, Screen::Main);
    EXPECT_EQ(again.app.profile->id(), 10);
    EXPECT_EQ(again.app.profile->name(), "Sürücü10");
}

TEST(MenuInputTest, NewDriverFormHintsAndEditing) {
    struct Case {
        const char* name;
        const char* surname;
        const char* city;
        const char* prompt;  // null: the driver is made
    };
    const Case cases[] = {
        {"", "Öztürk", "", "İsminizi yazın"},
        {"Çağrı", "", "", "Soyisminizi yazın"},
        {"Çağrı", "Öztürk", "", "Yaşadığınız ili yazın"},
        {"", "", "İzmir", "İsminizi yazın"},
        {"Çağrı", "", "İzmir", nullptr},
    };
    for (const Case& c : cases) {
        MenuApp m;
        m.app.goto_screen(Screen::DriverList);
        m.click(kNewDriverButton);
        ASSERT_EQ(m.app.screen, Screen::NewDriver);
        EXPECT_EQ(m.app.form_prompt, "Formu eksiksiz doldurun...");
        m.app.form_name = c.name;
        m.app.form_surname = c.surname;
        m.app.form_city = c.city;
        m.click(kCreateButton);
        if (c.prompt) {
            EXPECT_EQ(m.app.form_prompt, c.prompt) << c.name << "/" << c.surname << "/" << c.city;
            EXPECT_EQ(m.app.screen, Screen::NewDriver);
            EXPECT_FALSE(m.app.profile);
        } else {
            EXPECT_EQ(m.app.screen, Screen::Main);
            ASSERT_TRUE(m.app.profile);
            EXPECT_EQ(m.app.profile->surname(), "");
        }
    }

    MenuApp m;
    m.app.goto_screen(Screen::NewDriver);
    // Focus by click and by Tab.
    m.click({600, 600});
    EXPECT_EQ(m.app.form_focus, 2);
    m.key(SDLK_TAB);
    EXPECT_EQ(m.app.form_focus, 0);
    m.click({600, 550});
    EXPECT_EQ(m.app.form_focus, 1);
    m.click({600, 530});
    EXPECT_EQ(m.app.form_focus, 0);
    // Typing: a composed text arriving at 49 characters is taken whole, then
    // nothing more; Backspace removes whole characters.
    m.app.menu_text(std::string(49, 'a'));
    m.app.menu_text("ğüş");
    m.app.menu_text("x");
    EXPECT_EQ(m.app.form_name, std::string(49, 'a') + "ğüş");
    m.key(SDLK_BACKSPACE);
    EXPECT_EQ(m.app.form_name, std::string(49, 'a') + "ğü");
    m.app.form_name.clear();
    m.key(SDLK_BACKSPACE);
    EXPECT_EQ(m.app.form_name, "");
    // The age box counts up and wraps from 100 to 1.
    m.app.form_age = 99;
    m.click({460, 580});
    EXPECT_EQ(m.app.form_age, 100);
    m.click({460, 580});
    EXPECT_EQ(m.app.form_age, 1);
    // Text goes nowhere on other screens.
    m.click(kBackButton);
    EXPECT_EQ(m.app.screen, Screen::DriverList);
    m.app.menu_text("z");
    EXPECT_EQ(m.app.form_name, "");
    m.click(kNewDriverButton);
    m.key(SDLK_ESCAPE);
    EXPECT_EQ(m.app.screen, Screen::DriverList);
}

TEST(MenuInputTest, NewDriverIsStoredInTheGamesCodePage) {
    MenuApp m;
    m.app.goto_screen(Screen::NewDriver);
    m.app.form_name = "Çağrı";
    m.app.form_surname = "Öztürk";
    m.app.form_city = "İzmir";
    m.app.form_age = 20;
    m.key(SDLK_RETURN);
    ASSERT_EQ(m.app.screen, Screen::Main);
    EXPECT_EQ(m.app.profile->id(), 4);
    EXPECT_EQ(m.app.pass_mark, 8);
    const std::vector<Profile> stored = m.stored();
    ASSERT_EQ(stored.size(), 4u);
    const Profile& p = stored[3];
    const std::uint8_t name[] = {5, 0xC7, 'a', 0xF0, 'r', 0xFD};  // "Çağrı" in Windows-1254
    EXPECT_TRUE(std::equal(std::begin(name), std::end(name), p.record.begin() + 4));
    EXPECT_EQ(p.surname(), "Öztürk");
    EXPECT_EQ(p.city(), "İzmir");
    EXPECT_EQ(p.age(), 20);
    EXPECT_EQ(p.unlocked(), 1);
    EXPECT_EQ(p.record[kProfileLicenceFlag], 0);
    EXPECT_FALSE(fs::exists(m.save.path() / "UserData.dat.tmp"));
}

TEST(MenuInputTest, FailedSaveKeepsTheFileAndSaysSo) {
    MenuApp m;
    write_profiles(m.app.profiles_path, m.app.profiles);
    const auto before = read_file(m.app.profiles_path);
    // The temporary file cannot be made: a folder has its name.
    fs::create_directory(m.save.path() / "UserData.dat.tmp");
    m.app.goto_screen(Screen::NewDriver);
    m.app.form_name = "Ali";
    m.app.form_city = "Bursa";
    const std::string log = m.log_of([&] { m.click(kCreateButton); });
    EXPECT_NE(log.find("error saving profiles: cannot write "), std::string::npos) << log;
    EXPECT_EQ(read_file(m.app.profiles_path), before);
    EXPECT_EQ(m.app.screen, Screen::Main);
    m.app.menu_draw();  // the menus show the failure's box
    EXPECT_FALSE(m.app.message_text.empty());
    EXPECT_EQ(m.app.profiles.size(), 4u);  // the list keeps the driver for the next save
    // A map still starts after a failed save.
    m.click({0, 0});
    m.app.quiz_passed = true;
    m.app.try_start_map(1);
    EXPECT_EQ(m.app.screen, Screen::Loading);
    EXPECT_EQ(read_file(m.app.profiles_path), before);
}

TEST(MenuInputTest, LicenceQuizPassedAndSavedAtLogOut) {
    MenuApp m;
    m.log_in(1);  // 120 points, no licence
    m.click(kQuizButton);
    ASSERT_TRUE(m.app.quiz);
    EXPECT_EQ(m.app.quiz->needed, 8);
    m.answer(true);
    EXPECT_EQ(m.app.quiz->correct, 1);
    // A new round replaces the running one and clears the count.
    m.click(kQuizButton);
    EXPECT_EQ(m.app.quiz->correct, 0);
    std::string log;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(m.app.quiz_passed) << i;
        log += m.log_of([&] { m.answer(true); });
    }
    EXPECT_EQ(m.app.quiz->state, LicenceQuiz::kPassed);
    EXPECT_TRUE(m.app.quiz_passed);
    EXPECT_NE(log.find("info  licence quiz passed (8 correct)\n"), std::string::npos) << log;
    EXPECT_TRUE(m.app.movie_playing);
    EXPECT_EQ(m.app.profile->score(), 130 + 80);
    EXPECT_EQ(m.app.profile->record[kProfileLicenceFlag], 1);
    // A passed round takes no more answers.
    m.click(kQuizBoxBottom);
    m.app.quiz_click(0);
    EXPECT_EQ(m.app.profile->score(), 210);

    m.click(kLogOutButton);
    EXPECT_EQ(m.app.screen, Screen::Title);
    EXPECT_FALSE(m.app.profile);
    EXPECT_FALSE(m.app.quiz);
    EXPECT_FALSE(m.app.quiz_passed);
    const std::vector<Profile> stored = m.stored();
    ASSERT_EQ(stored.size(), 3u);
    EXPECT_EQ(stored[1].record[kProfileLicenceFlag], 1);
    EXPECT_EQ(stored[1].score(), 210);

    // With the licence the next log-in needs three right answers.
    m.app.stop_movie();
    m.log_in(1);
    EXPECT_EQ(m.app.pass_mark, 3);
    m.click(kQuizButton);
    for (int i = 0; i < 3; ++i) m.answer(true);
    EXPECT_EQ(m.app.quiz->state, LicenceQuiz::kPassed);
}

TEST(MenuInputTest, LicenceQuizFailedAndRestarted) {
    MenuApp m;
    m.log_in(1);
    m.click(kQuizButton);
    for (int i = 0; i < 9; ++i) m.answer(false);
    EXPECT_EQ(m.app.profile->score(), 120 - 90);
    EXPECT_EQ(m.app.quiz->state, LicenceQuiz::kAnswering);
    m.answer(false);
    EXPECT_EQ(m.app.quiz->state, LicenceQuiz::kFailed);
    EXPECT_EQ(m.app.profile->score(), 0);
    EXPECT_EQ(m.app.message_text, "Ehliyet sınavını geçemediniz. Yeniden deneyin.");
    EXPECT_EQ(m.app.message_title, "Dikkat");
    // The first click closes the box; the round restarts only once the
    // failed round has been drawn.
    m.click(kQuizBoxBottom);
    EXPECT_TRUE(m.app.message_text.empty());
    m.click(kQuizBoxBottom);
    EXPECT_EQ(m.app.quiz->state, LicenceQuiz::kFailed);
    m.app.menu_draw();
    EXPECT_TRUE(m.app.quiz_failed_seen);
    const Question* shown = m.app.quiz->current.question;
    m.click(kQuizBoxBottom);
    EXPECT_EQ(m.app.quiz->state, LicenceQuiz::kAnswering);
    EXPECT_FALSE(m.app.quiz_failed_seen);
    EXPECT_EQ(m.app.quiz->current.question, shown);
    EXPECT_EQ(m.app.quiz->asked, 0);
    EXPECT_EQ(m.app.profile->score(), 0);
    m.answer(true);
    EXPECT_EQ(m.app.profile->score(), 10);
}

TEST(MenuInputTest, QuestionBankWithoutLicenceQuestions) {
    MenuApp m;
    for (Question& q : m.app.questions) q.category = "Levha";
    m.log_in(1);
    const std::string log = m.log_of([&] { m.click(kQuizButton); });
    EXPECT_NE(log.find("warn  licence quiz: question bank has no licence questions\n"), std::string::npos) << log;
    EXPECT_FALSE(m.app.quiz);
    EXPECT_FALSE(m.app.message_text.empty());
    m.app.menu_draw();
    // The Main screen goes on working.
    m.click(kInfoButton);
    EXPECT_FALSE(m.app.overlay);  // that click closed the box
    m.click(kInfoButton);
    EXPECT_TRUE(m.app.overlay);
    m.click({0, 0});
    EXPECT_FALSE(m.app.overlay);
}

TEST(MenuInputTest, MapSelection) {
    MenuApp m;
    m.log_in(1);  // one map unlocked
    m.click(kQuizButton);
    m.click(kMapsButton);
    ASSERT_EQ(m.app.screen, Screen::MapSelect);
    EXPECT_FALSE(m.app.quiz);
    // Before the quiz: the reminder with the pass mark.
    m.click(map_button(1));
    EXPECT_EQ(m.app.message_text, "Bölgelere geçmeden önce \"Ehliyet Sınavı\" ile 10 sorudan en az 8 soruyu bilmelisiniz.");
    EXPECT_EQ(m.app.message_title, "Dikkat!");
    m.key(SDLK_SPACE);
    EXPECT_TRUE(m.app.message_text.empty());
    m.app.quiz_passed = true;
    // A locked map is no button.
    m.click(map_button(2));
    EXPECT_EQ(m.app.screen, Screen::MapSelect);
    // Nor is a map the map list lacks.
    m.app.profile->set_unlocked(4);
    m.app.maps.resize(2);
    m.click(map_button(3));
    EXPECT_EQ(m.app.screen, Screen::MapSelect);
    EXPECT_EQ(m.app.map_index, 0);
    m.click(map_button(2));
    EXPECT_EQ(m.app.screen, Screen::Loading);
    EXPECT_EQ(m.app.load_index, 2);
    // The map start saved the driver.
    EXPECT_EQ(m.stored().at(1).unlocked(), 4);

    // Escape and a click outside the box go back to Main.
    m.app.goto_screen(Screen::MapSelect);
    m.key(SDLK_ESCAPE);
    EXPECT_EQ(m.app.screen, Screen::Main);
    m.app.goto_screen(Screen::MapSelect);
    m.click({200, 700});
    EXPECT_EQ(m.app.screen, Screen::Main);
    // A Main button under the box's rules still works from MapSelect.
    m.app.goto_screen(Screen::MapSelect);
    m.click(kInfoButton);
    EXPECT_EQ(m.app.screen, Screen::Main);
    EXPECT_TRUE(m.app.overlay);
}

TEST(MenuInputTest, MessageBoxAndLeaveButton) {
    MenuApp m;
    m.app.message_box("Metin", "Başlık");
    m.key('a');
    m.key(SDLK_TAB);
    EXPECT_EQ(m.app.message_text, "Metin");
    for (SDL_Keycode k : {SDLK_RETURN, SDLK_ESCAPE, SDLK_SPACE}) {
        m.app.message_box("Metin", "Başlık");
        m.key(k);
        EXPECT_TRUE(m.app.message_text.empty()) << k;
        EXPECT_EQ(m.app.screen, Screen::Title) << k;
    }
    // A click only closes the box, even on the leave button.
    m.app.message_box("Metin", "Başlık");
    m.click({990, 730});
    EXPECT_FALSE(m.app.quit);
    EXPECT_TRUE(m.app.message_text.empty());
    for (Screen s : {Screen::Loading, Screen::NewDriver}) {
        m.app.quit = false;
        m.app.screen = s;
        m.click({1015, 758});
        EXPECT_TRUE(m.app.quit);
        m.app.quit = false;
        m.click({1016, 740});  // the right edge is outside
        EXPECT_FALSE(m.app.quit);
    }
}

TEST(MenuInputTest, GlyphFramesFromTheFormsStrips) {
    MenuApp m;
    std::string log = m.log_of([&] {
        EXPECT_TRUE(m.app.glyph("btHarita2", 0, 2));
        EXPECT_TRUE(m.app.glyph("btHarita2", 1, 2));
        EXPECT_FALSE(m.app.glyph("SpeedButton7", 0, 1000));  // 65 columns cannot hold 1000 frames
        EXPECT_FALSE(m.app.glyph("NoSuchButton", 0, 1));
    });
    EXPECT_NE(log.find("warn  glyph SpeedButton7: 1000 frames do not fit the picture\n"), std::string::npos) << log;
    ASSERT_EQ(m.fake->made.size(), 2u);
    const Image& disabled = m.fake->made[1];
    EXPECT_EQ(disabled.width, 40);
    EXPECT_EQ(disabled.height, 40);
    // The normal frame is the coloured disc, the disabled one the grey disc;
    // the corner is keyed out.
    const std::size_t in_disc = (20 * 40 + 8) * 4;
    EXPECT_EQ(m.fake->made[0].rgba[in_disc], 110);
    EXPECT_EQ(disabled.rgba[in_disc], 150);
    EXPECT_EQ(disabled.rgba[3], 0);
    // Failures are remembered: asked again, nothing more is logged or made.
    log = m.log_of([&] { EXPECT_FALSE(m.app.glyph("SpeedButton7", 0, 1000)); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(m.fake->made.size(), 2u);
}

TEST(MenuInputTest, TitleAnimation) {
    MenuApp m;
    const auto loaded = [&](const char* key) { return m.app.menu_textures.count(key) == 1; };
    m.app.menu_draw();
    EXPECT_TRUE(loaded("maps\\lambakirmizi.bmp#k"));
    EXPECT_FALSE(loaded("maps\\lambasari.bmp#k"));
    m.app.title_time = 0;
    for (int i = 0; i < 20; ++i) m.app.menu_draw();  // f = 22.2
    EXPECT_TRUE(loaded("maps\\lambasari.bmp#k"));
    for (int i = 0; i < 20; ++i) m.app.menu_draw();  // f = 44.4
    EXPECT_FALSE(loaded("maps\\lambayesil.bmp#k"));
    for (int i = 0; i < 13; ++i) m.app.menu_draw();  // f = 58.9
    EXPECT_TRUE(loaded("maps\\lambayesil.bmp#k"));
    for (int i = 0; i < 27; ++i) m.app.menu_draw();  // f = 88.9
    EXPECT_TRUE(m.app.title_cars.empty());
    m.app.menu_draw();
    ASSERT_EQ(m.app.title_cars.size(), 1u);
    EXPECT_EQ(m.app.title_cars[0].x, -197.5f);
    EXPECT_GE(m.app.title_cars[0].picture, 1);
    EXPECT_LE(m.app.title_cars[0].picture, 12);
    EXPECT_GE(m.app.next_car_time, 0.6);
    EXPECT_LT(m.app.next_car_time, 1.6);
    // Without the clock moving no second car comes; the first leaves after
    // 1060 units.
    for (int i = 0; i < 423; ++i) m.app.menu_draw();
    ASSERT_EQ(m.app.title_cars.size(), 1u);
    EXPECT_EQ(m.app.title_cars[0].x, 860.0f);
    m.app.menu_draw();
    EXPECT_TRUE(m.app.title_cars.empty());
}

bool drew(const FakeRenderer& fake, glm::vec4 rect) {
    return std::any_of(fake.quads.begin(), fake.quads.end(), [&](const FakeRenderer::Quad& q) { return q.rect == rect; });
}

TEST(MenuDrawTest, MessageBoxAndLoadingScreen) {
    MenuApp m;
    // Six lines: 188 units high, centred at y 384, the OK button 34 above
    // its bottom; the title bar also without a title.
    m.app.message_box("1\n2\n3\n4\n5\n6", "");
    m.app.menu_draw();
    EXPECT_TRUE(drew(*m.fake, {262, 290, 500, 188}));
    EXPECT_TRUE(drew(*m.fake, {263, 291, 498, 22}));
    EXPECT_TRUE(drew(*m.fake, {475, 444, 75, 23}));

    m.app.message_text.clear();
    m.app.goto_screen(Screen::Loading);
    m.app.load_index = 1;
    m.fake->quads.clear();
    m.app.menu_draw();
    EXPECT_TRUE(drew(*m.fake, {0, 0, 1024, 768}));
    const auto picture = std::find_if(m.fake->quads.begin(), m.fake->quads.end(), [](const FakeRenderer::Quad& q) {
        return q.rect == glm::vec4(290.5f, 302.5f, 443, 150);
    });
    ASSERT_NE(picture, m.fake->quads.end());
    EXPECT_NE(picture->texture, 0u);
    // A map number outside the list: no picture.
    m.app.load_index = 9;
    m.fake->quads.clear();
    m.app.menu_draw();
    EXPECT_TRUE(drew(*m.fake, {0, 0, 1024, 768}));
    EXPECT_FALSE(drew(*m.fake, {290.5f, 302.5f, 443, 150}));
}

}  // namespace
}  // namespace kvr
