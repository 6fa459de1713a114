// The menu questions on the question panel: the exit question that Esc
// opens while driving, and the choices after a passed map (the next map, or
// sending the result after the last one; more driving on this map; the
// menus). Sending the result opens the score page with the score code.
#include <SDL3/SDL_misc.h>

#include "app/app.h"
#include "app/game_hud.h"
#include "app/question_panel.h"
#include "gamedata/log.h"
#include "gamedata/userdata.h"

namespace kvr {

namespace {

// Maps 1 to 3 lead on to the next map; the last map's first choice sends
// the result instead.
constexpr int kLastMap = 4;

// Row tags of a menu question.
constexpr int kSpacer = 0;
constexpr int kOnward = 1;
constexpr int kContinue = 2;
constexpr int kLeave = 3;

}  // namespace

void App::open_menu_question(bool exit) {
    const auto exe_text = [this](std::uint32_t address, const char* fallback) {
        return exe ? exe->short_or(address, fallback) : std::string(fallback);
    };
    menu_question = true;
    if (sim) sim->set_paused(true);
    panel = QuestionPanel{};
    panel.open = true;
    panel.kind = kMenuQuestion;
    if (exit) {
        panel.title = exe_text(0x533180, "Oyundan çıkmak istediğinize emin misiniz?");
        panel.lines = {"", exe_text(0x5331AC, " > Hayır, oyuna devam et."),
                       exe_text(0x5331C8, " > Evet, oyundan çıkmak istiyorum.")};
        panel.tags = {kSpacer, kContinue, kLeave};
        return;
    }
    panel.title = exe_text(0x5331F4, "Tebrikler ! Devam etmek için seçiniz...");
    panel.lines = {map_index >= kLastMap ? exe_text(0x53321C, ">> Sonucu ORKAMET'ya yolla...")
                                         : exe_text(0x533264, " > Bir sonraki haritaya geç."),
                   exe_text(0x53323C, " > Bu haritaya devam et."), exe_text(0x533258, " > Çıkış.")};
    panel.tags = {kOnward, kContinue, kLeave};
}

void App::menu_answer(int tag) {
    panel.open = false;
    switch (tag) {
    case kOnward:
        if (map_index >= kLastMap) {
            const int total = session_total();
            const std::string key = score_key(total);
            log_info("game finished: key {} total {}", key, total);
            // Only the score code leaves the machine; whether a browser
            // opened does not matter to the game.
            const std::string url = score_url(kScorePage, key);
            log_info("score page {}", url);
            if (open_url) {
                open_url(url);
            } else {
                SDL_OpenURL(url.c_str());
            }
            show_final = false;
            exit_to_menu();
        } else {
            report_next_map = map_index + 1;
            if (sim) sim->driving_time = 0;
            report_text = sim ? sim->rules.report(session_total()) : Rules{}.report(session_total());
            report_open = true;
        }
        break;
    case kContinue:
        // After the time limit a whole new period begins, the points kept.
        if (sim && sim->driving_time >= time_limit_s) sim->driving_time = 0;
        show_final = false;
        menu_question = false;
        if (sim) sim->set_paused(false);
        break;
    case kLeave:
        show_final = false;
        exit_to_menu();
        break;
    default:
        break;
    }
}

}  // namespace kvr
