// The content of the menu screens drawn from the game's form: the Help page
// (scrolled and clipped), the driver list and the new-driver form, the Main
// screen with its information box and the map selection.
#include <algorithm>
#include <cmath>
#include <string>

#include "app/menu_layout.h"
#include "app/menu_screens.h"

namespace kvr {

namespace {

using Font = TextRenderer::Font;

constexpr glm::vec4 kWhite{1, 1, 1, 1};
constexpr glm::vec4 kBlack{0, 0, 0, 1};

// Ties a component of the form to the picture file drawn in its rectangle. The form gives only the
// place and size.
struct NamedPath {
    const char* name;
    const char* path;
};
// Ties a component of the form to the address in the executable where its text is read.
struct NamedAddress {
    const char* name;
    std::uint32_t address;
};

constexpr NamedPath kImgs[] = {
    {"imGiris", "maps\\giris.jpg"},      {"imTrafik", "maps\\levha_puan.jpg"}, {"imIsik", "maps\\ihlal_isik.jpg"},
    {"imCop", "maps\\ihlal_cop.JPG"},    {"imPark", "maps\\ihlal_park.jpg"},   {"imYaya", "maps\\ihlal_yaya.jpg"},
};
constexpr NamedAddress kTexts[] = {
    {"Label17", 0x51825C}, {"Label19", 0x518280}, {"Label13", 0x5183B4}, {"Label10", 0x5183E8},
    {"Label14", 0x5184D0}, {"Label15", 0x5185B8}, {"Label18", 0x5186A8}, {"Label16", 0x5186D4},
};
constexpr NamedAddress kMemos[] = {
    {"meTrafik", 0x5182D4}, {"meIsik", 0x518428}, {"meCop", 0x518514}, {"mePark", 0x518600}, {"meYaya", 0x51871C},
};

// The Help page's visible part of the canvas.
constexpr glm::vec4 kHelpClip{70, 50, 885, 593};

// A quad cut to the clip rectangle, its texture coordinates cut alike, so
// that the scrolled page never covers the panel around it on any back end.
void clipped_quad(App& app, glm::vec4 r, const Texture* texture, glm::vec4 colour, glm::vec4 clip) {
    // An empty quad has nothing to show, and its width and height are the divisors of the texture
    // coordinates below.
    if (r.z <= 0 || r.w <= 0) return;
    const float x0 = std::max(r.x, clip.x), y0 = std::max(r.y, clip.y);
    const float x1 = std::min(r.x + r.z, clip.x + clip.z), y1 = std::min(r.y + r.w, clip.y + clip.w);
    if (x1 <= x0 || y1 <= y0) return;
    // Each edge is expressed as a fraction of the uncut quad. A quad at y 30 with height 40, cut
    // at y 50, starts at 20 / 40 = 0.5, so its lower half is drawn unsqueezed.
    const glm::vec4 uv{(x0 - r.x) / r.z, (y0 - r.y) / r.w, (x1 - r.x) / r.z, (y1 - r.y) / r.w};
    app.renderer->quad(x0, y0, x1 - x0, y1 - y0, texture, colour, uv);
}

void clipped_text(App& app, const std::string& line, float x, float y, Font font, int alignment) {
    const Texture* t = app.text.get(line, font);
    if (!t) return;
    const auto w = static_cast<float>(t->width);
    // The meaning of x depends on the alignment: the middle of the line, its right edge, or its
    // left edge.
    const float left = alignment == TextRenderer::kAlignCentre ? x - w / 2 : alignment == TextRenderer::kAlignRight ? x - w : x;
    // Drawn as a quad of the text's texture, so that a line halfway past the edge of the page is
    // cut through like a picture.
    clipped_quad(app, {left, y, w, static_cast<float>(t->height)}, t, kBlack, kHelpClip);
}

// Uses the same component and origin as the click test in the input code, so a button is drawn
// where it can be pressed. A component the form lacks is left out.
void draw_form_button(App& app, const char* name, glm::vec2 origin, bool enabled) {
    if (const DfmObject* c = app.form.find(name)) app.draw_button(*c, origin, enabled);
}

// A text field of the new-driver form at offset o below y 481.
void draw_field(App& app, float o, const std::string& value, bool focused) {
    // The grey quad shows one pixel around the white one laid on it, which makes the border.
    menu_quad(app, {440, 481 + o, 209, 21}, nullptr, {0.5f, 0.5f, 0.5f, 1});
    menu_quad(app, {441, 482 + o, 207, 19}, nullptr, kWhite);
    // The caret is on for one half unit of the clock and off for the next: 0.3 gives 0 and shows
    // it, 0.7 gives 1 and hides it, 1.2 gives 2 and shows it again.
    const bool caret = focused && static_cast<long long>(std::trunc(2 * app.clock)) % 2 == 0;
    app.text.draw(caret ? value + "|" : value, 443, 482 + o, Font::Bold15, kBlack, 0);
}

}  // namespace

void draw_help(App& app) {
    menu_quad(app, {64, 44, 897, 681}, nullptr, glm::vec4(kPanel, 1));
    menu_quad(app, kHelpClip, nullptr, glm::vec4(kPanel, 1));
    // Canvas y of the page's top, which rises as the scroll grows. At scroll 100 it is -50, so a
    // component with Top 120 appears at y 70.
    const float top = 50 - app.help_scroll;
    for (const NamedPath& p : kImgs) {
        const DfmObject* c = app.form.find(p.name);
        if (!c) continue;
        const glm::vec4 r = form_rect(*c, {70, top});
        clipped_quad(app, r, app.image(p.path, false), kWhite, kHelpClip);
    }
    for (const NamedAddress& t : kTexts) {
        const DfmObject* c = app.form.find(t.name);
        if (!c) continue;
        const std::string label = exe_text(app.exe.get(), t.address, c->text("Caption"));
        // The form's font heights are negative, so a larger font has the lower number: -16 takes
        // Bold17, while -13 or an absent height takes Bold12.
        const Font font = form_number(*c, "Font.Height", 0) < -15 ? Font::Bold17 : Font::Bold12;
        const float y = static_cast<float>(form_number(*c, "Top", 0)) + top;
        // This label is centred on the page whatever its Left says. The others keep their Left,
        // moved by the page's 70.
        if (std::string_view(t.name) == "Label17") {
            clipped_text(app, label, 512, y, font, TextRenderer::kAlignCentre);
        } else {
            clipped_text(app, label, static_cast<float>(form_number(*c, "Left", 0)) + 70, y, font, 0);
        }
    }
    for (const NamedAddress& m : kMemos) {
        const DfmObject* c = app.form.find(m.name);
        if (!c) continue;
        const glm::vec4 r = form_rect(*c, {70, top});
        const auto lines = app.text.wrap(exe_text(app.exe.get(), m.address, ""), Font::Bold14, r.z);
        // Centres the block of lines in the component's height: three lines in a height of 100
        // start 20 below its top. With more lines than fit, the offset turns negative and the
        // block sticks out equally above and below.
        float y = r.y + (r.w - 20.0f * static_cast<float>(lines.size())) / 2;
        for (const std::string& line : lines) {
            clipped_text(app, line, r.x, y, Font::Bold14, 0);
            // Must stay equal to the line height in the centring above, or the block drifts off
            // the middle.
            y += 20;
        }
    }
    // Placed on the canvas without the scroll, since clicks are tested against the same fixed
    // rectangle. It starts at y 647, below the page's end at 643.
    if (const Texture* next = app.glyph("SpeedButton7", 0, 1)) menu_quad(app, kContinueRect, next, kWhite);
}

void draw_driver_screens(App& app) {
    menu_quad(app, {368, 481, 289, 273}, nullptr, glm::vec4(kPanel, 1));
    // The last texture coordinate stops at 271/321, so the picture's lowest part is left out
    // instead of the whole being squeezed into the panel.
    app.renderer->quad(369, 482, 287, 271, app.image("maps\\zemin01_k.jpg", false), kWhite, {0, 0, 1, 271.0f / 321.0f});
    if (app.screen == App::Screen::DriverList) {
        app.draw_bar(376, 489, 273, 17, exe_text(app.exe.get(), 0x517AD8, "Sürücü Listesi"), kPanel, {1, 1, 1},
                     Font::Bold12);
        menu_quad(app, {376, 505, 273, 153}, nullptr, glm::vec4(kListBg, 1));
        // Seven rows from the first drawn one, which follows the selection.
        app.list_first = list_first_row(app.list_first, app.list_selection, app.profiles.size());
        // Stops at the end of the list, so fewer than seven drivers leave the rest of the box
        // empty.
        for (std::size_t row = 0; row < kListRows && app.list_first + row < app.profiles.size(); ++row) {
            const std::size_t i = app.list_first + row;
            const float y = 505 + 20.0f * static_cast<float>(row);
            // Compared as int, so a negative selection matches no row and nothing is highlighted.
            const bool selected = app.list_selection == static_cast<int>(i);
            if (selected) menu_quad(app, {376, y, 273, 20}, nullptr, {0, 0, 0.5f, 1});
            const Profile& p = app.profiles[i];
            app.text.draw(p.name() + " " + p.surname(), 379, y + 1, Font::Bold15, selected ? kWhite : kBlack, 0);
        }
        draw_form_button(app, "RxSpeedButton1", kDriverOrigin, true);
        draw_form_button(app, "SpeedButton10", kDriverOrigin, true);
        return;
    }
    // Takes the place of the list's title. create_driver writes here which entry is missing, so
    // the prompt also serves as the form's error message.
    app.draw_bar(376, 489, 273, 17, app.form_prompt, kPanel, {1, 1, 1}, Font::Bold12);
    const float label_rows[] = {41, 65, 89, 114};
    const std::string labels[] = {exe_text(app.exe.get(), 0x517A94, "Adın "), exe_text(app.exe.get(), 0x517AA4, "Soyadın "),
                                  exe_text(app.exe.get(), 0x517AB8, "Yaşın "), exe_text(app.exe.get(), 0x517AC8, "Şehir ")};
    for (int i = 0; i < 4; ++i) {
        const float o = label_rows[i];
        menu_quad(app, {387, 481 + o, 54, 17}, nullptr, glm::vec4(kLabelBlue, 1));
        // Right-aligned to x 440, where the input boxes begin, so labels of different lengths end
        // beside them.
        app.text.draw(labels[i], 440, 482 + o, Font::Bold12, kWhite, TextRenderer::kAlignRight);
        app.text.draw("*", 374, 481 + o, Font::Bold17, {1, 0, 0, 1}, 0);
    }
    // The offsets 40, 64 and 112 give y 521, 545 and 593, the rectangles the input code tests for
    // focus. A field moved here has to be moved there too.
    draw_field(app, 40, app.form_name, app.form_focus == 0);
    draw_field(app, 64, app.form_surname, app.form_focus == 1);
    draw_field(app, 112, app.form_city, app.form_focus == 2);
    // The same rectangle is tested for clicks that raise the age, so both must change together.
    menu_quad(app, {440, 569, 41, 21}, nullptr, {0.5f, 0.5f, 0.5f, 1});
    menu_quad(app, {441, 570, 39, 19}, nullptr, kWhite);
    app.text.draw(std::to_string(app.form_age) + " ▾", 443, 571, Font::Regular13, kBlack, 0);
    draw_form_button(app, "SpeedButton9", kDriverOrigin, true);
    draw_form_button(app, "SpeedButton8", kDriverOrigin, true);
}

void draw_main_screens(App& app) {
    menu_quad(app, {160, 313, 705, 481}, nullptr, glm::vec4(kPanel, 1));
    for (const char* name : kMainButtons) draw_form_button(app, name, kMainOrigin, true);
    menu_quad(app, {208, 417, 600, 57}, nullptr, kBlack);
    if (app.quiz) {
        // One wheel for each right answer, 50 apart: the first starts at x 210 and the eighth at
        // 560, inside the black strip that ends at 808.
        for (int i = 1; i <= app.quiz->correct; ++i) {
            if (const Texture* wheel = app.image("maps\\direksiyon_k.bmp", true)) {
                menu_quad(app, {160 + 50.0f * static_cast<float>(i), 417, 50, 50}, wheel, kWhite);
            }
        }
    }
    menu_quad(app, {209, 482, 598, 298}, app.image("maps\\zemin02_k.jpg", false), kWhite);
    // A passed quiz leaves only the background here, while one still running or failed keeps its
    // lines.
    if (app.quiz && app.quiz->state != LicenceQuiz::kPassed) draw_quiz_lines(app);
    if (app.movie_playing) app.draw_movie(208, 481, 600, 300);
    // Comes after the strip and its wheels because the box lies partly over them.
    if (app.overlay) {
        const glm::vec4 grey{0.4f, 0.4f, 0.4f, 1};
        menu_quad(app, {400, 410, 260, 66}, nullptr, grey);
        menu_quad(app, {401, 411, 258, 64}, nullptr, {0.94f, 0.94f, 0.94f, 1});
        app.text.draw("Orkamet İnternet Sitesi... (kapalı)", 408, 414, Font::Regular13, grey, 0);
        app.text.draw("Oyunla İlgili Sorularınız İçin... (kapalı)", 408, 434, Font::Regular13, grey, 0);
        // Without a driver, or with an empty code, a dash stands in its place.
        const std::string key = app.profile ? app.profile->key() : std::string();
        app.text.draw("Anahtar: " + (key.empty() ? std::string("-") : key), 408, 454, Font::Regular13, kBlack, 0);
    }
    // The map box is laid over the finished Main screen, so everything up to here is shared by
    // both.
    if (app.screen != App::Screen::MapSelect) return;
    menu_quad(app, {280, 480, 455, 113}, nullptr, {0.5f, 0.5f, 0.5f, 1});
    menu_quad(app, {281, 481, 453, 111}, nullptr, kWhite);
    const DfmObject* heading = app.form.find("Label12");
    // The bar is drawn even if the form has no heading, just without its words.
    app.draw_bar(282, 482, 447, 16, heading ? heading->text("Caption") : std::string(), kPanel, {0, 0, 0},
                 Font::Bold14);
    const int unlocked = app.profile ? app.profile->unlocked() : 0;
    for (int n = 1; n <= 4; ++n) {
        const std::string name = "btHarita" + std::to_string(n);
        // The same unlocking rule as in main_click: with unlocked at 2, maps 1 and 2 are enabled,
        // and map 1 is even without a driver.
        draw_form_button(app, name.c_str(), kMapOrigin, n == 1 || unlocked >= n);
    }
}

}  // namespace kvr
