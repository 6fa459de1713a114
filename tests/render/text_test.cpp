// The text renderer against a recording renderer, with the system's
// sans-serif fonts: caching, drawing positions, measuring, wrapping and
// trimming, and what happens when a text cannot be made into a texture.
#include "render/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <SDL3_ttf/SDL_ttf.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/render/recording_renderer.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using Font = TextRenderer::Font;
using testing::ElementsAre;
using testing::ElementsAreArray;

const glm::vec4 kWhite{1.0f, 1.0f, 1.0f, 1.0f};
// The half alpha lets the shadow test see that a shadow takes over the alpha of its text.
const glm::vec4 kRed{1.0f, 0.0f, 0.0f, 0.5f};

// The recording renderer, also keeping the handles it makes and destroys and
// the 2-D quads, and able to refuse making textures.
class TextRecorder : public test::RecordingRenderer {
public:
    // The texture is kept as the pointer the text renderer passed, so a test can compare it with
    // what get returned and tell a shared texture from a second one of the same picture.
    struct Quad {
        float x, y, w, h;
        const Texture* texture;
        glm::vec4 color;
        glm::vec4 uv;
    };
    // A back end can refuse in two ways, by an exception or by a texture whose handle is 0, and
    // the text renderer has to treat both alike.
    enum class Failure { None, Throw, NoHandle };

    // Both refusals leave before the base class is called, so nothing is added to `handles` for a
    // picture that was refused and the list stays in step with `made`.
    Texture backend_texture(const Image& picture, bool repeat) override {
        if (failure == Failure::Throw) throw std::runtime_error("texture refused");
        if (failure == Failure::NoHandle) return Texture{};
        const Texture t = RecordingRenderer::backend_texture(picture, repeat);
        handles.push_back(t.handle);
        return t;
    }
    // Handle 0 stands for no texture and is not recorded. Resetting the caller's texture
    // afterwards means that destroying the same object twice adds one entry, while a second copy
    // of the handle would still show up as a duplicate.
    void destroy_texture(Texture& t) override {
        if (t.handle != 0) destroyed.push_back(t.handle);
        t = Texture{};
    }
    void quad(float x, float y, float w, float h, const Texture* texture, const glm::vec4& color,
              const glm::vec4& uv) override {
        quads.push_back({x, y, w, h, texture, color, uv});
    }

    // Read at every call, so a test can switch it while the text renderer stays bound.
    Failure failure = Failure::None;
    std::vector<std::uint32_t> handles;  // of `made`, in the same order
    std::vector<std::uint32_t> destroyed;
    std::vector<Quad> quads;
};

// Binds a fresh text renderer to a fresh recorder for each test. The recorder is declared first
// and so destroyed last, which keeps it alive for as long as the text renderer may refer to it.
// TearDown shuts down even where a test has already done so, which relies on a repeated shutdown
// being harmless.
class TextTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(text.init(gpu)); }
    void TearDown() override { text.shutdown(); }

    TextRecorder gpu;
    TextRenderer text;
};

// In UTF-8 a continuation byte has the bits 10xxxxxx, so masking with 0xC0 leaves 0x80. For "ç",
// the bytes C3 A7, C3 gives 0xC0 and starts a character, while A7 gives 0x80 and does not. An
// empty string passes, since trimming may remove everything.
bool starts_character(const std::string& s) {
    return s.empty() || (static_cast<unsigned char>(s[0]) & 0xC0) != 0x80;
}

