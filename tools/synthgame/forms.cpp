/*
 * Builds two Delphi form streams in memory by driving a DfmWriter through nested begin and end
 * calls. Helpers such as label() and picture() write one complete component into whatever
 * component is open at the time, so the order of calls decides the parent. Positions are therefore
 * relative to the enclosing panel, not to the form. Glyphs are drawn on a canvas, encoded as
 * bitmaps and stored with their length in front. Every begin must be closed before the bytes are
 * returned.
 */
#include "tools/synthgame/forms.h"

#include <array>
#include <string>
#include <string_view>

#include "gamedata/bytes.h"
#include "tools/synthgame/canvas.h"
#include "tools/synthgame/dfm_writer.h"
#include "tools/synthgame/exe_texts.h"

namespace kvr::synth {

namespace {

// The colour key of every glyph: the bottom-left pixel's colour (olive, as
// Delphi glyphs use it) becomes transparent.
constexpr Rgba kKey{128, 128, 0, 255};

// Holds a size and not a far corner: {470, 647, 65, 65} ends at (535, 712).
struct Box {
    int left, top, width, height;
};

void place(DfmWriter& w, Box b) {
    w.integer("Left", b.left).integer("Top", b.top).integer("Width", b.width).integer("Height", b.height);
}

// A picture property as a stored TBitmap: its 4-byte size, then the file.
std::vector<std::uint8_t> bitmap_data(const std::vector<std::uint8_t>& bmp) {
    // Only the length is added, whatever the bytes are, which is why picture() can use this for a
    // JPEG too.
    std::vector<std::uint8_t> out;
    ByteWriter w(out);
    w.u32(static_cast<std::uint32_t>(bmp.size()));
    w.bytes(bmp);
    return out;
}

// A glyph strip of `frames` square frames of `size` pixels: the normal
// picture (a coloured disc with a white mark) and, as the second frame, its
// greyed-out disabled form.
std::vector<std::uint8_t> glyph(int size, int frames, Rgba colour, int mark) {
    Canvas c(size * frames, size, kKey);
    for (int f = 0; f < frames; ++f) {
        const Rgba body = f == 0 ? colour : Rgba{150, 150, 150, 255};
        const int x0 = f * size;
        // Two pixels of key colour remain around the disc: at size 40 the radius is 18 about
        // centre 20.
        const int r = size / 2 - 2;
        c.fill_circle(x0 + size / 2, size / 2, r, body);
        // A mark per button, so that the glyphs differ from one another.
        const int bar = size / 8 + 1;
        for (int i = 0; i <= mark % 4; ++i) {
            // Bars are stacked with a gap of two pixels. At size 40 a bar is 6 high, so mark 3
            // draws four, starting at 10, 18, 26 and 34; the last ends at 40, just inside the
            // frame.
            const int y = size / 4 + i * (bar + 2);
            c.fill_rect(x0 + size / 3, y, x0 + size - size / 3, y + bar, {255, 255, 255, 255});
        }
    }
    // This pixel defines the transparent colour, so it is set last, whatever was drawn before.
    c.set(0, size - 1, kKey);
    return bitmap_data(encode_bmp(c));
}

void speed_button(DfmWriter& w, std::string_view cls, std::string_view name, Box b, std::string_view caption,
                  int glyph_size, int frames, Rgba colour, int mark) {
    w.begin(cls, name);
    place(w, b);
    if (!caption.empty()) w.string("Caption", caption);
    w.ident("Font.Charset", "TURKISH_CHARSET").ident("Font.Color", "clBlack").integer("Font.Height", -12);
    w.string("Font.Name", "Tahoma");
    w.binary("Glyph.Data", glyph(glyph_size, frames, colour, mark));
    // One is the Delphi default for NumGlyphs, so only a strip with more frames states it.
    if (frames != 1) w.integer("NumGlyphs", frames);
    w.ident("Layout", "blGlyphTop").boolean("Flat", true);
    w.end();
}

void label(DfmWriter& w, std::string_view name, int left, int top, std::string_view caption, int font_height) {
    w.begin("TLabel", name);
    w.integer("Left", left).integer("Top", top).integer("Width", 400).integer("Height", 20);
    w.string("Caption", caption);
    w.ident("Font.Charset", "TURKISH_CHARSET").ident("Font.Color", "clBlack").integer("Font.Height", font_height);
    w.string("Font.Name", "Tahoma");
    const std::array<std::string_view, 1> bold{"fsBold"};
    w.set("Font.Style", bold);
    w.boolean("ParentFont", false);
    w.end();
}

void memo(DfmWriter& w, std::string_view name, Box b, std::string line) {
    w.begin("TMemo", name);
    place(w, b);
    w.ident("BorderStyle", "bsNone").ident("Color", "clBtnFace");
    const std::array<std::string, 1> lines{std::move(line)};
    w.strings("Lines.Strings", lines);
    w.boolean("ReadOnly", true);
    w.end();
}

void picture(DfmWriter& w, std::string_view name, Box b, const std::vector<std::uint8_t>* jpeg) {
    w.begin("TImage", name);
    place(w, b);
    w.boolean("Stretch", true);
    // A null picture leaves an empty image box that keeps its place and size.
    if (jpeg) {
        // A stored picture: its class name, then the 4-byte size and the file.
        std::vector<std::uint8_t> data{10, 'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'};
        // The first byte above is the length of the class name: TJPEGImage has 10 letters.
        const auto sized = bitmap_data(*jpeg);
        data.insert(data.end(), sized.begin(), sized.end());
        w.binary("Picture.Data", data);
    }
    w.end();
}

void help_page(DfmWriter& w) {
    w.begin("TPanel", "pnYardim");
    w.integer("Left", 0).integer("Top", 0).integer("Width", 885).integer("Height", 2353);
    w.ident("BevelOuter", "bvNone").string("Caption", "");
    label(w, "Label17", 300, 8, caption_of("Label17"), -21);
    Canvas thumb(32, 24, {90, 140, 200, 255});
    thumb.fill_rect(0, 16, 32, 24, {70, 70, 75, 255});
    const auto jpeg = encode_jpeg(thumb, 80);
    picture(w, "imGiris", {242, 40, 400, 300}, &jpeg);
    struct Section {
        std::string_view heading, sub, image, memo;
        std::string_view memo_line;
    };
    const Section sections[] = {
        {"Label19", "", "imTrafik", "meTrafik", "Levhaların anlamlarını öğrenin."},
        {"Label13", "Label10", "imIsik", "meIsik", "Işıklara uyun."},
        {"Label14", "", "imCop", "meCop", "Çöp atmayın."},
        {"Label15", "", "imPark", "mePark", "Doğru yere park edin."},
        {"Label18", "Label16", "imYaya", "meYaya", "Yayalara yol verin."},
    };
    // Sections are 390 apart and start at 360, 750, 1140, 1530 and 1920. The last picture ends at
    // 2250, within the panel's height of 2353; a sixth section would need a taller panel.
    int top = 360;
    for (const Section& s : sections) {
        label(w, s.heading, 20, top, caption_of(s.heading), -16);
        picture(w, s.image, {20, top + 30, 400, 300}, nullptr);
        memo(w, s.memo, {440, top + 30, 420, 260}, std::string(s.memo_line));
        // The optional second heading goes in the right column, ten pixels below the memo, which
        // ends at top + 290.
        if (!s.sub.empty()) label(w, s.sub, 440, top + 300, caption_of(s.sub), -13);
        top += 390;
    }
    w.end();
}

}  // namespace

std::vector<std::uint8_t> giris_form() {
    DfmWriter w;
    w.begin("TGirisForm", "GirisForm");
    w.integer("Left", 0).integer("Top", 0).integer("Width", 1024).integer("Height", 768);
    w.string("Caption", "Velmora Kavrel");
    w.ident("Color", "clWhite").ident("Font.Charset", "TURKISH_CHARSET").integer("Font.Height", -11);
    w.string("Font.Name", "Tahoma");
    w.ident("Position", "poScreenCenter").integer("PixelsPerInch", 96);

    help_page(w);
    speed_button(w, "TSpeedButton", "SpeedButton7", {470, 647, 65, 65}, "", 65, 1, {40, 160, 60, 255}, 0);
    speed_button(w, "TSpeedButton", "SpeedButton2", {975, 718, 41, 41}, "", 41, 1, {200, 40, 40, 255}, 3);

    // Driver list and new-driver buttons, drawn at (368, 481): the list's
    // Enter clicks (558, 717), inside SpeedButton10; the form's Enter clicks
    // (464, 709), inside SpeedButton9.
    w.begin("TPanel", "pnSurucu");
    w.integer("Left", 368).integer("Top", 481).integer("Width", 289).integer("Height", 273);
    // Two pairs of buttons share a box: RxSpeedButton1 with SpeedButton9, and SpeedButton10 with
    // SpeedButton8. On the form the left box covers x 388 to 508 and the right one x 518 to 638,
    // both y 666 to 746, which is how the clicks named above land. Moving the panel moves these
    // ranges too.
    speed_button(w, "TRxSpeedButton", "RxSpeedButton1", {20, 185, 120, 80}, "Yeni Sürücü", 40, 1, {50, 120, 200, 255}, 0);
    speed_button(w, "TSpeedButton", "SpeedButton10", {150, 185, 120, 80}, "Giriş Yap", 40, 1, {40, 160, 60, 255}, 1);
    speed_button(w, "TSpeedButton", "SpeedButton9", {20, 185, 120, 80}, "Kaydet", 40, 1, {40, 160, 60, 255}, 2);
    speed_button(w, "TSpeedButton", "SpeedButton8", {150, 185, 120, 80}, "Geri", 40, 1, {200, 120, 40, 255}, 3);
    w.end();

    // Main menu buttons, drawn at (160, 313), above the quiz box.
    w.begin("TPanel", "pnAna");
    w.integer("Left", 160).integer("Top", 313).integer("Width", 705).integer("Height", 481);
    // The array order is the order from left to right, and it is not numeric. main_colours pairs
    // with it by index.
    const std::string_view main_buttons[] = {"SpeedButton3", "SpeedButton4", "SpeedButton6",
                                              "SpeedButton5", "SpeedButton13", "SpeedButton12"};
    const Rgba main_colours[] = {{200, 40, 40, 255}, {40, 120, 200, 255}, {230, 180, 30, 255},
                                 {40, 160, 60, 255}, {150, 60, 180, 255}, {90, 90, 90, 255}};
    // A step of 113 leaves 15 pixels between buttons 98 wide, and the sixth ends at 685, within
    // the panel's 705. Marks repeat after four, so the fifth and sixth buttons have the bar counts
    // of the first and second and differ from them by colour.
    for (int i = 0; i < 6; ++i)
        speed_button(w, "TSpeedButton", main_buttons[i], {22 + 113 * i, 6, 98, 96}, caption_of(main_buttons[i]), 48,
                     1, main_colours[i], i);
    w.end();

    // Map buttons, drawn at (280, 480) inside the map box; two glyphs each,
    // the second for a locked map.
    w.begin("TPanel", "pnHarita");
    w.integer("Left", 280).integer("Top", 480).integer("Width", 455).integer("Height", 113);
    label(w, "Label12", 2, 2, "Sürmek istediğiniz bölgeyi seçin", -11);
    for (int i = 0; i < 4; ++i) {
        const std::string name = "btHarita" + std::to_string(i + 1);
        // The red part runs 60, 110, 160, 210, so the cast stays in a byte's range. The fourth
        // button ends at 446 of the panel's 455.
        speed_button(w, "TSpeedButton", name, {5 + 112 * i, 22, 105, 86}, caption_of(name), 40, 2,
                     {static_cast<std::uint8_t>(60 + 50 * i), 120, 200, 255}, i);
    }
    w.end();

    w.end();
    return w.bytes();
}

std::vector<std::uint8_t> oyun_form() {
    DfmWriter w;
    w.begin("TFormOyun", "FormOyun");
    w.integer("Left", 0).integer("Top", 0).integer("Width", 800).integer("Height", 600);
    w.string("Caption", "Velmora Kavrel");
    w.ident("Color", "clBlack");
    w.begin("TGLScene", "GLScene1").end();
    w.begin("TGLFullScreenViewer", "GLFullScreenViewer");
    w.ident("Buffer.BackgroundColor", "clBlack").ident("Buffer.AntiAliasing", "aa2xHQ");
    w.integer("Width", 800).integer("Height", 600);
    w.end();
    w.begin("TTimer", "Timer1").integer("Interval", 20).end();
    w.end();
    return w.bytes();
}

}  // namespace kvr::synth
