// The synthetic Kavrel.exe read back through the engine's own readers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gamedata/bytes.h"
#include "gamedata/dfm.h"
#include "gamedata/exe_strings.h"
#include "gamedata/fs.h"
#include "gamedata/pe.h"
#include "tests/support/shipped_maps.h"
#include "tests/support/test_support.h"
#include "tools/synthgame/dfm_writer.h"
#include "tools/synthgame/exe_texts.h"

namespace kvr {
namespace {

// Resolves the path anew on each call, through a GameFs that lives only for this expression.
std::filesystem::path exe_path() { return GameFs(test::synthetic_game_dir()).need("Kavrel.exe"); }

// Walks the generator's own table of texts, so an entry added there is covered here without a
// change to the test.
TEST(SyntheticKavrelExe, IsTheLaterBuildAndHoldsEveryText) {
    const ExeStrings exe(exe_path());
    EXPECT_TRUE(exe.v2);
    EXPECT_EQ(exe.image_base, synth::kExeImageBase);
    for (const synth::ExeText& t : synth::exe_texts()) {
        // Handed to the readers as their fallback. If a read fails, this marker comes back and
        // differs from the expected text, so the failure shows.
        const std::string fb = "(yedek)";
        std::string got;
        // The kind says how the text is stored at its address, and each storage form has its own
        // reader. Reading with the wrong one would misjudge where the text starts or ends.
        switch (t.kind) {
            case synth::ExeTextKind::kLengthPrefixed: got = exe.ansi_or(t.address, fb); break;
            case synth::ExeTextKind::kShort: got = exe.short_or(t.address, fb); break;
            case synth::ExeTextKind::kZeroTerminated: got = exe.pchar_or(t.address, fb); break;
        }
        EXPECT_EQ(got, t.text) << std::hex << t.address;
        // Apart from the build mark, a text must differ from its fallback. Were the two equal, a
        // screen showing it could not tell whether the executable had been read.
        if (t.address != synth::kBuildMarkAddress) {
            EXPECT_NE(got, t.fallback) << std::hex << t.address;
        }
    }
    // The build mark is checked literally, in UTF-8 (C3 BC is ü). The empty fallback makes a
    // failed read fail the comparison.
    EXPECT_EQ(exe.ansi_or(synth::kBuildMarkAddress, ""), "Harita Y\xC3\xBCkleniyor");
}

// The Loading screen titles map n with the text at these addresses; the
// game's log names the map by its maps.json name. In the synthetic game
// both are ours, and name the same town.
TEST(SyntheticKavrelExe, TitlesEachMapWithItsNameInTheShippedMaps) {
    const ExeStrings exe(exe_path());
    // Ordered by map number, not by address: titles[n - 1] belongs to map n.
    const std::uint32_t titles[] = {0x52D300, 0x528CA0, 0x50671C, 0x521014};
    for (int n = 1; n <= 4; ++n) {
        const std::string title = exe.ansi_or(titles[n - 1], "");
        const std::string& name = test::shipped_map(n).map.name;
        ASSERT_FALSE(name.empty());
        // The name is searched with its surroundings, ": " before and " (" after, so a map name
        // that is just a part of a longer one does not match.
        EXPECT_NE(title.find(": " + name + " ("), std::string::npos) << "map " << n << ": " << title;
    }
}

// Takes both forms out of the executable's resources before each test. need() and hits() look only
// in giris; a test that wants the in-game form searches oyun itself.
class SyntheticForms : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works on forms that
    // were not parsed. Resource names are looked up in capitals.
    void SetUp() override {
        const auto res = pe_rcdata(read_file(exe_path()));
        ASSERT_TRUE(res.contains("TGIRISFORM"));
        ASSERT_TRUE(res.contains("TFORMOYUN"));
        giris = parse_dfm(res.at("TGIRISFORM"));
        oyun = parse_dfm(res.at("TFORMOYUN"));
    }
    // Throws instead of returning null, so callers can use the result at once and a missing
    // component fails the test by name. The reference points into giris and lives as long as the
    // fixture.
    const DfmObject& need(std::string_view name) const {
        const DfmObject* c = giris.find(name);
        if (!c) throw std::runtime_error("missing component " + std::string(name));
        return *c;
    }
    // The button's rectangle at a screen origin holds the point, the way
    // the menus hit-test it (left and top edges inside, right and bottom out).
    bool hits(std::string_view name, int ox, int oy, int x, int y) const {
        const DfmObject& c = need(name);
        // Left and Top are relative to the form, so the form's screen origin is added. With ox =
        // 368, Left 10 and Width 20, the button takes x from 378 to 397; 398 is already outside.
        const int x0 = ox + c.num("Left", 0), y0 = oy + c.num("Top", 0);
        return x0 <= x && x < x0 + c.num("Width", 0) && y0 <= y && y < y0 + c.num("Height", 0);
    }
    DfmObject giris, oyun;
};

TEST_F(SyntheticForms, InGameFormMarksTheLaterBuild) {
    const DfmObject* viewer = oyun.find("GLFullScreenViewer");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->text("Buffer.AntiAliasing"), "aa2xHQ");
}