TEST_F(TextTest, OpensTheSixFontsWithTheirFaceAndSize) {
    struct Case {
        Font font;
        bool bold;
        float points;
    };
    const Case cases[] = {
        {Font::Bold15, true, 15.0f},  {Font::Regular13, false, 13.0f}, {Font::Bold12, true, 12.0f},
        {Font::Bold17, true, 17.0f},  {Font::Bold28, true, 28.0f},     {Font::Bold14, true, 14.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.font));
        TTF_Font* f = text.font(c.font);
        ASSERT_NE(f, nullptr);
        EXPECT_FLOAT_EQ(TTF_GetFontSize(f), c.points);
        const std::string style = TTF_GetFontStyleName(f);
        EXPECT_EQ(style.find("Bold") != std::string::npos, c.bold) << style;
        EXPECT_FLOAT_EQ(text.line_height(c.font), static_cast<float>(TTF_GetFontLineSkip(f)));
        EXPECT_GT(text.line_height(c.font), c.points);
    }
    // Six fonts are numbered 0 to 5, so 6 and -1 are the nearest values outside on either side.
    // Both must be caught by a range check before the font table is indexed.
    EXPECT_EQ(text.font(static_cast<Font>(6)), nullptr);
    EXPECT_EQ(text.font(static_cast<Font>(-1)), nullptr);
    EXPECT_EQ(text.line_height(static_cast<Font>(6)), 0.0f);
}

// The colour is no part of the cache key: the picture is rendered white and the colour travels
// with the quad. One texture therefore serves the white and the red draw below, while a change of
// font needs a texture of its own.
TEST_F(TextTest, RendersEachTextOncePerFontAndServesEveryColour) {
    const Texture* t = text.get("Puan: 120", Font::Bold15);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(gpu.made.size(), 1u);
    const auto& made = gpu.made[0];
    EXPECT_FALSE(made.repeat);
    EXPECT_EQ(t->handle, gpu.handles[0]);
    EXPECT_EQ(t->width, made.picture.width);
    EXPECT_EQ(t->height, made.picture.height);
    EXPECT_TRUE(t->translucent);
    EXPECT_FLOAT_EQ(text.width("Puan: 120", Font::Bold15), static_cast<float>(t->width));

    // The picture is white, shaped by its alpha alone.
    int opaque = 0, clear = 0;
    // Steps through the picture four bytes at a time, with alpha as the fourth. Pixels with zero
    // alpha may hold any colour, as they never show; finding both fully opaque and fully clear
    // ones rules out a blank picture and a filled rectangle.
    for (std::size_t i = 0; i < made.picture.rgba.size(); i += 4) {
        const std::uint8_t a = made.picture.rgba[i + 3];
        if (a == 0) ++clear;
        if (a == 255) ++opaque;
        if (a > 0) {
            EXPECT_EQ(made.picture.rgba[i], 255);
            EXPECT_EQ(made.picture.rgba[i + 1], 255);
            EXPECT_EQ(made.picture.rgba[i + 2], 255);
        }
    }
    EXPECT_GT(opaque, 0);
    EXPECT_GT(clear, 0);

    EXPECT_EQ(text.get("Puan: 120", Font::Bold15), t);
    text.draw("Puan: 120", 10, 20, Font::Bold15, kWhite, 0);
    text.draw("Puan: 120", 10, 20, Font::Bold15, kRed, 0);
    EXPECT_EQ(gpu.made.size(), 1u);
    EXPECT_EQ(text.cache.size(), 1u);
    ASSERT_EQ(gpu.quads.size(), 2u);
    EXPECT_EQ(gpu.quads[0].color, kWhite);
    EXPECT_EQ(gpu.quads[1].color, kRed);
    EXPECT_EQ(gpu.quads[1].texture, t);
    EXPECT_EQ(gpu.quads[1].uv, glm::vec4(0, 0, 1, 1));

    const Texture* other = text.get("Puan: 120", Font::Regular13);
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, t);
    EXPECT_EQ(text.cache.size(), 2u);
    // The key is the font's number, the byte 0x1F and then the text. The hex escape ends before
    // the P because P is no hex digit; a text starting with a digit or with a to f would need a
    // split literal here.
    EXPECT_TRUE(text.cache.contains("0\x1FPuan: 120"));
    EXPECT_TRUE(text.cache.contains("1\x1FPuan: 120"));
    EXPECT_LT(other->width, t->width);  // regular 13 pt is narrower than bold 15 pt
}

