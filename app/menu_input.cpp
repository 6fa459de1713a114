// Input on the menu screens: clicks, keys, typed text and the wheel, turned
// into screen changes, form edits and the Main screen's actions.
#include <algorithm>
#include <cmath>

#include <SDL3/SDL_misc.h>

#include "app/app.h"
#include "app/menu_layout.h"
#include "gamedata/log.h"

namespace kvr {

namespace {

// Upper end of help_scroll for both ways of scrolling, the arrow keys and the wheel. At 40 a
// press, 44 presses of Down reach it from the top.
constexpr float kHelpScrollMax = 1760;
// A typed field takes more text while it is shorter than this many characters.
constexpr std::size_t kFieldChars = 50;

// The rows of the driver list box that clicks can hit.
constexpr glm::vec4 kListBox{376, 505, 273, 153};
constexpr glm::vec4 kTitlePicture{318, 470, 387, 280};
constexpr glm::vec4 kMapBox{280, 480, 455, 113};
constexpr glm::vec4 kAgeBox{440, 569, 41, 21};

// The edit fields of the new-driver form: name, surname, city.
constexpr glm::vec4 kFieldRects[] = {{440, 521, 209, 21}, {440, 545, 209, 21}, {440, 593, 209, 21}};

// Selects a driver of the list and scrolls the list so that it is drawn.
void select_driver(App& app, std::size_t index) {
    app.list_selection = static_cast<int>(index);
    // Runs after the selection is stored, because list_first_row works from the new one. With ten
    // drivers and the first row at 0, choosing index 7 moves the first row to 1.
    app.list_first = list_first_row(app.list_first, app.list_selection, app.profiles.size());
}

// A button that the form lacks counts as not hit, so its branch in the click handlers is simply
// never taken.
bool button_hit(const App& app, const char* name, glm::vec2 origin, glm::vec2 point) {
    const DfmObject* c = app.form.find(name);
    return c && app.hit_button(*c, origin, point);
}

// Points into the app's own form strings, so an edit through the pointer changes the form
// directly. The result is null for a focus outside 0 to 2, and callers must test it.
std::string* focused_field(App& app) {
    switch (app.form_focus) {
    case 0:
        return &app.form_name;
    case 1:
        return &app.form_surname;
    case 2:
        return &app.form_city;
    default:
        return nullptr;
    }
}

// The Help page is reached with or without a driver logged in, and the profile decides where it
// leads on: back to Main with its music, or to the driver list.
void leave_help(App& app) {
    app.title_time = 0;
    if (app.profile) {
        app.goto_screen(App::Screen::Main);
        app.play_music("sesler\\trafik_ses2.mp3");
    } else {
        app.goto_screen(App::Screen::DriverList);
    }
}

void open_help_document(const App& app) {
    if (!app.fs) return;
    const auto found = app.fs->find("bilgi.html");
    if (!found) return;
    // A relative path would be meaningless in a file URL, so the found path is made absolute
    // first.
    const std::string url = file_url(std::filesystem::absolute(*found).string());
    log_info("help document {}", url);
    SDL_OpenURL(url.c_str());
}

}  // namespace

void App::menu_click(glm::vec2 point, bool /*right*/) {
    // An open message takes the click whole: it closes, and nothing underneath reacts.
    if (!message_text.empty()) {
        message_text.clear();
        return;
    }
    // Tested before the leave button, so a click at that button's place on the playlist screen
    // goes to the playlist instead of quitting.
    if (screen == Screen::Playlist) {
        playlist_click(point, false);
        return;
    }
    if (form.find("SpeedButton2") && in_rect(kLeaveRect, point)) {
        quit = true;
        return;
    }
    switch (screen) {
    case Screen::Title:
        if (in_rect(kTitlePicture, point)) {
            help_scroll = 0;
            goto_screen(Screen::Help);
        }
        return;
    case Screen::Help:
        if (in_rect(kContinueRect, point)) leave_help(*this);
        return;
    case Screen::DriverList:
        if (in_rect(kListBox, point)) {
            // The box's rows 0 to 7 can be hit, the eighth only in its top
            // part; a driver chosen there scrolls into the drawn rows.
            const auto row = list_first + static_cast<std::size_t>((point.y - kListBox.y) / 20);
            // Clicks below the last driver select nothing. With list_first 2, a click at y 550
            // gives (550 - 505) / 20 = 2 after truncation, so row 4 is chosen if it exists.
            if (row < profiles.size()) select_driver(*this, row);
        } else if (button_hit(*this, "RxSpeedButton1", kDriverOrigin, point)) {
            // The form members outlive the screen, so an earlier entry has to be emptied before
            // the form opens again.
            form_name.clear();
            form_surname.clear();
            form_city.clear();
            form_age = 12;
            form_focus = 0;
            form_prompt = exe_text(exe.get(), 0x517A70, "Lütfen formu doldurun...");
            goto_screen(Screen::NewDriver);
        } else if (button_hit(*this, "SpeedButton10", kDriverOrigin, point)) {
            log_in_selected();
        }
        return;
    case Screen::NewDriver:
        for (int i = 0; i < 3; ++i) {
            if (in_rect(kFieldRects[i], point)) form_focus = i;
        }
        // Each click adds a year and 100 wraps to 1: 12 becomes 13, 99 becomes 100, and the age
        // stays within 1 to 100.
        if (in_rect(kAgeBox, point)) form_age = form_age % 100 + 1;
        if (button_hit(*this, "SpeedButton8", kDriverOrigin, point)) {
            goto_screen(Screen::DriverList);
        } else if (button_hit(*this, "SpeedButton9", kDriverOrigin, point)) {
            create_driver();
        }
        return;
    case Screen::Main:
    case Screen::MapSelect:
        main_click(point);
        return;
    default:
        return;
    }
}

void App::main_click(glm::vec2 point) {
    if (screen == Screen::MapSelect) {
        // Without a driver only the first map can be pressed, as the test below lets map 1 through
        // whatever this number is.
        const int unlocked = profile ? profile->unlocked() : 0;
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "btHarita" + std::to_string(n);
            // A map the map list lacks is no button to press.
            const bool active = (n == 1 || unlocked >= n) && static_cast<std::size_t>(n) <= maps.size();
            if (active && button_hit(*this, name.c_str(), kMapOrigin, point)) {
                try_start_map(n);
                return;
            }
        }
        // A click outside the box closes it and then carries on into the tests below, so the same
        // click can also press one of the Main buttons.
        if (!in_rect(kMapBox, point)) screen = Screen::Main;
    }
    // While the information box is open, the next click only closes it, wherever it lands.
    if (overlay) {
        overlay = false;
        return;
    }
    if (button_hit(*this, "SpeedButton3", kMainOrigin, point)) {
        start_quiz();
    } else if (button_hit(*this, "SpeedButton4", kMainOrigin, point)) {
        quiz.reset();
        goto_screen(Screen::MapSelect);
    } else if (button_hit(*this, "SpeedButton6", kMainOrigin, point)) {
        overlay = true;
    } else if (button_hit(*this, "SpeedButton5", kMainOrigin, point)) {
        open_help_document(*this);
    } else if (button_hit(*this, "SpeedButton13", kMainOrigin, point)) {
        playlist_open();
    } else if (button_hit(*this, "SpeedButton12", kMainOrigin, point)) {
        log_out();
    } else if (screen == Screen::Main && quiz) {
        if (quiz->state == LicenceQuiz::kFailed && quiz_failed_seen) {
            quiz_click(0);
            return;
        }
        for (int i = 0; i < 3; ++i) {
            // A line without a rectangle cannot be hit. The index of the first line hit is the
            // answer handed on.
            if (const auto rect = quiz_line_rect(i); rect && in_rect(*rect, point)) {
                quiz_click(i);
                return;
            }
        }
    }
}

