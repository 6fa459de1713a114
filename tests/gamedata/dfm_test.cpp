/*
 * Assembles small binary form streams from string pieces, parses them and checks the resulting
 * object tree or the exact error text. The helpers nest: length-prefixed names and typed values
 * make properties, properties and children make components, and stream() puts the signature in
 * front of the root. The first tests cover values, structure, errors and the depth limit; the
 * later ones query a parsed tree through find, num, text and image. Expected error offsets count
 * from the start of the stream, signature included, so they shift whenever a piece changes length.
 */
#include "gamedata/dfm.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "gamedata/bytes.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using namespace std::string_literals;

using Bytes = std::vector<std::uint8_t>;

// Stream pieces as strings of raw bytes.
std::string b(std::initializer_list<int> bytes) {
    std::string s;
    for (int v : bytes) s.push_back(static_cast<char>(v));
    return s;
}
// The length goes into a single byte, so a text must stay within 255 bytes for the prefix to be
// right.
std::string sstr(std::string_view s) { return static_cast<char>(s.size()) + std::string(s); }
// One field written by `write`, as raw characters.
template <typename Write>
std::string field(Write write) {
    Bytes out;
    // Writing through ByteWriter gives multi-byte numbers the lowest-byte-first order the parser
    // reads.
    ByteWriter w(out);
    write(w);
    return std::string(out.begin(), out.end());
}
std::string le32(std::uint32_t v) { return field([v](ByteWriter& w) { w.u32(v); }); }
std::string le64(std::uint64_t v) { return field([v](ByteWriter& w) { w.u64(v); }); }
// The value must begin with its type byte; for example b({2, 7}) is an int8 holding 7.
std::string prop(std::string_view name, std::string_view value) { return sstr(name) + std::string(value); }
std::string comp(std::string_view cls, std::string_view name, std::string_view props = "",
                 std::string_view children = "") {
    // The first zero ends the property list and the second ends the child list, so both are
    // present even when the lists are empty: comp("T", "F") is 6 bytes.
    return sstr(cls) + sstr(name) + std::string(props) + '\0' + std::string(children) + '\0';
}
Bytes stream(std::string_view root) {
    // The four signature bytes put the root's class name at offset 4.
    const std::string s = "TPF0" + std::string(root);
    return Bytes(s.begin(), s.end());
}
DfmObject parse(std::string_view root) { return parse_dfm(stream(root)); }

// Takes the complete stream, so that a test can also damage the signature; the overload below adds
// a valid one.
std::string error_of(const Bytes& s) {
    return test::error_of<std::runtime_error>([&] { parse_dfm(s); });
}
std::string error_of(std::string_view root) { return error_of(stream(root)); }

std::string double_bits(double d) { return field([d](ByteWriter& w) { w.f64(d); }); }