// Nothing may be left behind either: an empty text or a font number out of range must not reach
// the back end or take up a cache entry.
TEST_F(TextTest, EmptyTextsAndUnknownFontsGiveNothing) {
    EXPECT_EQ(text.get("", Font::Bold15), nullptr);
    EXPECT_EQ(text.width("", Font::Bold15), 0.0f);
    EXPECT_EQ(text.get("abc", static_cast<Font>(7)), nullptr);
    EXPECT_EQ(text.width("abc", static_cast<Font>(7)), 0.0f);
    text.draw("", 0, 0, Font::Bold15, kWhite, 0);
    text.draw_shadowed("", 0, 0, Font::Bold15, kWhite, 0);
    EXPECT_TRUE(gpu.quads.empty());
    EXPECT_TRUE(gpu.made.empty());
    EXPECT_TRUE(text.cache.empty());
}

// The playlist trims up to 33 rows a frame and the wrapped panels are laid
// out every frame: measuring must stay a size query.
TEST_F(TextTest, MeasuringAndWrappingMakeNoTextures) {
    // The path grows by one two-byte character per turn, so each turn measures a text not seen
    // before. Measuring by rendering would leave 40 textures in `made`, which the check at the end
    // would catch.
    std::string path = "/home/oyuncu/Müzik/";
    for (int i = 0; i < 40; ++i) {
        EXPECT_GT(text.width(path, Font::Regular13), 0.0f);
        path += "ç";
    }
    const auto lines = text.wrap("Kırmızı ışıkta geçtiniz ve bir yayaya çarptınız. Dikkatli olun!",
                                 Font::Bold14, 120.0f);
    EXPECT_GT(lines.size(), 2u);
    EXPECT_EQ(text.trim_front(path, Font::Regular13, 100.0f, 5).empty(), false);
    EXPECT_TRUE(gpu.made.empty());
    EXPECT_TRUE(text.cache.empty());
}

TEST_F(TextTest, MeasureAgreesWithTheRenderedTexture) {
    // The literals are split after \xFF because b is itself a hex digit and would be read as part
    // of the escape. The text with a zero byte is built with its length of 5, as it would
    // otherwise end after "ab".
    const std::string texts[] = {
        "A",
        "Müzik Listesi Hazırlama",
        "İĞÜŞÖÇ ığüşöç",
        "   ",
        "a b",
        "a\xFF" "b",        // a byte that starts no character
        "\xC3",             // a two-byte character cut off
        "ab\xE2\x82",       // a three-byte character cut off
        "\xC3\xA7\xA7",     // a stray continuation byte
        "tab\there",
        std::string("ab\0cd", 5),  // a zero byte inside
    };
    for (const Font f : {Font::Regular13, Font::Bold28}) {
        for (const std::string& s : texts) {
            SCOPED_TRACE(s);
            const Texture* t = text.get(s, f);
            // Every one of these is drawable; invalid bytes show as a
            // replacement mark rather than disappearing.
            ASSERT_NE(t, nullptr);
            EXPECT_GT(t->width, 0);
            EXPECT_FLOAT_EQ(text.width(s, f), static_cast<float>(t->width));
        }
    }
    EXPECT_GT(text.width("a\xFF" "b", Font::Bold15), text.width("ab", Font::Bold15));
}

TEST_F(TextTest, ATextWiderThanAnyTextureIsRefusedBeforeRendering) {
    const std::string wide(1000, 'W');
    // The width is still reported in full, so the size limit belongs to get and draw and not to
    // measuring; wrapping and trimming can go on working with texts far too long for a texture.
    EXPECT_GT(text.width(wide, Font::Bold28), static_cast<float>(kMaxImageSide));
    EXPECT_EQ(text.get(wide, Font::Bold28), nullptr);
    text.draw(wide, 0, 0, Font::Bold28, kWhite, 0);
    EXPECT_TRUE(gpu.made.empty());
    EXPECT_TRUE(gpu.quads.empty());
    EXPECT_TRUE(text.cache.empty());
    // The same length in a smaller font can still fit.
    const std::string narrow(500, 'i');
    // The system's font decides how wide the text comes out, so this makes sure it fits before get
    // is expected to succeed. With a very wide font the test stops here with a clear reason.
    ASSERT_LE(text.width(narrow, Font::Bold12), static_cast<float>(kMaxImageSide));
    EXPECT_NE(text.get(narrow, Font::Bold12), nullptr);
}

