// Drawing of the menu screens on the 1024x768 canvas: the frame's order of
// background, screen content, leave button, Loading screen and message box;
// the title animation; the Loading screen and the message box.
#include <cmath>
#include <random>

#include <fmt/format.h>

#include "app/menu_layout.h"
#include "app/menu_screens.h"

namespace kvr {

namespace {

constexpr glm::vec4 kWhite{1, 1, 1, 1};
constexpr glm::vec4 kBlack{0, 0, 0, 1};
constexpr glm::vec4 kWholePicture{0, 0, 1, 1};
// One animation step of the title picture, in seconds of animation time.
constexpr double kTitleStep = 0.015;
// Where the title cars' pictures take their number from (1 to 12).
constexpr int kTitleCarPictures = 12;

// The map names of the Loading screen, maps 1 to 4.
constexpr std::uint32_t kTitles[] = {0x52D300, 0x528CA0, 0x50671C, 0x521014};

// A uniform real in [0, 1) from two 32-bit draws: the first the low, the
// second the high half of a 64-bit integer.
double unit_real(std::mt19937& rng) {
    for (;;) {
        const std::uint64_t lo = rng(), hi = rng();
        const double u = static_cast<double>((hi << 32) | lo) * 0x1p-64;
        if (u < 1.0) return u;
    }
}

}  // namespace

void menu_quad(App& app, glm::vec4 rect, const Texture* texture, glm::vec4 colour) {
    app.renderer->quad(rect.x, rect.y, rect.z, rect.w, texture, colour, kWholePicture);
}

void draw_title_background(App& app, float y) {
    double f = 0;
    if (app.title_time >= 0) {
        app.title_time += 1.0 / 60.0;
        f = app.title_time / kTitleStep;
    }
    const char* lamp = f < 20 ? "maps\\lambakirmizi.bmp" : f < 50 ? "maps\\lambasari.bmp" : "maps\\lambayesil.bmp";
    // The animation goes on behind the Loading screen, but the menu music
    // starts only on a menu screen: a drive is silent until it is left.
    const bool menu_screen = app.screen != App::Screen::Loading && app.screen != App::Screen::Game;
    if (f >= 70 && !app.menu_music && app.profile && menu_screen) app.play_music("sesler\\trafik_ses2.mp3");
    menu_quad(app, {92, y, 840, 500}, app.image("maps\\sehir01C.jpg", false), kWhite);
    menu_quad(app, {488, y + 39, 71, 188}, app.image(lamp, true), kWhite);
    if (f < 90) return;
    if (app.clock >= app.next_car_time) {
        std::uniform_int_distribution<int> picture(1, kTitleCarPictures);
        App::TitleCar car;
        car.picture = picture(app.rng);
        car.x = -200;
        app.title_cars.push_back(car);
        app.next_car_time = app.clock + 0.6 + unit_real(app.rng);
    }
    for (App::TitleCar& car : app.title_cars) {
        car.x += 2.5f;
        if (const Texture* t = app.image(fmt::format("maps\\araba{:02}.bmp", car.picture), true)) {
            const auto w = static_cast<float>(t->width), h = static_cast<float>(t->height);
            menu_quad(app, {92 + car.x, y + 494 - h, w, h}, t, kWhite);
        }
    }
    std::erase_if(app.title_cars, [](const App::TitleCar& car) { return car.x > 860; });
}

void draw_title(App& app) {
    app.text.draw(exe_text(app.exe.get(), 0x517A48, "Başlamak için resme tıklayın..."), 512, 476,
                  TextRenderer::Font::Regular13, kBlack, TextRenderer::kAlignCentre);
    menu_quad(app, {318, 493, 387, 253}, app.image("maps\\giris_alt_s.jpg", false), kWhite);
}

void draw_loading(App& app) {
    menu_quad(app, {0, 0, 1024, 768}, nullptr, kBlack);
    app.text.draw(exe_text(app.exe.get(), 0x52D2C0, "Harita Yükleniyor"), 512, 255.5f, TextRenderer::Font::Bold28,
                  kWhite, TextRenderer::kAlignCentre);
    const int n = app.load_index;
    if (n >= 1 && static_cast<std::size_t>(n) <= app.maps.size()) {
        menu_quad(app, {290.5f, 302.5f, 443, 150}, app.image(app.maps[static_cast<std::size_t>(n - 1)].loading_image, false),
                  kWhite);
    }
    const std::string name = n >= 1 && n <= 4 ? exe_text(app.exe.get(), kTitles[n - 1], "") : std::string();
    // The limit in whole seconds; a limit that is no finite non-negative
    // number shows as zero.
    const double limit = std::isfinite(app.time_limit_s) && app.time_limit_s > 0 ? std::min(app.time_limit_s, 1e9) : 0;
    const auto seconds = static_cast<long long>(limit);
    const std::string line = fmt::format("{}{:02}:{:02}:{:02}{}{})", name, seconds / 3600, seconds / 60 % 60,
                                         seconds % 60,
                                         exe_text(app.exe.get(), 0x52D340, " - Toplaman gereken puan : "),
                                         app.required_points);
    float y = 460.5f;
    for (const std::string& part : app.text.wrap(line, TextRenderer::Font::Bold12, 430)) {
        app.text.draw(part, 512, y, TextRenderer::Font::Bold12, kWhite, TextRenderer::kAlignCentre);
        y += 16;
    }
}

void draw_message_box(App& app) {
    const auto lines = app.text.wrap(app.message_text, TextRenderer::Font::Regular13, 460);
    const float h = 18.0f * static_cast<float>(lines.size()) + 80;
    const float y = 384 - h / 2;
    menu_quad(app, {262, y, 500, h}, nullptr, {0.3f, 0.3f, 0.3f, 1});
    menu_quad(app, {263, y + 1, 498, 22}, nullptr, {0.04f, 0.14f, 0.42f, 1});
    app.text.draw(app.message_title, 270, y + 4, TextRenderer::Font::Bold12, kWhite, 0);
    menu_quad(app, {263, y + 23, 498, h - 24}, nullptr, {0.83f, 0.82f, 0.78f, 1});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        app.text.draw(lines[i], 282, y + 36 + 18.0f * static_cast<float>(i), TextRenderer::Font::Regular13, kBlack, 0);
    }
    menu_quad(app, {475, y + h - 34, 75, 23}, nullptr, {0.4f, 0.4f, 0.4f, 1});
    menu_quad(app, {476, y + h - 33, 73, 21}, nullptr, {0.9f, 0.9f, 0.88f, 1});
    app.text.draw("OK", 512, y + h - 31, TextRenderer::Font::Regular13, kBlack, TextRenderer::kAlignCentre);
}