// Each value type is decoded to one of the alternatives of DfmValue. Lists and collections are
// read through to their end but leave only the integer 0. Currency is an integer count of 1/10000,
// so 5 becomes 0.0005. In a wide string 'A' and 0x7F stay as they are, while 0x00F0 and 0x011F
// each become a question mark.
TEST(ParseDfm, EveryValueType) {
    // An extended value is mantissa times a power of two: exponent word 0x4000 means 2^1 and
    // mantissa 0xA000000000000000 means 1.25, giving 2.5. Exponent 0x7FFF gets no special
    // treatment as a NaN, so the result is too large for a double and becomes infinity.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* what;
        std::string payload;  // type byte and payload
        DfmValue expected;
    } cases[] = {
        {"null", b({0}), std::int64_t{0}},
        {"list", b({1, 2, 7, 6}) + sstr("x") + b({0}), std::int64_t{0}},
        {"empty list", b({1, 0}), std::int64_t{0}},
        {"int8 -1", b({2, 0xFF}), std::int64_t{-1}},
        {"int8 100", b({2, 100}), std::int64_t{100}},
        {"int16 -1", b({3, 0xFF, 0xFF}), std::int64_t{-1}},
        {"int16 300", b({3, 0x2C, 0x01}), std::int64_t{300}},
        {"int32 -1", b({4}) + le32(0xFFFFFFFF), std::int64_t{-1}},
        {"int32 70000", b({4}) + le32(70000), std::int64_t{70000}},
        {"extended 1", b({5}) + le64(1ull << 63) + b({0xFF, 0x3F}), 1.0},
        {"extended -1", b({5}) + le64(1ull << 63) + b({0xFF, 0xBF}), -1.0},
        {"extended 0", b({5}) + le64(0) + b({0, 0}), 0.0},
        {"extended 2.5", b({5}) + le64(0xA000000000000000ull) + b({0x00, 0x40}), 2.5},
        {"extended nan pattern overflows", b({5}) + le64(0xC000000000000000ull) + b({0xFF, 0x7F}), inf},
        {"cp1254 string", b({6}) + sstr("\xF0" "a\xFD"), std::string("\xC4\x9F" "a\xC4\xB1")},
        {"ident unconverted", b({7}) + sstr("clRed\xF0"), std::string("clRed\xF0")},
        {"false", b({8}), std::int64_t{0}},
        {"true", b({9}), std::int64_t{1}},
        {"binary", b({10}) + le32(3) + b({0, 0xFF, 7}), Bytes{0, 0xFF, 7}},
        {"empty binary", b({10}) + le32(0), Bytes{}},
        {"set", b({11}) + sstr("fsBold") + sstr("fsItalic") + b({0}), std::string("fsBold,fsItalic")},
        {"empty set", b({11, 0}), std::string()},
        {"long string", b({12}) + le32(3) + "\xDD" "ab", std::string("\xC4\xB0" "ab")},
        {"nil", b({13}), std::int64_t{0}},
        {"collection", b({14, 1}) + prop("A", b({2, 1})) + b({0}) + b({2, 5, 1}) + b({0}) + b({0}), std::int64_t{0}},
        {"empty collection", b({14, 0}), std::int64_t{0}},
        {"single 1.5", b({15}) + le32(0x3FC00000), 1.5},
        {"currency 5", b({16}) + le64(5), 0.0005},
        {"currency -12345678", b({16}) + le64(static_cast<std::uint64_t>(-123456780000ll)), -12345678.0},
        {"date", b({17}) + double_bits(45000.25), 45000.25},
        {"wide string", b({18}) + le32(4) + b({'A', 0, 0xF0, 0, 0x1F, 0x01, 0x7F, 0}), std::string("A??\x7F")},
        {"int64", b({19}) + le64(0x8000000000000001ull), std::int64_t{-9223372036854775807ll}},
        {"utf8 string", b({20}) + le32(2) + "\xC4\x9F", std::string("\xC4\x9F")},
        {"double", b({21}) + double_bits(-0.125), -0.125},
    };
    for (const auto& c : cases) {
        // The second property guards the length of the first: a value that used one byte too few
        // or too many would throw the parser out of step, and "After" would not come out as 42.
        const DfmObject root = parse(comp("TForm", "F", prop("P", c.payload) + prop("After", b({2, 42}))));
        // Stops the test here if the property is missing, since at() would throw without naming
        // the case.
        ASSERT_TRUE(root.properties.contains("P")) << c.what;
        EXPECT_EQ(root.properties.at("P"), c.expected) << c.what;
        EXPECT_EQ(root.num("After", 0), 42) << c.what << ": reading went on after the value";
    }
}

TEST(ParseDfm, SurrogatePairsBecomeTwoQuestionMarks) {
    // The count 2 is in 16-bit units, not bytes. The units 0xD83D and 0xDE00 are converted one at
    // a time, hence two marks for one character.
    const auto root = parse(comp("T", "", prop("W", b({18}) + le32(2) + b({0x3D, 0xD8, 0x00, 0xDE}))));
    EXPECT_EQ(root.text("W"), "??");
}