// The numbers follow from a limit of 512 that is checked before a new text is added. The 513th
// text finds 512 entries, which is not above the limit, and is added; the next new one finds 513,
// empties the cache and ends up alone in it.
TEST_F(TextTest, TheCacheIsEmptiedWholeAtTheFirstNewTextAboveItsLimit) {
    for (int i = 0; i < 513; ++i) ASSERT_NE(text.get(std::to_string(i), Font::Bold12), nullptr);
    EXPECT_EQ(text.cache.size(), 513u);
    EXPECT_TRUE(gpu.destroyed.empty());
    // A known text is still a lookup.
    EXPECT_NE(text.get("7", Font::Bold12), nullptr);
    EXPECT_EQ(text.cache.size(), 513u);

    ASSERT_NE(text.get("yeni", Font::Bold12), nullptr);
    EXPECT_EQ(text.cache.size(), 1u);
    ASSERT_EQ(gpu.made.size(), 514u);
    // The size check above must come first, as the range needs at least 513 handles. The cache may
    // release its textures in any order, so the destroyed handles are sorted; `first` is not,
    // which relies on the recorder handing out rising numbers.
    const std::vector<std::uint32_t> first(gpu.handles.begin(), gpu.handles.begin() + 513);
    std::vector<std::uint32_t> destroyed = gpu.destroyed;
    std::sort(destroyed.begin(), destroyed.end());
    EXPECT_EQ(destroyed, first);
}

TEST_F(TextTest, ShutdownReleasesEveryTextureOnceAndClosesTheFonts) {
    text.get("bir", Font::Bold15);
    text.get("iki", Font::Bold17);
    // Flushing halfway splits the releases: two textures go here and the third at shutdown. A
    // shutdown that released the flushed ones again would destroy five handles instead of three.
    text.flush_cache();
    text.get("üç", Font::Bold28);
    text.shutdown();
    // A multiset keeps duplicates, so a handle destroyed twice has a count of 2, which a plain set
    // would hide.
    std::multiset<std::uint32_t> destroyed(gpu.destroyed.begin(), gpu.destroyed.end());
    ASSERT_EQ(gpu.made.size(), 3u);
    for (const std::uint32_t h : gpu.handles) EXPECT_EQ(destroyed.count(h), 1u) << h;
    EXPECT_EQ(destroyed.size(), 3u);
    EXPECT_TRUE(text.cache.empty());
    for (TTF_Font* f : text.fonts) EXPECT_EQ(f, nullptr);
    // Once shut down, a second shutdown and any use do nothing.
    text.shutdown();
    EXPECT_EQ(text.get("bir", Font::Bold15), nullptr);
    EXPECT_EQ(text.width("bir", Font::Bold15), 0.0f);
    EXPECT_EQ(gpu.destroyed.size(), 3u);
}

// The same text is asked for under both failures and once more after them. Had a failed attempt
// been stored in the cache, the last get would return that entry instead of making the texture.
TEST_F(TextTest, ATextureThatCannotBeMadeDrawsNothingAndIsNotCached) {
    for (const auto failure : {TextRecorder::Failure::Throw, TextRecorder::Failure::NoHandle}) {
        SCOPED_TRACE(static_cast<int>(failure));
        gpu.failure = failure;
        EXPECT_EQ(text.get("Duraklatıldı", Font::Bold28), nullptr);
        EXPECT_NO_THROW(text.draw("Duraklatıldı", 400, 300, Font::Bold28, kWhite, 2));
        // Two lines with shadows make four attempts to draw, and the exception must stay inside
        // the text renderer for each of them.
        EXPECT_NO_THROW(text.draw_lines("a\nb", 0, 0, Font::Bold15, kWhite, 0, 0, true));
        EXPECT_TRUE(gpu.quads.empty());
        EXPECT_TRUE(text.cache.empty());
        // Measuring does not depend on the texture.
        EXPECT_GT(text.width("Duraklatıldı", Font::Bold28), 0.0f);
    }
    gpu.failure = TextRecorder::Failure::None;
    EXPECT_NE(text.get("Duraklatıldı", Font::Bold28), nullptr);
}

