/*
 * Checks how tab-indented name=value text becomes a tree of nodes, and how values are then looked
 * up in it. The ParseVdd tests cover nesting, splitting, trimming, the conversion of single-byte
 * Turkish letters to UTF-8 and the message for the first bad line. The VddLookup tests parse one
 * shared text and query it by name or by dash-separated path, as text or as a number.
 */
#include "gamedata/vdd.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"

namespace kvr {
namespace {

// Gives the message of the exception thrown for the text; the full string is compared, so the line
// number is pinned along with the reason.
std::string error_of(std::string_view text) {
    return test::error_of<std::runtime_error>([&] { parse_vdd(text); });
}

TEST(ParseVdd, EmptyAndBlankTextsGiveABareRoot) {
    // Lines holding only spaces and carriage returns are skipped. A tab is different: it makes a
    // line count as content, as the error cases below show.
    for (const char* text : {"", "\n", "\r\n\r\n", "   \n \r \r\n\n  "}) {
        const VddNode root = parse_vdd(text);
        EXPECT_TRUE(root.children.empty()) << '"' << text << '"';
        EXPECT_EQ(root.name, "");
        EXPECT_EQ(root.value, "");
    }
}

TEST(ParseVdd, TabsNestLinesUnderTheMostRecentShallowerLine) {
    // Depth is the number of leading tabs, and a line belongs to the last line one level above it.
    // G has one tab, so after F it goes under D, not under E and not under the earlier A.
    const VddNode root = parse_vdd("A=1\n\tB=2\n\t\tC=3\nD=4\n\tE=5\n\t\tF=6\n\tG=7");
    ASSERT_EQ(root.children.size(), 2u);
    const VddNode& a = root.children[0];
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.value, "1");
    // Sizes are asserted before indexing, because indexing past the end of a vector is undefined
    // and could crash the whole test program.
    ASSERT_EQ(a.children.size(), 1u);
    EXPECT_EQ(a.children[0].name, "B");
    ASSERT_EQ(a.children[0].children.size(), 1u);
    EXPECT_EQ(a.children[0].children[0].name, "C");
    EXPECT_EQ(a.children[0].children[0].value, "3");
    const VddNode& d = root.children[1];
    EXPECT_EQ(d.name, "D");
    ASSERT_EQ(d.children.size(), 2u);
    EXPECT_EQ(d.children[0].name, "E");
    EXPECT_EQ(d.children[0].children.at(0).name, "F");
    EXPECT_EQ(d.children[1].name, "G");  // back by one level after F
}

TEST(ParseVdd, SplitsNameAndValueAndTrimsOnlyTrailingCrAndSpace) {
    // The first '=' splits the line and later ones stay in the value; spaces around it are kept.
    // Trimming at the end removes carriage returns and spaces in any mix but stops at a tab, so
    // "v\t \r" becomes "v\t". The literals are split after \xDE because a hex escape would swallow
    // the following 'e' as another digit.
    const struct {
        const char* line;
        std::string name, value;
    } cases[] = {
        {"A=1=2", "A", "1=2"},
        {"A=", "A", ""},
        {"=x", "", "x"},
        {"A = 1", "A ", " 1"},
        {"  Lead=v", "  Lead", "v"},
        {"A=v \r \r\r", "A", "v"},
        {"A=v\t", "A", "v\t"},
        {"A=v\t \r", "A", "v\t"},
        {"\xDE" "ehir=\xC7" "ank\xFDr\xFD", "\xC5\x9E" "ehir", "\xC3\x87" "ank\xC4\xB1r\xC4\xB1"},
    };
    for (const auto& c : cases) {
        const VddNode root = parse_vdd(c.line);
        ASSERT_EQ(root.children.size(), 1u) << c.line;
        EXPECT_EQ(root.children[0].name, c.name) << c.line;
        EXPECT_EQ(root.children[0].value, c.value) << c.line;
    }
}

TEST(ParseVdd, ReportsTheFirstBadLineByItsNumber) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"A=1\n\t\tB=2", "QV.vdd line 2: unexpected indentation"},
        {"\tA=1", "QV.vdd line 1: unexpected indentation"},
        {"A=1\n\t", "QV.vdd line 2: missing '='"},
        {"A=1\n\t  \r", "QV.vdd line 2: missing '='"},
        {"A=1\nnoequals\n", "QV.vdd line 2: missing '='"},
        {"\nbad", "QV.vdd line 2: missing '='"},
        {"\r\n  \r\n\r\nbad\r\n", "QV.vdd line 4: missing '='"},
        // A line that breaks both rules reports the missing '='.
        {"A=1\n\t\tnoequals", "QV.vdd line 2: missing '='"},
        // Only the first error counts.
        {"A=1\n\t\tB=2\nbad", "QV.vdd line 2: unexpected indentation"},
        // Spaces are not indentation; they belong to the name.
        {"A=1\n\t B=2\n\t\t\tC=3", "QV.vdd line 3: unexpected indentation"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.text), c.message) << c.text;
}