TEST(ParseDfm, ComponentsPropertiesAndChildren) {
    // Some children carry a prefix byte from 0xF0 upwards before the class name. After 0xF2 an
    // integer value follows, here the int8 3 written as 2, 3, and it must be consumed before the
    // class name; 0xF1 and 0xF4 have nothing after them. "Left" is first 300 (0x012C), then 7.
    const auto root = parse(comp("TGirisForm", "GirisForm",
                                 prop("Left", b({3, 0x2C, 0x01})) + prop("Caption", b({6}) + sstr("Giri\xFE")) +
                                     prop("Left", b({2, 7})),
                                 comp("TLabel", "Label1", prop("Caption", b({6}) + sstr("a"))) +
                                     b({0xF2, 2, 3}) + comp("TPanel", "Panel1", "", comp("TLabel", "Label2")) +
                                     b({0xF1}) + comp("TMemo", "") + b({0xF4}) + comp("TButton", "Button1")) +
                            "trailing bytes are ignored");
    EXPECT_EQ(root.class_name, "TGirisForm");
    EXPECT_EQ(root.name, "GirisForm");
    EXPECT_EQ(root.num("Left", 0), 7) << "the later of two same-named properties wins";
    EXPECT_EQ(root.text("Caption"), "Giri\xC5\x9F");
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[1].class_name, "TPanel");
    ASSERT_EQ(root.children[1].children.size(), 1u);
    EXPECT_EQ(root.children[1].children[0].name, "Label2");
    // An empty object name is valid and does not end the child list; an empty class name position,
    // the zero byte, does.
    EXPECT_EQ(root.children[2].name, "");
    EXPECT_EQ(root.children[3].name, "Button1");
}

TEST(ParseDfm, EmptyRoot) {
    const auto root = parse(comp("TForm", "F") + "junk");
    EXPECT_TRUE(root.properties.empty());
    EXPECT_TRUE(root.children.empty());
}

// Offsets can be traced by adding up the pieces: 4 for the signature, then 2 each for "T", "F" and
// "P" with their length bytes, so the value's type byte is at 10 and its payload at 11. A 4-byte
// length there puts the data at 15. The wide string with count 0x80000000 is reported at 19, after
// its two units at 15 and 17; doubling that count in 32 bits would give 0 and hide the error.
TEST(ParseDfm, Errors) {
    const struct {
        const char* what;
        Bytes input;
        const char* error;
    } cases[] = {
        {"three bytes", Bytes{'T', 'P', 'F'}, "DFM: missing TPF0 signature"},
        {"wrong signature", Bytes{'T', 'P', 'F', '1', 1, 'T', 0, 0, 0}, "DFM: missing TPF0 signature"},
        {"signature alone", stream(""), "DFM: truncated at 4"},
        {"class name cut", stream(b({5}) + "TFo"), "DFM: truncated at 5"},
        {"no object name", stream(sstr("TForm")), "DFM: truncated at 10"},
        {"property list not ended", stream(sstr("T") + sstr("F")), "DFM: truncated at 8"},
        {"value missing", stream(sstr("T") + sstr("F") + sstr("P")), "DFM: truncated at 10"},
        {"int32 cut", stream(sstr("T") + sstr("F") + sstr("P") + b({4, 1, 2})), "DFM: truncated at 11"},
        {"extended word cut", stream(sstr("T") + sstr("F") + sstr("P") + b({5}) + le64(0) + b({1})),
         "DFM: truncated at 19"},
        {"binary length cut", stream(sstr("T") + sstr("F") + sstr("P") + b({10, 1, 0})), "DFM: truncated at 11"},
        {"binary bytes cut", stream(sstr("T") + sstr("F") + sstr("P") + b({10}) + le32(5) + "ab"),
         "DFM: truncated at 15"},
        {"huge binary length", stream(sstr("T") + sstr("F") + sstr("P") + b({12}) + le32(0xFFFFFFFF) + "ab"),
         "DFM: truncated at 15"},
        {"wide string count wraps in 32 bits", stream(sstr("T") + sstr("F") + sstr("P") + b({18}) + le32(0x80000000) + "a\0b\0"s),
         "DFM: truncated at 19"},
        {"wide string odd byte", stream(sstr("T") + sstr("F") + sstr("P") + b({18}) + le32(1) + "a"),
         "DFM: truncated at 15"},
        {"unknown type", stream(sstr("T") + sstr("F") + sstr("P") + b({22})), "DFM: unknown value type 22 at 10"},
        {"unknown type 255", stream(sstr("T") + sstr("F") + sstr("P") + b({255})), "DFM: unknown value type 255 at 10"},
        {"list not ended", stream(sstr("T") + sstr("F") + sstr("P") + b({1, 2, 1})), "DFM: truncated at 13"},
        {"list type byte last", stream(sstr("T") + sstr("F") + sstr("P") + b({1})), "DFM: truncated at 11"},
        {"collection item without list marker", stream(sstr("T") + sstr("F") + sstr("P") + b({14, 7})),
         "DFM: bad collection item"},
        {"collection item order then no marker", stream(sstr("T") + sstr("F") + sstr("P") + b({14, 2, 0, 2})),
         "DFM: bad collection item"},
        {"collection cut after item", stream(sstr("T") + sstr("F") + sstr("P") + b({14, 1, 0})),
         "DFM: truncated at 13"},
        {"set not ended", stream(sstr("T") + sstr("F") + sstr("P") + b({11}) + sstr("a")), "DFM: truncated at 13"},
        {"child list not ended", stream(comp("T", "F").substr(0, 5)), "DFM: truncated at 9"},
        {"child cut", stream(sstr("T") + sstr("F") + b({0}) + sstr("C")), "DFM: truncated at 11"},
    };
    // The whole message is compared, so the offset is checked as well as the kind of failure.
    for (const auto& c : cases) EXPECT_EQ(error_of(c.input), c.error) << c.what;
}

