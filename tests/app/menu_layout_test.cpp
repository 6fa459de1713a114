// The menus' layout arithmetic without a window: form positions plus screen
// origins, hit tests with their edges, the driver list's scrolling, the range
// check of the form's numbers, the licence-quiz line layout and its
// 55-character wrap, and the help document's file URL.
#include "app/menu_layout.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/quiz_layout.h"

namespace kvr {
namespace {

// Builds a form component holding the four geometry properties. They stay 64-bit so that a case
// can store a number too large for 32 bits.
DfmObject button(std::int64_t left, std::int64_t top, std::int64_t width, std::int64_t height) {
    DfmObject b;
    b.name = "SpeedButton3";
    b.properties["Left"] = left;
    b.properties["Top"] = top;
    b.properties["Width"] = width;
    b.properties["Height"] = height;
    return b;
}

// The expected rectangle is the form position plus the origin, with the size unchanged: 22 + 160 =
// 182 and 6 + 313 = 319. A hit includes the left and top edges and excludes the right and bottom
// ones, here 182 + 98 = 280 and 319 + 96 = 415, so a button of zero size has no point that hits.
TEST(MenuLayoutTest, ButtonRectangleAndHitTest) {
    struct Case {
        const char* what;
        DfmObject component;
        glm::vec2 origin;
        glm::vec2 point;
        glm::vec4 rect;
        bool hit;
    };
    // Cut down to 32 bits this would pass as a plausible 20, and a button that wide would be hit
    // at (10, 10). The cases expect 0 instead, the same as for a missing property.
    const std::int64_t huge = (std::int64_t{1} << 32) + 20;  // 20 in its low 32 bits
    const Case cases[] = {
        {"inside", button(22, 6, 98, 96), {160, 313}, {200, 350}, {182, 319, 98, 96}, true},
        {"left edge belongs", button(22, 6, 98, 96), {160, 313}, {182, 350}, {182, 319, 98, 96}, true},
        {"top edge belongs", button(22, 6, 98, 96), {160, 313}, {200, 319}, {182, 319, 98, 96}, true},
        {"right edge does not", button(22, 6, 98, 96), {160, 313}, {280, 350}, {182, 319, 98, 96}, false},
        {"bottom edge does not", button(22, 6, 98, 96), {160, 313}, {200, 415}, {182, 319, 98, 96}, false},
        {"just inside the corner", button(22, 6, 98, 96), {160, 313}, {279.9f, 414.9f}, {182, 319, 98, 96}, true},
        {"other origin", button(20, 185, 120, 80), {368, 481}, {464, 709}, {388, 666, 120, 80}, true},
        {"form position alone misses", button(20, 185, 120, 80), {368, 481}, {40, 200}, {388, 666, 120, 80}, false},
        {"zero size is never hit", button(10, 10, 0, 0), {0, 0}, {10, 10}, {10, 10, 0, 0}, false},
        {"negative position", button(-20, -10, 30, 30), {100, 100}, {80, 90}, {80, 90, 30, 30}, true},
        {"damaged width read as absent", button(0, 0, huge, 30), {0, 0}, {10, 10}, {0, 0, 0, 30}, false},
        {"damaged left read as absent", button(huge, 0, 50, 50), {0, 0}, {25, 25}, {0, 0, 50, 50}, true},
        {"missing properties", DfmObject{}, {5, 6}, {5, 6}, {5, 6, 0, 0}, false},
    };
    // Built from default options and never initialised: the hit test needs no window or renderer.
    App app{Options{}};
    for (const Case& c : cases) {
        EXPECT_EQ(form_rect(c.component, c.origin), c.rect) << c.what;
        EXPECT_EQ(app.hit_button(c.component, c.origin, c.point), c.hit) << c.what;
    }
}

// The list shows seven rows, and the first row moves only as far as needed to keep the selection
// visible. With 12 drivers, selection 7 gives first row 7 - 6 = 1, and the last page starts at 12
// - 7 = 5. A selection of -1, or one equal to the count, does not scroll, but a first row beyond
// the last page is still pulled back, so 9 becomes 5.
TEST(MenuLayoutTest, DriverListScrollsWithTheSelection) {
    struct Case {
        const char* what;
        std::size_t first;
        int selection;
        std::size_t count;
        std::size_t result;
    };
    const Case cases[] = {
        {"short list never scrolls", 0, 2, 3, 0},
        {"no selection", 0, -1, 12, 0},
        {"selection on the seventh row", 0, 6, 12, 0},
        {"selection one below the rows", 0, 7, 12, 1},
        {"selection far below", 0, 11, 12, 5},
        {"selection inside the rows keeps them", 3, 5, 12, 3},
        {"selection on the bottom row keeps them", 3, 9, 12, 3},
        {"selection one above the rows", 3, 2, 12, 2},
        {"selection far above", 5, 0, 12, 0},
        {"selection past the list", 2, 12, 12, 2},
        {"first row past the last page", 9, -1, 12, 5},
        {"first row past a short list", 4, 1, 5, 0},
        {"exactly seven drivers", 0, 6, 7, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(list_first_row(c.first, c.selection, c.count), c.result) << c.what;
}

// The last argument is the fallback, returned when the property is missing, is not an integer or
// lies outside the limit. No property stores a 7, so a 7 can only be the fallback.
TEST(MenuLayoutTest, FormNumbersAreRangeChecked) {
    DfmObject c;
    c.properties["NumGlyphs"] = std::int64_t{2};
    c.properties["Big"] = std::int64_t{kFormNumberLimit + 1};
    // The limit itself is still accepted; one more, as in "Big", is refused.
    c.properties["Low"] = std::int64_t{-kFormNumberLimit};
    // Digits held as a string are not converted to a number.
    c.properties["Text"] = std::string("12");
    EXPECT_EQ(form_number(c, "NumGlyphs", 1), 2);
    EXPECT_EQ(form_number(c, "Big", 7), 7);
    EXPECT_EQ(form_number(c, "Low", 7), -kFormNumberLimit);
    EXPECT_EQ(form_number(c, "Text", 7), 7);
    EXPECT_EQ(form_number(c, "Missing", 7), 7);
}

// Joins n copies of the part; an n of zero or less gives an empty string.
std::string repeat(std::string_view part, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += part;
    return s;
}

// Text of up to 55 characters stays whole, even with a blank at its end. Longer text is cut at the
// last blank among its first 55 characters, and that blank is dropped. In "aa bb " plus 49 letters
// plus " dd" the blanks are characters 3, 6 and 56, so the cut falls at 6. Without a blank in that
// range the text remains one line, however long.
TEST(MenuLayoutTest, Wrap55) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string long_rest = repeat("y", 100);
    const Case cases[] = {
        {"empty", "", {""}},
        {"exactly 55", repeat("a", 54) + " ", {repeat("a", 54) + " "}},
        {"56 without a blank", repeat("a", 56), {repeat("a", 56)}},
        {"56 with a blank after 55", repeat("a", 55) + " b", {repeat("a", 55) + " b"}},
        {"blank at character 40, long rest unbroken", repeat("x", 39) + " " + long_rest + " z",
         {repeat("x", 39), long_rest + " z"}},
        {"last blank among the first 55", "aa bb " + repeat("c", 49) + " dd", {"aa bb", repeat("c", 49) + " dd"}},
        {"blank as character 55", repeat("a", 54) + " b", {repeat("a", 54), "b"}},
        // Two-byte letters count once: 55 of them are one line of 110 bytes.
        {"55 Turkish letters", repeat("ş", 55), {repeat("ş", 55)}},
        {"Turkish text broken by characters", repeat("ğ", 50) + " " + repeat("ü", 10),
         {repeat("ğ", 50), repeat("ü", 10)}},
    };
    for (const Case& c : cases) EXPECT_EQ(wrap55(c.text), c.lines) << c.what;
}

TEST(MenuLayoutTest, QuizLinesAndTheirRectangles) {
    Question q;
    q.text = "Kısa soru?";
    q.answers = {"Doğru", "Yanlış bir", repeat("uzun ", 12) + "cevap"};  // 69 characters with its prefix
    q.category = "Ehliyet";
    // Order row 3 shows answers 1, 2, 0 in the display positions 0, 1, 2.
    const std::vector<QuizLine> lines = quiz_layout({&q, 3});
    // Stops the test here on a wrong count, because the loop below indexes the five expected
    // entries by the same number.
    ASSERT_EQ(lines.size(), 5u);
    struct Expect {
        float y;
        int tag;
        std::string text;
    };
    // The blanks of the prefixed answer fall on characters 4, 9, 14 and so on up to 54, the last
    // one within 55. Ten words therefore stay on the first line and "uzun uzun cevap" goes to the
    // second, under the same tag 1, 20 lower.
    const std::string wrapped_first = "b ) " + repeat("uzun ", 9) + "uzun";
    const Expect expected[] = {
        {20, -1, "Kısa soru?"},
        {50, 0, "a ) Yanlış bir"},
        {70, 1, wrapped_first},
        {90, 1, "uzun uzun cevap"},
        {110, 2, "c ) Doğru"},
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].y, expected[i].y) << i;
        EXPECT_EQ(lines[i].tag, expected[i].tag) << i;
        EXPECT_EQ(lines[i].text, expected[i].text) << i;
    }