TEST(ParseVdd, DepthMayDropSeveralLevelsAtOnce) {
    // E drops from depth three straight to the top. F then has to land under E; a parent
    // remembered from before the drop would put it under A.
    const VddNode root = parse_vdd("A=\n\tB=\n\t\tC=\n\t\t\tD=\nE=\n\tF=");
    ASSERT_EQ(root.children.size(), 2u);
    EXPECT_EQ(root.children[1].name, "E");
    EXPECT_EQ(root.children[1].children.at(0).name, "F");
}

TEST(ParseVdd, KeepsEveryNodeWhileSiblingListsGrow) {
    // Many siblings, each with children, make the child vectors reallocate
    // while the parser still appends below them.
    std::string text;
    for (int i = 0; i < 200; ++i) {
        text += "N" + std::to_string(i) + "=" + std::to_string(i) + "\n";
        // The value encodes both parent and child, so a node attached in the wrong place shows up
        // as a wrong number: K2 under N137 holds 137 * 10 + 2 = 1372. A parser that kept a pointer
        // to a parent across a reallocation would lose nodes here.
        for (int j = 0; j < 3; ++j) text += "\tK" + std::to_string(j) + "=" + std::to_string(i * 10 + j) + "\n";
    }
    const VddNode root = parse_vdd(text);
    ASSERT_EQ(root.children.size(), 200u);
    EXPECT_EQ(root.number("N137-K2"), 1372.0);
    EXPECT_EQ(root.text("N199-K0", ""), "1990");
}

// The tree is parsed anew for each test and is const, so lookups can't change it.
class VddLookup : public ::testing::Test {
protected:
    // Each row under Sedan is one form of number or text that the tests below read. The order of
    // Boy and boy matters, because the first match must win, and the row with an empty name is
    // there for paths with a leading dash.
    const VddNode root = parse_vdd(
        "Arabalar=\r\n"
        "\tBoy=4,25\r\n"
        "\tboy=9\r\n"
        "\tSedan=\r\n"
        "\t\tTeker=0.35\r\n"
        "\t\tRenk=12abc\r\n"
        "\t\tBosluk=   7\r\n"
        "\t\tSekme=\t7\r\n"
        "\t\tArti=+3\r\n"
        "\t\tBos=\r\n"
        "\t\tBinlik=1,000\r\n"
        "\t\tUs=1e3\r\n"
        "\t\tTasan=1e999\r\n"
        "\t\tSonsuz=inf\r\n"
        "\t\tSayiDegil=NaN\r\n"
        "\t\tEksi=-2.5e-1x\r\n"
        "\t\tMetin=abc\r\n"
        "=bos ad\r\n"
        "\tic=derin\r\n"
        "\xDE" "ehir=buyuk\r\n"
        "Logo=False\r\n");
};