TEST_F(SyntheticForms, EveryMenuComponentIsThere) {
    for (const char* name : {"imGiris", "imTrafik", "imIsik", "imCop", "imPark", "imYaya"}) {
        const DfmObject& c = need(name);
        EXPECT_EQ(c.class_name, "TImage");
        EXPECT_GT(c.num("Width", 0), 0) << name;
        EXPECT_GT(c.num("Height", 0), 0) << name;
    }
    for (const char* name : {"meTrafik", "meIsik", "meCop", "mePark", "meYaya"}) {
        EXPECT_EQ(need(name).class_name, "TMemo");
        EXPECT_GT(need(name).num("Width", 0), 100) << name;
    }
    for (const char* name : {"Label17", "Label19", "Label13", "Label10", "Label14", "Label15", "Label18", "Label16",
                             "Label12"}) {
        EXPECT_EQ(need(name).class_name, "TLabel");
        EXPECT_FALSE(need(name).text("Caption").empty()) << name;
    }
    // A negative Font.Height is the character height in pixels, so a value below -15 means letters
    // taller than 15.
    EXPECT_LT(need("Label17").num("Font.Height", 0), -15);
    // Captions of buttons and labels whose texts the executable holds are the
    // fallbacks of those texts.
    for (const synth::ExeText& t : synth::exe_texts()) {
        // Entries without a component belong to no button or label and are skipped. For the others
        // need() throws if the form lacks the component.
        if (!t.component.empty()) {
            EXPECT_EQ(need(t.component).text("Caption"), t.fallback) << t.component;
        }
    }
    // The stored picture of the title image is a JPEG behind its class name.
    const auto jpeg = need("imGiris").image("Picture.Data");
    // Stops before the two reads below if the picture is too short. FF D8 is the marker that opens
    // a JPEG.
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
}

TEST_F(SyntheticForms, SpeedButtonsCarryBmpGlyphStrips) {
    for (const char* name : {"SpeedButton2", "SpeedButton7", "RxSpeedButton1", "SpeedButton10", "SpeedButton9",
                             "SpeedButton8", "SpeedButton3", "SpeedButton4", "SpeedButton6", "SpeedButton5",
                             "SpeedButton13", "SpeedButton12", "btHarita1", "btHarita2", "btHarita3", "btHarita4"}) {
        const DfmObject& c = need(name);
        const auto bmp = c.image("Glyph.Data");
        // A BMP begins with a 14-byte file header and a 40-byte info header, 54 in all, so the
        // reads at offsets 18 and 22 stay within the data.
        ASSERT_GE(bmp.size(), 54u) << name;
        EXPECT_EQ(bmp[0], 'B');
        EXPECT_EQ(bmp[1], 'M');
        const ByteReader header(bmp, "BMP: ");
        const int width = header.i32_at(18);
        const int height = header.i32_at(22);
        // A missing, zero or negative NumGlyphs counts as one frame.
        const int glyphs = std::max(c.num("NumGlyphs", 1), 1);
        // A strip of two frames 16 high must be 32 wide. A BMP stored top-down has a negative
        // height and would fail here.
        EXPECT_EQ(width, height * glyphs) << name << ": square frames side by side";
        EXPECT_LE(height, c.num("Height", 0)) << name;
    }
    // Makes sure that the width rule above has met a strip of more than one frame.
    EXPECT_EQ(need("btHarita2").num("NumGlyphs", 1), 2);
    EXPECT_EQ(need("RxSpeedButton1").class_name, "TRxSpeedButton");
}

