// Driver profiles on the menus: logging a driver in from the list, creating
// a new one from the form, logging out, saving the logged-in driver, and the
// licence check before a map starts.
#include "app/app.h"
#include "app/menu_layout.h"
#include "app/profile_store.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

// Shown when the profiles file could not be written; the previous file stays.
constexpr const char* kSaveFailedText = "Sürücü bilgileri kaydedilemedi; önceki kayıt korundu.";
constexpr const char* kSaveFailedTitle = "Uyarı";

// Right answers the licence quiz asks of a driver without and with a licence.
constexpr int kPassMark = 8;
constexpr int kLicensedPassMark = 3;

}  // namespace

void App::log_in_selected() {
    if (list_selection < 0 || static_cast<std::size_t>(list_selection) >= profiles.size()) return;
    profile = profiles[static_cast<std::size_t>(list_selection)];
    if (profile->score() < 0) profile->set_score(0);
    pass_mark = profile->record[kProfileLicenceFlag] != 0 ? kLicensedPassMark : kPassMark;
    goto_screen(Screen::Main);
}

void App::create_driver() {
    if (form_city.empty() || form_name.empty()) {
        if (form_city.empty()) form_prompt = exe_text(exe.get(), 0x5169D4, "Lütfen oturduğunuz şehri girin");
        if (form_surname.empty()) form_prompt = exe_text(exe.get(), 0x5169FC, "Lütfen soyadınızı girin");
        if (form_name.empty()) form_prompt = exe_text(exe.get(), 0x516A1C, "Lütfen adınızı girin");
        return;
    }
    profile = new_profile(form_name, form_surname, form_age, form_city);
    save_profile();
    // The new driver is the last of the list once the merge gave it its id.
    if (!profiles.empty() && profile->id() == static_cast<std::int32_t>(profiles.size())) profile = profiles.back();
    pass_mark = kPassMark;
    goto_screen(Screen::Main);
}

void App::log_out() {
    // The quiz's score and licence flag reach the file now, not only at the
    // next map start.
    save_profile();
    quiz.reset();
    profile.reset();
    quiz_passed = false;
    menu_music.reset();
    goto_screen(Screen::Title);
}

void App::save_profile() {
    if (!profile) return;
    // The profile's own score code is passed, so the stored code does not
    // change whatever the score.
    const std::string code = profile->key();
    // A save that succeeds makes an earlier failure's box pointless: the
    // file holds the driver again.
    save_failed = !store_profile(profiles_path, profiles, *profile, code, session_total());
}

void App::show_save_failure() {
    if (!save_failed || !message_text.empty()) return;
    save_failed = false;
    message_box(kSaveFailedText, kSaveFailedTitle);
}

void App::try_start_map(int n) {
    if (quiz_passed) {
        menu_music.reset();
        save_profile();
        start_map(n);
        return;
    }
    message_box(exe_text(exe.get(), 0x517EAC,
                         "Oyunu oynayabilmek için önce \"Sürücü Belgesi\" düğmesine basarak 10 sorudan ") +
                    std::to_string(pass_mark) + exe_text(exe.get(), 0x517F00, " tanesini doğru yanıtlamalısın."),
                exe_pchar(exe.get(), 0x517F20, "Uyarı"));
}

}  // namespace kvr