    // A two-line question moves the answers down by 20.
    q.text = repeat("soru ", 11) + "uzun";
    // The question is now 59 characters with a blank as character 55, so it breaks there. Its
    // second line is at 20 + 20 = 40, and the answers start at 70 instead of 50. Order row 0 puts
    // answer 0 first.
    const std::vector<QuizLine> two = quiz_layout({&q, 0});
    ASSERT_GE(two.size(), 3u);
    EXPECT_EQ(two[1].y, 40);
    EXPECT_EQ(two[2].y, 70);
    EXPECT_EQ(two[2].text, "a ) Doğru");
    // Without a question there are no lines, rather than a null access.
    EXPECT_TRUE(quiz_layout({nullptr, 0}).empty());

    // The application's rectangles over the current question: the whole box
    // wide, both lines of a two-line answer.
    std::vector<Question> bank(2, q);
    // Both entries get the same one-line text, so the rectangles do not depend on which question
    // the quiz picks.
    bank[0].text = "Kısa soru?";
    bank[1].text = "Kısa soru?";
    App app{Options{}};
    // Before a quiz exists there is no rectangle for any answer position.
    EXPECT_FALSE(app.quiz_line_rect(0));
    app.quiz.emplace(bank, 8, 1);
    // Fixes the answer order after the quiz has made its own choice; the long answer must come
    // second for the heights below.
    app.quiz->current.perm = 3;
    // The layout's y of 50 becomes 532, an offset of 482. The two-line answer at 70 gives 552 with
    // height 40, and the next one at 110 gives 592.
    EXPECT_EQ(app.quiz_line_rect(0), glm::vec4(209, 532, 598, 20));
    EXPECT_EQ(app.quiz_line_rect(1), glm::vec4(209, 552, 598, 40));
    EXPECT_EQ(app.quiz_line_rect(2), glm::vec4(209, 592, 598, 20));
    // Tags that no line carries give no rectangle.
    EXPECT_FALSE(app.quiz_line_rect(3));
    EXPECT_FALSE(app.quiz_line_rect(-2));
}

TEST(MenuLayoutTest, TextHelpers) {
    struct UrlCase {
        std::string path;
        std::string url;
    };
    const UrlCase urls[] = {
        {"/oyun/bilgi.html", "file:///oyun/bilgi.html"},
        {"/home/ali veli/Oyunlar/bilgi.html", "file:///home/ali%20veli/Oyunlar/bilgi.html"},
        {"/home/çağrı/Şehir Oyunu/bilgi.html", "file:///home/%C3%A7a%C4%9Fr%C4%B1/%C5%9Eehir%20Oyunu/bilgi.html"},
        {"/a#b?c%d/bilgi.html", "file:///a%23b%3Fc%25d/bilgi.html"},
    };
    // Slashes stay as they are, while blanks, "#", "?", "%" and each byte of a non-ASCII letter
    // are percent-encoded: "ç" is two bytes in UTF-8 and becomes %C3%A7.
    for (const UrlCase& c : urls) EXPECT_EQ(file_url(c.path), c.url);

    struct PopCase {
        std::string before, after;
    };
    const PopCase pops[] = {{"Ayş", "Ay"}, {"ş", ""}, {"", ""}, {"ab", "a"}, {"a€", "a"}, {"😀x😀", "😀x"}};
    // Taken by value because the function shortens the string in place. It must remove a whole
    // character, whether of one byte or of four as in the emoji, and leave an empty string alone.
    for (PopCase c : pops) {
        utf8_pop_back(c.before);
        EXPECT_EQ(c.before, c.after);
    }
    // Characters are counted, not bytes: 5 + 1 + 6 = 12, although the text takes 17 bytes.
    EXPECT_EQ(utf8_length("Çağrı Öztürk"), 12u);
    EXPECT_EQ(utf8_length(""), 0u);
}

}  // namespace
}  // namespace kvr