// Root plus `levels` generations of children, the deepest holding `leaf_props`.
std::string chain(int levels, std::string_view leaf_props = "") {
    // Built from the inside out: the deepest component comes first and each pass wraps it in a new
    // parent.
    std::string s = comp("T", "deepest", leaf_props);
    // The last name made belongs to the root, so chain(2) is L1 holding L0 holding "deepest".
    for (int i = 0; i < levels; ++i) s = comp("T", "L" + std::to_string(i), "", s);
    return s;
}

// With the root at depth 0, depth 64 is the last one accepted. Components, list elements and
// collection item properties share this one count, so a value inside a deep component starts from
// that component's depth.
TEST(ParseDfm, NestingLimit) {
    const auto root = parse(chain(64));
    EXPECT_NE(root.find("deepest"), nullptr);
    EXPECT_EQ(error_of(chain(65)), "DFM: nesting too deep");
    // The list sits at depth 64 in the deepest component, and its int8 element would be at 65.
    EXPECT_EQ(error_of(chain(64, prop("Items", b({1, 2, 1, 0})))), "DFM: nesting too deep");
    // An empty list has no element to read, so nothing goes below depth 64.
    EXPECT_NO_THROW(parse(chain(64, prop("Items", b({1, 0})))));
    // One component fewer leaves room for the element at depth 64.
    EXPECT_NO_THROW(parse(chain(63, prop("Items", b({1, 2, 1, 0})))));
    EXPECT_EQ(error_of(chain(64, prop("Items", b({14, 1}) + prop("A", b({2, 1})) + b({0, 0})))), "DFM: nesting too deep")
        << "collection item properties are read one level deeper";
    // The item has no properties, so the deeper level is never entered.
    EXPECT_NO_THROW(parse(chain(64, prop("Items", b({14, 1, 0, 0})))));
    // Nested lists inside one property count too.
    std::string lists = b({2, 1});
    // Each pass adds a list marker in front and an end byte behind. The outermost list is at depth
    // 0, which puts the int8 inside 65 lists at depth 65.
    for (int i = 0; i < 65; ++i) lists = b({1}) + lists + b({0});
    EXPECT_EQ(error_of(comp("T", "F", prop("P", lists))), "DFM: nesting too deep");
}

TEST(DfmObject, FindSearchesDepthFirstInStreamOrder) {
    // Two labels share a name: the one inside P1 has Tag 1 and the one directly under the form has
    // Tag 2. A search level by level would return the second.
    const auto root = parse(comp("TForm", "Form",
                                 "", comp("TPanel", "P1", "", comp("TLabel", "Dup", prop("Tag", b({2, 1})))) +
                                         comp("TLabel", "Dup", prop("Tag", b({2, 2})))));
    // The search starts with the object itself and returns a pointer into the tree, so the root
    // must outlive the result.
    EXPECT_EQ(root.find("Form"), &root);
    ASSERT_NE(root.find("Dup"), nullptr);
    EXPECT_EQ(root.find("Dup")->num("Tag", 0), 1);
    // Names are matched with regard to case.
    EXPECT_EQ(root.find("dup"), nullptr);
    EXPECT_EQ(root.find("Nothing"), nullptr);
}