void App::menu_draw() {
    // A failed save is told on the menus, not over the Loading screen.
    if (screen != Screen::Loading) show_save_failure();
    if (!renderer) return;
    renderer->begin_frame(view_size.x, view_size.y, {1, 1, 1});
    renderer->begin_2d(1024, 768);
    const bool high = screen == Screen::Main || screen == Screen::MapSelect;
    draw_title_background(*this, high ? -210.0f : -35.0f);
    menu_quad(*this, {0, 0, 92, 768}, nullptr, kWhite);
    menu_quad(*this, {932, 0, 92, 768}, nullptr, kWhite);
    switch (screen) {
    case Screen::Title:
        draw_title(*this);
        break;
    case Screen::Help:
        draw_help(*this);
        break;
    case Screen::DriverList:
    case Screen::NewDriver:
        draw_driver_screens(*this);
        break;
    case Screen::Main:
    case Screen::MapSelect:
        draw_main_screens(*this);
        break;
    default:
        break;
    }
    if (const Texture* leave = glyph("SpeedButton2", 0, 1)) menu_quad(*this, kLeaveRect, leave, kWhite);
    if (screen == Screen::Playlist) playlist_draw();
    if (screen == Screen::Loading) draw_loading(*this);
    if (!message_text.empty()) draw_message_box(*this);
}

}  // namespace kvr
