/*
 * Checks the Windows-1254 table and the two conversions built around it, then ASCII lowercasing.
 * The table has to be free of duplicates for a code point to lead back to one byte, which the
 * round trip then confirms for the bytes that have a mapping. Characters without a counterpart
 * become question marks instead of errors.
 */
#include "gamedata/text.h"

#include <gtest/gtest.h>

#include <set>

namespace kvr {
namespace {

TEST(Cp1254Table, HoldsTheCodePageWithItsSevenGaps) {
    const struct {
        unsigned byte;
        std::uint32_t code_point;
    } rows[] = {{0x80, 0x20AC}, {0x8A, 0x0160}, {0xA0, 0x00A0}, {0xD0, 0x011E}, {0xDD, 0x0130},
                {0xDE, 0x015E}, {0xF0, 0x011F}, {0xFD, 0x0131}, {0xFE, 0x015F}, {0xFF, 0x00FF}};
    // The table covers only the upper half of the code page, so byte 0x80 is entry 0.
    for (const auto& r : rows) EXPECT_EQ(kCp1254[r.byte - 0x80], r.code_point) << std::hex << r.byte;
    std::set<std::uint32_t> seen;
    int unmapped = 0;
    for (unsigned b = 0x80; b <= 0xFF; ++b) {
        const std::uint32_t c = kCp1254[b - 0x80];
        // Zero marks a byte without a character. It is left out of the duplicate test, where the
        // second gap would otherwise count as a repeat.
        if (c == 0) {
            ++unmapped;
            continue;
        }
        EXPECT_GE(c, 0x80u);
        EXPECT_TRUE(seen.insert(c).second) << "duplicate code point at " << std::hex << b;
    }
    EXPECT_EQ(unmapped, 7);
    for (unsigned b : {0x81u, 0x8Du, 0x8Eu, 0x8Fu, 0x90u, 0x9Du, 0x9Eu}) EXPECT_EQ(kCp1254[b - 0x80], 0u);
}

TEST(Cp1254ToUtf8, ConvertsEachByte) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"\x80", "\xE2\x82\xAC"},
        {"\xD0", "\xC4\x9E"},
        {"\xFD", "\xC4\xB1"},
        {"\x81", "?"},
        {"abc", "abc"},
        {std::string("a\0b", 3), std::string("a\0b", 3)},
        {"\xDE" "O" "F\xD6R", "\xC5\x9E" "OF\xC3\x96R"},  // ŞOFÖR
    };
    for (const auto& c : cases) EXPECT_EQ(cp1254_to_utf8(c.in), c.out);
}

TEST(Utf8ToCp1254, DecodesLeniently) {
    // In C3 41 the second byte contributes its low six bits whatever its top bits are: 3 * 64 + 1
    // = 0xC1. Bytes that cannot be decoded give one question mark each.
    const struct {
        std::string in, out;
    } cases[] = {
        {"\xC4\x9F", "\xF0"},
        {"\xE2\x82\xAC", "\x80"},
        {"\xC3\x90", "?"},                 // U+00D0 is not in the code page
        {"\xC3\x41", "\xC1"},              // continuation byte not tested
        {"x\xC3", "x?"},                   // lone trailing lead byte
        {"\xE2\x82", "??"},                // cut-off three-byte form
        {"\xF0\x9F\x98\x80", "????"},      // four-byte character
        {"\x80", "?"},                     // stray continuation byte
        {"plain", "plain"},
    };
    for (const auto& c : cases) EXPECT_EQ(utf8_to_cp1254(c.in), c.out) << c.in;
}

TEST(Cp1254RoundTrip, EveryMappedByteComesBack) {
    std::string all;
    for (int b = 0; b < 256; ++b) {
        // A gap turns into a question mark and could not come back as itself.
        if (b >= 0x80 && kCp1254[b - 0x80] == 0) continue;
        all.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(utf8_to_cp1254(cp1254_to_utf8(all)), all);
}

TEST(ToLowerAscii, LowersOnlyAsciiLetters) {
    EXPECT_EQ(to_lower_ascii("Data\\SoruBank.DAT"), "data\\sorubank.dat");
    // The characters @, [, ` and { stand directly beside the two letter ranges, so a bound that is
    // off by one would show.
    EXPECT_EQ(to_lower_ascii("\xC4\xB0\xC4\x9E@[`{"), "\xC4\xB0\xC4\x9E@[`{");
    EXPECT_EQ(to_lower_ascii("AZ az"), "az az");
}

}  // namespace
}  // namespace kvr