TEST_F(TextTest, AlignmentPlacesTheTextAroundX) {
    const Texture* t = text.get("Hız: 50 km/s", Font::Bold15);
    ASSERT_NE(t, nullptr);
    const float w = static_cast<float>(t->width);
    struct Case {
        int alignment;
        float left;
    };
    // Alignment 0 starts the text at x, 1 ends it there and 2 centres it; other values act like 0.
    // For a text 90 wide at x = 400, the left edges are 400, 310 and 355.
    const Case cases[] = {{0, 400.0f}, {1, 400.0f - w}, {2, 400.0f - 0.5f * w}, {3, 400.0f}, {-1, 400.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alignment);
        gpu.quads.clear();
        // The fractional y shows that positions are passed on as given and not rounded to whole
        // pixels.
        text.draw("Hız: 50 km/s", 400.0f, 30.25f, Font::Bold15, kRed, c.alignment);
        ASSERT_EQ(gpu.quads.size(), 1u);
        const auto& q = gpu.quads[0];
        EXPECT_FLOAT_EQ(q.x, c.left);
        EXPECT_FLOAT_EQ(q.y, 30.25f);
        EXPECT_FLOAT_EQ(q.w, w);
        EXPECT_FLOAT_EQ(q.h, static_cast<float>(t->height));
    }
}

TEST_F(TextTest, TheShadowIsGreyTwoPixelsUpLeftAndDrawnFirst) {
    for (const int alignment : {0, 2}) {
        SCOPED_TRACE(alignment);
        gpu.quads.clear();
        text.draw_shadowed("Geri", 100, 50, Font::Bold17, kRed, alignment);
        ASSERT_EQ(gpu.quads.size(), 2u);
        // Shadow and text share one texture and so one width, which moves both by the same amount
        // when centred. For a text 40 wide the shadow starts at 98 - 20 = 78 and the text at 80.
        // The order of the quads matters as well: drawn second, the text lies on top.
        const float shift = alignment == 2 ? 0.5f * gpu.quads[1].w : 0.0f;
        EXPECT_FLOAT_EQ(gpu.quads[0].x, 98 - shift);
        EXPECT_FLOAT_EQ(gpu.quads[0].y, 48);
        EXPECT_EQ(gpu.quads[0].color, glm::vec4(0.3f, 0.3f, 0.3f, kRed.a));
        EXPECT_FLOAT_EQ(gpu.quads[1].x, 100 - shift);
        EXPECT_FLOAT_EQ(gpu.quads[1].y, 50);
        EXPECT_EQ(gpu.quads[1].color, kRed);
        EXPECT_EQ(gpu.quads[0].texture, gpu.quads[1].texture);
    }
}