void App::menu_key(SDL_Keycode key) {
    if (!message_text.empty()) {
        if (key == SDLK_RETURN || key == SDLK_ESCAPE || key == SDLK_SPACE) message_text.clear();
        return;
    }
    switch (screen) {
    case Screen::Title:
        if (key == SDLK_RETURN || key == SDLK_SPACE) goto_screen(Screen::Help);
        return;
    case Screen::Help:
        if (key == SDLK_DOWN) help_scroll = std::min(help_scroll + 40, kHelpScrollMax);
        if (key == SDLK_UP) help_scroll = std::max(help_scroll - 40, 0.0f);
        // Sent as a click inside kContinueRect (x 470 to 535, y 647 to 712), so key and mouse
        // leave by the same path. The point must move along with that rectangle.
        if (key == SDLK_RETURN || key == SDLK_ESCAPE) menu_click({502, 678}, false);
        return;
    case Screen::DriverList:
        // Adding one before the cast keeps the comparison valid for a selection of -1, from which
        // Down picks row 0. In an empty list 0 < 0 fails and nothing is selected.
        if (key == SDLK_DOWN && static_cast<std::size_t>(list_selection + 1) < profiles.size()) {
            select_driver(*this, static_cast<std::size_t>(list_selection + 1));
        }
        if (key == SDLK_UP && list_selection > 0) select_driver(*this, static_cast<std::size_t>(list_selection - 1));
        // Replayed as a click below the list box, so it cannot change the selection and is tested
        // only against the form's buttons.
        if (key == SDLK_RETURN) menu_click({558, 717}, false);
        return;
    case Screen::NewDriver:
        if (key == SDLK_TAB) form_focus = (form_focus + 1) % 3;
        if (key == SDLK_BACKSPACE) {
            // Removes a whole character, so a two-byte letter such as ş does not leave half of
            // itself behind.
            if (std::string* field = focused_field(*this)) utf8_pop_back(*field);
        }
        if (key == SDLK_RETURN) menu_click({464, 709}, false);
        if (key == SDLK_ESCAPE) goto_screen(Screen::DriverList);
        return;
    case Screen::Main:
    case Screen::MapSelect:
        if (key == SDLK_ESCAPE) goto_screen(Screen::Main);
        return;
    default:
        return;
    }
}

void App::menu_text(const std::string& typed) {
    if (screen != Screen::NewDriver) return;
    std::string* field = focused_field(*this);
    // The limit counts characters, not bytes, so a name with many Turkish letters gets as much
    // room as a plain one.
    if (field && utf8_length(*field) < kFieldChars) *field += typed;
}

void App::menu_wheel(float steps) {
    // A NaN would pass through std::clamp unchanged and stay in help_scroll, where no later step
    // could remove it.
    if (screen == Screen::Help && std::isfinite(steps)) {
        // Positive steps move towards the top: from 100 one step gives 40, and the next stops at
        // 0.
        help_scroll = std::clamp(help_scroll - 60 * steps, 0.0f, kHelpScrollMax);
    }
    if (screen == Screen::Playlist) playlist_wheel(steps);
}

}  // namespace kvr
