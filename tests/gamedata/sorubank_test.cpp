/*
 * Builds question records byte by byte and checks what parse_sorubank reads back from them. A
 * RecordSpec goes through record(), which lays its fields into one zeroed fixed-size buffer, and
 * concat() joins such buffers into a whole file. The tests compare the parsed questions with UTF-8
 * text, or pass bad input through error_of() and compare the message. Expected sizes and offsets
 * are written as plain numbers, so a change to the layout has to be made here too.
 */
#include "gamedata/sorubank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "gamedata/bytes.h"
#include "tests/support/test_support.h"

namespace kvr {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One record with the given fields; texts are Windows-1254 bytes.
struct RecordSpec {
    std::int32_t number = 0;
    std::string text;
    std::string answers[3];
    std::string category;
    std::uint8_t extra = 0;
};

// Writes a length byte and then the text, with no terminator. The caller keeps s within its area:
// up to 255 bytes for the text and answers, 20 for the category, since a longer one would run into
// the next field.
void put_short(Bytes& rec, std::size_t offset, const std::string& s) {
    rec[offset] = static_cast<std::uint8_t>(s.size());
    std::memcpy(rec.data() + offset + 1, s.data(), s.size());
}

Bytes record(const RecordSpec& spec) {
    // Zero filling makes unset strings read as length 0 and leaves the tail after byte 1049 blank.
    Bytes rec(kSoruBankRecordSize, 0);
    put_u32(rec, 0, static_cast<std::uint32_t>(spec.number));
    put_short(rec, 4, spec.text);
    put_short(rec, 260, spec.answers[0]);
    put_short(rec, 516, spec.answers[1]);
    put_short(rec, 772, spec.answers[2]);
    // The length sits at 1028 and the characters at 1029 to 1048, directly before the extra byte
    // at 1049.
    put_short(rec, 1028, spec.category);
    rec[1049] = spec.extra;
    return rec;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

std::string error_of(const Bytes& bytes) {
    return test::error_of<std::runtime_error>([&] { parse_sorubank(bytes); });
}

TEST(ParseSorubank, ReadsEveryFieldInFileOrder) {
    const Bytes file = concat({
        record({7, "Soru bir?", {"Do\xF0ru", "Yanl\xFD\xFE", "Belki"}, "Ehliyet", 3}),
        record({-1, "\xDE" "of\xF6r", {"a", "", "c\x81"}, "Levha", 255}),
    });
    const auto qs = parse_sorubank(file);
    ASSERT_EQ(qs.size(), 2u);
    EXPECT_EQ(qs[0].number, 7);
    EXPECT_EQ(qs[0].text, "Soru bir?");
    // One input byte can become two: F0 turns into C4 9F, so five stored bytes give six here.
    EXPECT_EQ(qs[0].answers[0], "Do\xC4\x9Fru");
    EXPECT_EQ(qs[0].answers[1], "Yanl\xC4\xB1\xC5\x9F");
    EXPECT_EQ(qs[0].answers[2], "Belki");
    EXPECT_EQ(qs[0].category, "Ehliyet");
    EXPECT_EQ(qs[0].extra, 3);
    EXPECT_EQ(qs[1].number, -1);  // FF FF FF FF is signed
    EXPECT_EQ(qs[1].text, "\xC5\x9E" "of\xC3\xB6r");
    EXPECT_EQ(qs[1].answers[1], "");
    EXPECT_EQ(qs[1].answers[2], "c?");  // 0x81 has no character
    EXPECT_EQ(qs[1].category, "Levha");
    EXPECT_EQ(qs[1].extra, 255);
}

TEST(ParseSorubank, AllZeroRecordIsOneEmptyQuestion) {
    const auto qs = parse_sorubank(Bytes(1310, 0));
    ASSERT_EQ(qs.size(), 1u);
    EXPECT_EQ(qs[0].number, 0);
    EXPECT_EQ(qs[0].text, "");
    for (const auto& a : qs[0].answers) EXPECT_EQ(a, "");
    EXPECT_EQ(qs[0].category, "");
    EXPECT_EQ(qs[0].extra, 0);
}

TEST(ParseSorubank, OnlyTheCountedBytesOfAnAreaAndNoTrailingBytesMatter) {
    Bytes rec = record({1, "abc", {"x", "y", "z"}, "Ehliyet", 2});
    // Bytes after the counted text and the unread tail of the record.
    std::memcpy(rec.data() + 5 + 3, "defg", 4);
    // The count is at 4 and the text starts at 5, so "defg" above lands at 8, right behind "abc";
    // ignoring the count would show it.
    for (std::size_t i = 1050; i < 1310; ++i) rec[i] = static_cast<std::uint8_t>(i);
    const auto qs = parse_sorubank(rec);
    ASSERT_EQ(qs.size(), 1u);
    EXPECT_EQ(qs[0].text, "abc");
    EXPECT_EQ(qs[0].category, "Ehliyet");
    EXPECT_EQ(qs[0].extra, 2);
}

TEST(ParseSorubank, CategoryOfTwentyBytesIsAccepted) {
    const auto qs = parse_sorubank(record({1, "q", {"a", "b", "c"}, std::string(20, 'K'), 0}));
    EXPECT_EQ(qs.at(0).category, std::string(20, 'K'));
}

TEST(ParseSorubank, RejectsBadFiles) {
    Bytes long_category = concat({record({1, "ok", {"a", "b", "c"}, "Ehliyet", 0}), record({2, "q", {}, "", 0})});
    // Only the second record's length byte changes, to one more than the 20 that fit; the first
    // record stays valid.
    long_category[1310 + 1028] = 21;
    // Zero bytes are refused as well, although 0 divides evenly by 1310.
    const struct {
        const char* what;
        Bytes bytes;
        std::string message;
    } cases[] = {
        {"empty", {}, "SoruBank: size 0 is not a multiple of 1310"},
        {"one short", Bytes(1309, 0), "SoruBank: size 1309 is not a multiple of 1310"},
        {"one over", Bytes(1311, 0), "SoruBank: size 1311 is not a multiple of 1310"},
        {"category of 21 in the second record", long_category, "SoruBank: string length 21 exceeds capacity"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(c.bytes), c.message) << c.what;
}

}  // namespace
}  // namespace kvr
