/*
 * Round-trips values through ByteWriter and ByteReader, then drives the reader past its limits and
 * compares whole error messages. A writer appends to a vector the caller owns; a reader walks
 * bytes with a cursor and throws std::runtime_error with a text built from the prefix and pattern
 * given to its constructor. Windows narrow the readable range but keep counting offsets from the
 * start of the file. The put functions differ: they overwrite bytes already in the buffer and
 * throw std::out_of_range.
 */
#include "gamedata/bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kvr {
namespace {

using Bytes = std::vector<std::uint8_t>;

std::string error_of(const std::function<void()>& read) { return test::error_of<std::runtime_error>(read); }

TEST(ByteReader, ReadsLittleEndianFieldsInOrder) {
    Bytes data;
    ByteWriter w(data);
    w.u8(0xAB);
    w.u16(0x1234);
    w.u32(0xDEADBEEF);
    w.u64(0x0102030405060708ull);
    w.i16(-2);
    w.i32(-70000);
    w.f32(1.5f);
    w.f64(-0.25);
    w.text("ab");
    // text() adds no terminator, so this byte supplies the one zero_terminated() looks for; "ab"
    // thus takes 3 of the 36 bytes.
    w.u8(0);
    EXPECT_EQ(data.size(), 1u + 2 + 4 + 8 + 2 + 4 + 4 + 8 + 3);
    EXPECT_EQ((Bytes{data[1], data[2]}), (Bytes{0x34, 0x12})) << "lowest byte first";

    ByteReader r(data, "T: ");
    EXPECT_EQ(r.u8(), 0xAB);
    EXPECT_EQ(r.u16(), 0x1234);
    EXPECT_EQ(r.u32(), 0xDEADBEEFu);
    EXPECT_EQ(r.u64(), 0x0102030405060708ull);
    EXPECT_EQ(r.i16(), -2);
    EXPECT_EQ(r.i32(), -70000);
    EXPECT_EQ(r.f32(), 1.5f);
    EXPECT_EQ(r.f64(), -0.25);
    EXPECT_EQ(r.pos(), data.size() - 3);
    EXPECT_EQ(r.zero_terminated(), "ab");
    EXPECT_TRUE(r.at_end());
    // Reads at an offset leave the cursor.
    EXPECT_EQ(r.u32_at(3), 0xDEADBEEFu);
    // Offset 15 is 1 + 2 + 4 + 8, the start of the i16 field.
    EXPECT_EQ(r.i16_at(15), -2);
    EXPECT_EQ(r.pos(), data.size());
}

TEST(ByteReader, ReadsPastTheEndFailWithTheReadersOwnText) {
    // No byte here is zero, so the search for a terminator runs to the end and reports offset 6.
    const Bytes data{1, 2, 3, 4, 5, 6};
    const struct {
        const char* what;
        std::function<void(ByteReader&)> read;
        // For reads of a given size this is where the failing read began, not where the data ran
        // out: after u8(), take(6) reports 1.
        std::string offset;
    } cases[] = {
        {"u32 with three bytes left", [](ByteReader& r) { r.skip(3); r.u32(); }, "3"},
        {"u64 of six bytes", [](ByteReader& r) { r.u64(); }, "0"},
        {"u16 at the end", [](ByteReader& r) { r.seek(6); r.u16(); }, "6"},
        {"peek at the end", [](ByteReader& r) { r.seek(6); r.peek(); }, "6"},
        {"take past the end", [](ByteReader& r) { r.u8(); r.take(6); }, "1"},
        {"no zero byte", [](ByteReader& r) { r.zero_terminated(); }, "6"},
        {"u32 at 4", [](ByteReader& r) { r.u32_at(4); }, "4"},
        {"bytes far past the end", [](ByteReader& r) { r.bytes_at(100, 1); }, "100"},
        {"offset near 2^64 does not wrap", [](ByteReader& r) { r.u32_at(std::numeric_limits<std::uint64_t>::max() - 1); },
         std::to_string(std::numeric_limits<std::uint64_t>::max() - 1)},
        {"huge length does not wrap", [](ByteReader& r) { r.u8(); r.take(std::numeric_limits<std::uint64_t>::max()); }, "1"},
        {"seek past the end", [](ByteReader& r) { r.seek(7); }, "7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] {
                      // Each case needs a fresh reader because the reads move the cursor.
                      ByteReader r(data, "X: ", "cut at {}");
                      c.read(r);
                  }),
                  "X: cut at " + c.offset)
            << c.what;
        EXPECT_EQ(error_of([&] {
                      ByteReader r(data, "PE: ");
                      c.read(r);
                  }),
                  "PE: truncated")
            << c.what << ": without a place for the offset";
    }
    EXPECT_EQ(error_of([&] { ByteReader(data, "X: ").fail("bad thing"); }), "X: bad thing");
}

TEST(ByteReader, AWindowKeepsFileOffsetsAndItsOwnEnd) {
    Bytes data(16);
    // Each byte equals its own offset, so a value shows where it was read: 0x0504 comes from
    // offsets 4 and 5.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    const ByteReader file(data, "3DS: ", "truncated chunk at offset {}");
    ByteReader w = file.window(4, 10);
    EXPECT_EQ(w.pos(), 4u);
    EXPECT_EQ(w.remaining(), 6u);
    EXPECT_EQ(w.u16(), 0x0504);
    EXPECT_EQ(w.u32(), 0x09080706u);
    // The two reads above used 2 + 4 bytes, which leaves the cursor at 10, where the file itself
    // still has data.
    EXPECT_EQ(error_of([&] { w.u8(); }), "3DS: truncated chunk at offset 10") << "the window's end, not the file's";
    EXPECT_EQ(error_of([&] { w.u8_at(3); }), "3DS: truncated chunk at offset 3") << "nor before its start";
    ByteReader inner = file.window(4, 10);
    inner.skip(2);
    EXPECT_EQ(inner.rest().pos(), 6u);
    EXPECT_EQ(inner.rest().end(), 10u);
    EXPECT_EQ(error_of([&] { file.window(12, 20); }), "3DS: truncated chunk at offset 12");
    EXPECT_EQ(error_of([&] { file.window(8, 4); }), "3DS: truncated chunk at offset 8");
    EXPECT_EQ(error_of([&] { w.window(2, 8); }), "3DS: truncated chunk at offset 2") << "within its own window only";
}

TEST(ByteWriter, PutOverwritesFieldsInPlaceWithinTheBuffer) {
    // The filler shows that bytes 2 and 3, between the two fields, stay untouched.
    Bytes data(8, 0xEE);
    put_u16(data, 0, 0xBEEF);
    put_u32(data, 4, 0x11223344);
    EXPECT_EQ(data, (Bytes{0xEF, 0xBE, 0xEE, 0xEE, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_THROW(put_u32(data, 5, 0), std::out_of_range);
    EXPECT_THROW(put_u16(data, 7, 0), std::out_of_range);
    // Adding the field's 4 bytes to 2^64 - 2 in 64 bits gives 2, which would pass a plain
    // comparison with the size 8.
    EXPECT_THROW(put_u32(data, std::numeric_limits<std::uint64_t>::max() - 1, 0), std::out_of_range);
    EXPECT_EQ(data.size(), 8u);
}

}  // namespace
}  // namespace kvr