TEST(DfmObject, NumAndTextLookOnlyAtMatchingAlternatives) {
    const auto root = parse(comp("T", "F",
                                 prop("Real", b({5}) + le64(0xA000000000000000ull) + b({0x00, 0x40})) +
                                     prop("Big", b({19}) + le64((1ull << 32) + 5)) +
                                     prop("Neg", b({3, 0xFE, 0xFF})) + prop("Str", b({6}) + sstr("12")) +
                                     prop("Bin", b({10}) + le32(1) + "x"),
                                 comp("T", "Child", prop("Own", b({2, 9})))));
    // A real value is not rounded to an integer; the caller's fallback comes back instead.
    EXPECT_EQ(root.num("Real", -3), -3);
    // The value 2^32 + 5 does not fit in 32 bits, and num() keeps the low 32 bits, which are 5.
    EXPECT_EQ(root.num("Big", 0), 5);
    EXPECT_EQ(root.num("Neg", 0), -2);
    // Digits in a text are not converted to a number.
    EXPECT_EQ(root.num("Str", 7), 7);
    EXPECT_EQ(root.num("Own", 11), 11) << "children's properties are not consulted";
    EXPECT_EQ(root.text("Str"), "12");
    EXPECT_EQ(root.text("Neg"), "");
    EXPECT_EQ(root.text("Bin"), "");
    EXPECT_EQ(root.properties.at("Neg").integer(), std::optional<std::int64_t>(-2));
    EXPECT_EQ(root.properties.at("Str").integer(), std::nullopt);
    // A default-made value holds the integer 0, the same as a parsed null.
    EXPECT_EQ(DfmValue{}.integer(), std::optional<std::int64_t>(0));
}

TEST(DfmObject, ImageFindsBmpAndJpegFiles) {
    // This makes 22 bytes and the JPEG below 14; the size fields in the cases repeat these
    // numbers.
    const std::string bmp = "BM" + std::string(20, 'b');
    const std::string jpeg = b({0xFF, 0xD8, 0xFF, 0xE0}) + std::string(10, 'j');
    // Besides the image data, the object gets a string property to show that image() looks only at
    // binary values.
    auto with = [](const std::string& data) {
        return parse(comp("TSpeedButton", "B", prop("Glyph.Data", b({10}) + le32(static_cast<std::uint32_t>(data.size())) + data) +
                                                   prop("Caption", b({6}) + sstr("x"))));
    };
    auto image_of = [](const DfmObject& o, std::string_view p) {
        const auto span = o.image(p);
        // The bytes are copied into a string because the loop below passes a temporary object that
        // is gone after the comparison.
        return std::string(span.begin(), span.end());
    };
    // Two layouts are recognised. A 4-byte size may come first, with "BM" at offset 4; or a
    // length-prefixed class name comes before the size, so after "TBitmap" the image starts at 8 +
    // 4 = 12. A JPEG is accepted only in the second layout. The smallest data that yields an image
    // is 7 bytes, and the same minimum holds for what follows a class name.
    const struct {
        const char* what;
        std::string data;
        std::string expected;
    } cases[] = {
        {"size then bmp", le32(22) + bmp, bmp},
        {"class name, size, bmp", sstr("TBitmap") + le32(22) + bmp, bmp},
        {"class name, size, jpeg", sstr("TJPEGImage") + le32(14) + jpeg, jpeg},
        {"size then jpeg without class name", le32(14) + jpeg, ""},
        {"class name then neither", sstr("TIcon") + le32(4) + "ICON", ""},
        {"shortest bmp form: 7 bytes", le32(3) + "BMx", "BMx"},
        {"six bytes never", le32(2) + "BM", ""},
        {"class name longer than the data", b({200}) + "abcdefgh", ""},
        {"class name with six bytes after it", sstr("TB") + le32(0) + "BM", ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(image_of(with(c.data), "Glyph.Data"), c.expected) << c.what;
    const auto o = with(le32(22) + bmp);
    // A property of another type and an absent one both give an empty result, not an exception.
    EXPECT_TRUE(o.image("Caption").empty());
    EXPECT_TRUE(o.image("Missing").empty());
}

}  // namespace
}  // namespace kvr