TEST_F(SyntheticForms, FixedMenuClicksLandOnTheirButtons) {
    // Enter on the driver list and on the new-driver form click fixed points.
    EXPECT_TRUE(hits("SpeedButton10", 368, 481, 558, 717));
    // The neighbour must not claim the same click. Relative to the form, the point is (190, 236),
    // from 558 - 368 and 717 - 481.
    EXPECT_FALSE(hits("RxSpeedButton1", 368, 481, 558, 717));
    EXPECT_TRUE(hits("SpeedButton9", 368, 481, 464, 709));
    EXPECT_FALSE(hits("SpeedButton8", 368, 481, 464, 709));
    // Buttons of one screen do not overlap, and stay clear of the boxes
    // drawn around them: the driver list, the quiz box and the map box.
    const auto rect_of = [&](std::string_view name, int ox, int oy) {
        // Gives left, top, width and height in screen coordinates; the last two are sizes, not the
        // far corner.
        const DfmObject& c = need(name);
        return std::array<int, 4>{ox + c.num("Left", 0), oy + c.num("Top", 0), c.num("Width", 0), c.num("Height", 0)};
    };
    // One separating side is enough, and touching edges count as apart: {0, 0, 10, 10} and {10, 0,
    // 5, 5} pass because 10 <= 10.
    const auto apart = [](std::array<int, 4> a, std::array<int, 4> b) {
        return a[0] + a[2] <= b[0] || b[0] + b[2] <= a[0] || a[1] + a[3] <= b[1] || b[1] + b[3] <= a[1];
    };
    const auto inside = [](std::array<int, 4> a, std::array<int, 4> box) {
        return a[0] >= box[0] && a[1] >= box[1] && a[0] + a[2] <= box[0] + box[2] && a[1] + a[3] <= box[1] + box[3];
    };
    // The panel's corner is also the origin passed to rect_of below. The list box covers x 376 to
    // 649 and y 505 to 658.
    const std::array<int, 4> list_box{376, 505, 273, 153}, driver_panel{368, 481, 289, 273};
    // Each pair shares one screen. Buttons of different pairs are not compared with each other.
    for (auto pair : {std::pair{"RxSpeedButton1", "SpeedButton10"}, std::pair{"SpeedButton9", "SpeedButton8"}}) {
        const auto a = rect_of(pair.first, 368, 481), b = rect_of(pair.second, 368, 481);
        EXPECT_TRUE(apart(a, b));
        EXPECT_TRUE(apart(a, list_box) && apart(b, list_box));
        EXPECT_TRUE(inside(a, driver_panel) && inside(b, driver_panel));
    }
    const char* main_buttons[] = {"SpeedButton3", "SpeedButton4", "SpeedButton6",
                                  "SpeedButton5", "SpeedButton13", "SpeedButton12"};
    // Within the panel, the wheels end at y 474 and the map box starts at y 480, so a button has
    // to avoid both bands where it shares their x range.
    const std::array<int, 4> wheels{208, 417, 600, 57}, main_panel{160, 313, 705, 481}, map_box{280, 480, 455, 113};
    for (int i = 0; i < 6; ++i) {
        const auto a = rect_of(main_buttons[i], 160, 313);
        EXPECT_TRUE(inside(a, main_panel)) << main_buttons[i];
        EXPECT_TRUE(apart(a, wheels) && apart(a, map_box)) << main_buttons[i];
        // Starting at i + 1 compares each pair once, 15 for six buttons, and never a button with
        // itself.
        for (int j = i + 1; j < 6; ++j) EXPECT_TRUE(apart(a, rect_of(main_buttons[j], 160, 313)));
    }
    for (int i = 1; i <= 4; ++i) {
        const auto a = rect_of("btHarita" + std::to_string(i), 280, 480);
        EXPECT_TRUE(inside(a, map_box)) << i;
        // The box starts at y 480, so the buttons' own Top must be at least 18.
        EXPECT_GE(a[1], 498) << "below the map box's heading bar";
        for (int j = i + 1; j <= 4; ++j) EXPECT_TRUE(apart(a, rect_of("btHarita" + std::to_string(j), 280, 480)));
    }
}

TEST(DfmWriter, WritesWhatTheReaderReads) {
    synth::DfmWriter w;
    const std::array<std::string_view, 2> style{"fsBold", "fsItalic"};
    const std::array<std::string, 2> lines{"bir", "iki"};
    const std::vector<std::uint8_t> blob{1, 2, 3};
    // The three integers need one, two and four bytes, so each width of integer is written and
    // read back.
    w.begin("TForm", "F").integer("Small", -5).integer("Mid", 1000).integer("Big", -100000);
    // The text of 300 characters does not fit a length of one byte, and the caption holds letters
    // outside ASCII.
    w.string("Caption", "Çığ").string("Long", std::string(300, 'x')).ident("Color", "clRed");
    w.set("Font.Style", style).binary("Data", blob).strings("Lines.Strings", lines).boolean("On", true);
    // Begun before the form is ended, so the label becomes its child.
    w.begin("TLabel", "L").end();
    w.end();
    const DfmObject f = parse_dfm(w.bytes());
    EXPECT_EQ(f.num("Small", 0), -5);
    EXPECT_EQ(f.num("Mid", 0), 1000);
    EXPECT_EQ(f.num("Big", 0), -100000);
    EXPECT_EQ(f.text("Caption"), "Çığ");
    EXPECT_EQ(f.text("Long"), std::string(300, 'x'));
    EXPECT_EQ(f.text("Color"), "clRed");
    // A set reads back as its members joined by commas, without spaces.
    EXPECT_EQ(f.text("Font.Style"), "fsBold,fsItalic");
    EXPECT_EQ(f.properties.at("Data"), DfmValue(blob));
    // The default is 9, so getting 0 shows that the property exists and that a list counts as 0
    // when asked for a number.
    EXPECT_EQ(f.num("Lines.Strings", 9), 0);
    EXPECT_EQ(f.num("On", 0), 1);
    ASSERT_EQ(f.children.size(), 1u);
    EXPECT_EQ(f.children[0].name, "L");
    synth::DfmWriter open;
    open.begin("TForm", "F");
    // An object still open at bytes() is an error of the caller and throws, instead of yielding a
    // truncated form.
    EXPECT_THROW(open.bytes(), std::logic_error);
}

}  // namespace
}  // namespace kvr