TEST_F(VddLookup, ChildIgnoresAsciiCaseOnlyAndTakesTheFirstMatch) {
    const VddNode* arabalar = root.child("ARABALAR");
    ASSERT_NE(arabalar, nullptr);
    ASSERT_NE(arabalar->child("BOY"), nullptr);
    EXPECT_EQ(arabalar->child("BOY")->value, "4,25");  // first of Boy and boy
    EXPECT_EQ(arabalar->child("Yok"), nullptr);
    // The start of a name is not enough; the whole name has to match.
    EXPECT_EQ(arabalar->child("Bo"), nullptr);
    // Capital S with cedilla is stored; small s with cedilla does not match it.
    EXPECT_NE(root.child("\xC5\x9E" "ehir"), nullptr);
    EXPECT_EQ(root.child("\xC5\x9F" "ehir"), nullptr);
    ASSERT_NE(root.child(""), nullptr);
    EXPECT_EQ(root.child("")->value, "bos ad");
}

TEST_F(VddLookup, AtFollowsDashSeparatedNames) {
    // Nodes are compared by address: a lookup gives a pointer into the tree, and the empty path
    // gives the starting node itself. One trailing dash is ignored, but a double dash in the
    // middle asks for a child with an empty name, which Arabalar doesn't have.
    EXPECT_EQ(root.at(""), &root);
    EXPECT_EQ(root.at("Arabalar-"), root.child("Arabalar"));
    ASSERT_NE(root.at("arabalar-sedan-teker"), nullptr);
    EXPECT_EQ(root.at("arabalar-sedan-teker")->value, "0.35");
    EXPECT_EQ(root.at("Arabalar-Yok-Teker"), nullptr);
    EXPECT_EQ(root.at("Arabalar-Sedan-Teker-Daha"), nullptr);
    // A leading dash asks for a child with an empty name.
    ASSERT_NE(root.at("-ic"), nullptr);
    EXPECT_EQ(root.at("-ic")->value, "derin");
    EXPECT_EQ(root.at("Arabalar--Teker"), nullptr);
}

TEST_F(VddLookup, NumberReadsTheLeadingNumberOfTheValue) {
    // A comma is read as the decimal sign, so "4,25" is 4.25 and "1,000" is 1, not a thousand.
    // Leading spaces are skipped, but a tab or a plus sign is refused. Reading stops at the first
    // character that doesn't fit: "-2.5e-1x" gives -0.25. A value too large for a double gives no
    // number, the same result as a missing node.
    const struct {
        const char* path;
        std::optional<double> expected;
    } cases[] = {
        {"Arabalar-Boy", 4.25},
        {"Arabalar-Sedan-Teker", 0.35},
        {"Arabalar-Sedan-Renk", 12.0},
        {"Arabalar-Sedan-Bosluk", 7.0},
        {"Arabalar-Sedan-Sekme", std::nullopt},
        {"Arabalar-Sedan-Arti", std::nullopt},
        {"Arabalar-Sedan-Bos", std::nullopt},
        {"Arabalar-Sedan-Binlik", 1.0},
        {"Arabalar-Sedan-Us", 1000.0},
        {"Arabalar-Sedan-Tasan", std::nullopt},
        {"Arabalar-Sedan-Eksi", -0.25},
        {"Arabalar-Sedan-Metin", std::nullopt},
        {"Arabalar-Sedan-Yok", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(root.number(c.path), c.expected) << c.path;
}

// Kept out of the table above because NaN never equals itself. Infinity comes only from a value
// that spells it, not from overflow, so users of the number have to expect both.
TEST_F(VddLookup, NumberAcceptsInfinityAndNan) {
    const auto inf = root.number("Arabalar-Sedan-Sonsuz");
    ASSERT_TRUE(inf.has_value());
    EXPECT_TRUE(std::isinf(*inf));
    const auto nan = root.number("Arabalar-Sedan-SayiDegil");
    ASSERT_TRUE(nan.has_value());
    EXPECT_TRUE(std::isnan(*nan));
}

TEST_F(VddLookup, TextFallsBackOnlyForAMissingNode) {
    EXPECT_EQ(root.text("Logo", "True"), "False");
    EXPECT_EQ(root.text("logo", "True"), "False");
    // A node that exists with an empty value returns that empty value, not the fallback; number()
    // gives nothing in both situations.
    EXPECT_EQ(root.text("Arabalar-Sedan-Bos", "yedek"), "");
    EXPECT_EQ(root.text("Arabalar-Sedan-Yok", "yedek"), "yedek");
}

}  // namespace
}  // namespace kvr