TEST_F(TextTest, LinesAreDrawnOneStepApartAndEmptyLinesTakeTheirStep) {
    struct Case {
        const char* text;
        float step;
        bool shadow;
        std::vector<float> tops;  // of the text quads
    };
    // The step used when the given one is zero or negative.
    const float skip = text.line_height(Font::Bold15);
    // In the first case the lines stand at 10, 30 and 50, and the empty one at 30 draws no quad
    // but still takes its step. The last but one starts after two empty lines, at 10 + 2 * 7 = 24.
    // The tops are compared exactly, which works because steps and line heights are whole numbers
    // here.
    const Case cases[] = {
        {"bir\n\nüç", 20, false, {10, 50}},
        {"bir\n\nüç", 20, true, {10, 50}},
        {"bir\niki\n", 0, false, {10, 10 + skip}},
        {"bir\niki", -5, false, {10, 10 + skip}},
        {"\n\nbir", 7, false, {24}},
        {"", 20, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        gpu.quads.clear();
        text.draw_lines(c.text, 5, 10, Font::Bold15, kWhite, 0, c.step, c.shadow);
        std::vector<float> tops;
        // With a shadow the quads come in pairs, shadow before text, so the text quads are at 1, 3
        // and so on, and each one's shadow is at the index before it.
        for (std::size_t i = c.shadow ? 1 : 0; i < gpu.quads.size(); i += c.shadow ? 2 : 1) {
            tops.push_back(gpu.quads[i].y);
            if (c.shadow) {
                EXPECT_FLOAT_EQ(gpu.quads[i - 1].y, gpu.quads[i].y - 2);
            }
        }
        EXPECT_THAT(tops, ElementsAreArray(c.tops));
    }
}

TEST_F(TextTest, WrapBreaksGreedilyAtSpacesAndNeverInsideAWord) {
    const Font f = Font::Regular13;
    struct Case {
        const char* text;
        const char* fits;  // the widest line that fits: its width is the limit
        std::vector<std::string> lines;
    };
    // With "iki kelime" and the width of "kelime" as the limit, "iki" fits but "iki kelime" does
    // not, so the line ends before the space and the space is dropped. A word wider than the limit
    // gets a line to itself. An empty text still gives one empty line, and so does the end of a
    // text after its last newline.
    const Case cases[] = {
        {"", "x", {""}},
        {"word\n", "word", {"word", ""}},
        {"iki kelime", "iki kelime", {"iki kelime"}},
        {"iki kelime", "kelime", {"iki", "kelime"}},
        {"  iki", "iki", {"iki"}},                          // opening spaces dropped
        {"iki  kelime", "iki  kelime", {"iki  kelime"}},    // a double space kept
        {"   ", "x", {""}},                                 // spaces only
        {"a uzunuzunuzunkelime b", "a", {"a", "uzunuzunuzunkelime", "b"}},
        {"satır\r\nikinci\r", "ikinci", {"satır", "ikinci"}},
        {"a\r\r\nb", "a\r", {"a\r", "b"}},                  // only one return dropped
        {"Müzik Listesi Hazırlama", "Müzik Listesi", {"Müzik Listesi", "Hazırlama"}},
        {"ç ç ç ç", "ç ç", {"ç ç", "ç ç"}},
        {"a\xFF b\xC3", "a\xFF", {"a\xFF", "b\xC3"}},       // invalid bytes stay as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The limit is measured in the same font instead of being written as a number of pixels,
        // so it follows whatever font the system supplies. It also shows that a line exactly as
        // wide as the limit still fits.
        const auto lines = text.wrap(c.text, f, text.width(c.fits, f));
        EXPECT_EQ(lines, c.lines);
    }
    // A limit below every word puts each word on its own line.
    EXPECT_THAT(text.wrap("bir iki üç", f, 0.0f), ElementsAre("bir", "iki", "üç"));
    EXPECT_THAT(text.wrap("bir iki üç", f, -1.0f), ElementsAre("bir", "iki", "üç"));
}

TEST_F(TextTest, TrimmingRemovesWholeCharactersFromTheFront) {
    const Font f = Font::Regular13;
    const std::string path = "/müzik/şarkılar/ğüzel şarkı.mp3";
    const float full = text.width(path, f);
    // Every limit from nothing to the whole width: the result is a tail of
    // the text that starts on a character, fits unless it got too short,
    // and is the longest such tail.
    for (float limit = 0.0f; limit <= full + 1.0f; limit += 1.0f) {
        SCOPED_TRACE(limit);
        const std::string tail = text.trim_front(path, f, limit, 5);
        ASSERT_TRUE(path.ends_with(tail));
        EXPECT_TRUE(starts_character(tail));
        // Trimming stops for one of two reasons: the tail fits, or it has become shorter than 5
        // bytes. The second may leave a tail that is still too wide.
        EXPECT_TRUE(text.width(tail, f) <= limit || tail.size() < 5) << tail;
        if (tail.size() < path.size()) {
            // Puts back the last character removed: `prev` walks from the byte before the cut to
            // the start of its character, for "ç" from A7 back to C3. That longer tail must be too
            // wide, or trimming went one character too far.
            const std::size_t cut = path.size() - tail.size();
            std::size_t prev = cut - 1;
            while (prev > 0 && (static_cast<unsigned char>(path[prev]) & 0xC0) == 0x80) --prev;
            EXPECT_GT(text.width(path.substr(prev), f), limit);
        }
    }

    struct Case {
        const char* text;
        std::size_t min_bytes;
        const char* tail;
    };
    // The limit is 0, so only the byte count can stop the trimming of these texts. "abcdef" has 6
    // bytes; "bcdef" has 5, which is not below 5, so one more character goes and "cdef" is left.
    // With a count of 0 no tail is ever short enough, and the text is used up.
    const Case cases[] = {
        {"abcdef", 5, "cdef"},           // stops once shorter than 5 bytes
        {"ğabcd", 5, "abcd"},            // removes the two bytes of ğ together
        {"\xFF\xFE" "abc", 4, "abc"},    // stray bytes go one at a time
        {"\xE2\x82z", 1, ""},            // a cut-off character, byte by byte
        {"abc", 0, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(text.trim_front(c.text, f, 0.0f, c.min_bytes), c.tail);
    }
    EXPECT_EQ(text.trim_front(path, f, full, 5), path);
}

// A plain TEST, because the TextTest fixture would call init. Without fonts each width is 0, so
// wrap finds no line too wide and returns the text as a single line, even though it contains a
// space.
TEST(TextRendererStart, UnboundRendererDoesNothing) {
    TextRenderer text;
    EXPECT_EQ(text.get("abc", Font::Bold15), nullptr);
    EXPECT_EQ(text.width("abc", Font::Bold15), 0.0f);
    EXPECT_EQ(text.line_height(Font::Bold15), 0.0f);
    EXPECT_TRUE(text.wrap("a b", Font::Bold15, 100.0f) == std::vector<std::string>{"a b"});
    text.draw("abc", 0, 0, Font::Bold15, kWhite, 0);
    text.shutdown();
}

TEST(TextRendererStart, FailsClearlyWhenFontconfigFindsNoFont) {
    test::TempDir dir;
    const auto config = dir.write("fonts.conf", "<?xml version=\"1.0\"?>\n<fontconfig></fontconfig>\n");
    const char* old = std::getenv("FONTCONFIG_FILE");
    // The value is copied because setenv may invalidate the pointer that getenv returned;
    // afterwards `old` only tells whether the variable was set at all.
    const std::string saved = old != nullptr ? old : "";
    setenv("FONTCONFIG_FILE", config.c_str(), 1);

    TextRecorder gpu;
    TextRenderer text;
    testing::internal::CaptureStderr();
    const bool ok = text.init(gpu);
    const std::string err = testing::internal::GetCapturedStderr();
    // The environment is put back before the first expectation, since later tests in the same
    // process need the system's fonts again.
    if (old != nullptr) {
        setenv("FONTCONFIG_FILE", saved.c_str(), 1);
    } else {
        unsetenv("FONTCONFIG_FILE");
    }
    EXPECT_FALSE(ok);
    EXPECT_THAT(err, testing::HasSubstr("error TTF_OpenFont : "));
    EXPECT_EQ(text.get("abc", Font::Bold15), nullptr);
    text.shutdown();
    // A failed init has to undo its own start of SDL_ttf. The count is shared by the whole
    // process, so this also needs the tests that ran earlier to have shut down.
    EXPECT_EQ(TTF_WasInit(), 0);
}

}  // namespace
}  // namespace kvr
