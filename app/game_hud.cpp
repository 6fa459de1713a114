// The Game screen's head-up display on the 800x600 canvas: driving time,
// points, speed, the key hints, the F1/F2/F3 panels, the rule notices, the
// question panel, the pause sign, the performance report, the closing text
// with the score code and the cutscene's movie.
#include "app/app.h"

#include <algorithm>
#include <cmath>

#include "app/game_hud.h"
#include "app/game_numbers.h"
#include "gamedata/userdata.h"

namespace kvr {

namespace {

using Font = TextRenderer::Font;

constexpr glm::vec4 kNoticeGreen{0.439f, 0.859f, 0.576f, 1.0f};
constexpr glm::vec4 kWhite{1.0f};
constexpr glm::vec4 kBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kWholeTexture{0.0f, 0.0f, 1.0f, 1.0f};
constexpr int kLeft = 0;
constexpr int kRight = TextRenderer::kAlignRight;
constexpr int kCentre = TextRenderer::kAlignCentre;

// The blinking next-map hint: shown 0.7 s of every 1.2 s.
constexpr double kBlinkPeriod = 1.2;
constexpr double kBlinkShown = 0.7;

}  // namespace

// The total goes in twice, as the code score_key makes of it and as a plain number. The page's
// address has a line to itself, so another build setting leaves the other lines as they are.
std::string closing_text(int total) {
    return "Anahtar = " + score_key(total) + "\nToplam Puanın = " + std::to_string(total) +
           "\n\nTebrikler! Tüm kuralları uygulayıp yeterli\npuanları topladın. Şimdi yukarıda yazan\n"
           "anahtar kelimeni not edip \n" +
           kScorePage +
           "\ninternet adresinde uygun bölüme girip puanını kaydedebilir,\nsıralamada üst sıralarda yer "
           "alırsan Orkamet'dan sürpriz\narmağanlar kazanabilirsin.";
}

// Draws from back to front, so the order of the blocks decides what covers what, with the movie on
// top. Positions are on the 800x600 canvas, which game_draw sets up with begin_2d just before. A
// missing sim, exe or car is replaced by a zero or a fallback text, so the display can be drawn
// without them.
void App::draw_hud() {
    const auto exe_text = [this](std::uint32_t address, const char* fallback) {
        return exe ? exe->ansi_or(address, fallback) : std::string(fallback);
    };
    // Right-aligned at x 780, so a longer line grows to the left and keeps its 20 units from the
    // canvas edge.
    const auto status = [this](const std::string& line, float y) {
        text.draw_shadowed(line, 780, y, Font::Bold15, kHud, kRight);
    };
    const int score = sim ? sim->rules.score : 0;
    const bool paused = sim && sim->paused;

    if (report_open) {
        // Without the frame picture the report's text is still drawn.
        if (const Texture* frame = image("maps\\Cerceve.jpg", false)) {
            renderer->quad(0, 0, 800, 600, frame, kWhite, kWholeTexture);
        }
        text.draw_lines(report_text, 30, 25, Font::Bold15, kNoticeGreen, kLeft, 23, true);
    }
    status("Süre : " + clock_text(sim ? sim->driving_time : 0.0), 510);
    status("Puan : " + std::to_string(score), 535);
    const OdeCar* car = player_body();
    status(std::to_string(whole_kmh(car ? car->kmh() : 0.0)) + " km/h", 560);
    status(exe_text(0x52DC20, "Soruları yanıtlamak için [BOŞLUK] tuşuna basın..."), 10);
    // The remainder of the clock gives the place in the blink: at 2.5 s it is 0.1 and the hint
    // shows, at 3.3 s it is 0.9 and the hint is hidden. The score condition is the one game_key
    // uses for F4, which also wants a drive that is not paused.
    if (score >= required_points && map_index != 4 && std::fmod(game_clock, kBlinkPeriod) < kBlinkShown &&
        !menu_question) {
        status(exe_text(0x52DC5C, "Sonraki bölüme geçmek için [F4] tuşuna basın..."), 30);
    }

    // The report starts in the same upper left corner as the panels and notices, so these are left
    // out while it is open.
    if (!report_open) {
        if (show_hints) {
            text.draw_lines(exe_text(0x52DBD4, "F1 - Oyun Kontrolleri\nF2 - Bölüm Hakkında Bilgi\nF3 - Gizle/Göster"),
                            30, 510, Font::Bold15, kYellow, kLeft, 20, true);
        }
        // This panel has no built-in text: without the exe's string nothing is written.
        if (show_controls) text.draw_lines(exe_text(0x52F708, ""), 30, 30, Font::Bold15, kYellow, kLeft, 20, true);
        if (show_map_info) {
            std::string info = exe_text(0x52F8C0, "Oyun süresi : ") + clock_text(time_limit_s) + "\n" +
                               exe_text(0x52F8FC, "Toplaman gereken puan : ") + std::to_string(required_points) +
                               "\n\n";
            // Each address gives one line with its own line feed, so a text that is not found
            // leaves a blank line and the rest keep their places.
            for (const std::uint32_t address : {0x52F920u, 0x52F960u, 0x52F99Cu, 0x52F9D4u}) {
                info += exe_text(address, "") + "\n";
            }
            info += "\n" + exe_text(0x52FA04, "İyi eğlenceler!...");
            text.draw_lines(info, 30, 30, Font::Bold15, kYellow, kLeft, 20, true);
        }
        if (sim) {
            float y = 25;
            for (const Rules::Notice& notice : sim->rules.notices) {
                text.draw_lines(notice.text, 30, y, Font::Bold15, kNoticeGreen, kLeft, 20, true);
                // Moves on by 20 units per line, the spacing draw_lines was given. A notice with
                // two line feeds has three lines, so after one at y 25 the next starts at 85.
                y += 20.0f * static_cast<float>(std::count(notice.text.begin(), notice.text.end(), '\n') + 1);
            }
        }
    }
    draw_question_panel();
    // The sign appears only when nothing else on the screen explains the halt.
    if (paused && !question_panel_open() && !report_open && !menu_question) {
        text.draw_shadowed("||", 400, 280, Font::Bold28, kHud, kCentre);
    }
    if (show_final && !report_open) {
        const std::string closing = closing_text(session_total());
        text.draw_lines(closing, 400, 60, Font::Bold15, kYellow, kCentre, 22, true);
    }
    // Black covers the whole canvas first, hiding all drawn so far; the 640x480 movie then sits in
    // the middle with 80 units left and right and 60 above and below.
    if (cutscene && movie_playing) {
        renderer->quad(0, 0, 800, 600, nullptr, kBlack, kWholeTexture);
        draw_movie(80, 60, 640, 480);
    }
}

}  // namespace kvr
