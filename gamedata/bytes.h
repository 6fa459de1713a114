// Little-endian binary fields, as all of the game's binary formats store
// them: ByteReader reads them from bytes in memory, every read checked
// against the reader's end; ByteWriter appends them to a byte vector, and
// put_u16 / put_u32 overwrite fields already in place.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// A cursor over a span of bytes. Reads at the cursor move it; reads at an
// offset (the _at forms) leave it. Offsets are always counted from the start
// of the span the reader was made for, also in a window of it, and taken as
// 64-bit numbers so that no stored offset can wrap around.
//
// A read that does not lie wholly before the reader's end throws
// std::runtime_error: the reader's prefix (the format's own, e.g. "PE: "),
// then its truncation text, in which "{}" stands for the offset where the
// failing read starts ("truncated at {}" gives "truncated at 12").
class ByteReader {
public:
    // The prefix and the text are kept as views: pass texts that outlive
    // the reader (string literals).
    ByteReader(std::span<const std::uint8_t> bytes, std::string_view prefix,
               std::string_view truncated_text = "truncated");

    // The same bytes limited to [begin, end), the cursor at begin; the
    // window must lie within this reader's own.
    ByteReader window(std::uint64_t begin, std::uint64_t end) const;
    // The window from the cursor to the end.
    ByteReader rest() const { return window(pos_, end_); }

    std::uint64_t pos() const { return pos_; }
    std::uint64_t end() const { return end_; }
    std::uint64_t remaining() const { return end_ - pos_; }
    bool at_end() const { return pos_ >= end_; }
    // Moves the cursor to an offset within the reader (the end included).
    void seek(std::uint64_t at);

    // Whether n bytes from `at` lie within the reader.
    bool fits(std::uint64_t at, std::uint64_t n) const { return at <= end_ && end_ - at >= n && at >= begin_; }
    // Throws the truncation error unless n bytes remain at the cursor.
    void need(std::uint64_t n) const { need_at(pos_, n); }
    // Throws the truncation error (offset `at`) unless n bytes from `at` fit.
    void need_at(std::uint64_t at, std::uint64_t n) const {
        if (!fits(at, n)) truncated(at);
    }
    // Throws std::runtime_error: the prefix, then `what`.
    [[noreturn]] void fail(std::string_view what) const;

    // The byte at the cursor, which stays.
    std::uint8_t peek() const { return u8_at(pos_); }
    std::uint8_t u8() { return static_cast<std::uint8_t>(next(1)); }
    std::uint16_t u16() { return static_cast<std::uint16_t>(next(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(next(4)); }
    std::uint64_t u64() { return next(8); }
    std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
    std::int16_t i16() { return static_cast<std::int16_t>(u16()); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    // The next n bytes, as a view into the input.
    std::span<const std::uint8_t> take(std::uint64_t n);
    // The same as raw characters.
    std::string_view take_text(std::uint64_t n);
    void skip(std::uint64_t n) { take(n); }
    // The bytes up to the next zero byte, which is passed over; a missing
    // zero byte fails at the reader's end.
    std::string_view zero_terminated();

    std::uint8_t u8_at(std::uint64_t at) const { return static_cast<std::uint8_t>(field(at, 1)); }
    std::uint16_t u16_at(std::uint64_t at) const { return static_cast<std::uint16_t>(field(at, 2)); }
    std::uint32_t u32_at(std::uint64_t at) const { return static_cast<std::uint32_t>(field(at, 4)); }
    std::int16_t i16_at(std::uint64_t at) const { return static_cast<std::int16_t>(u16_at(at)); }
    std::int32_t i32_at(std::uint64_t at) const { return static_cast<std::int32_t>(u32_at(at)); }
    std::span<const std::uint8_t> bytes_at(std::uint64_t at, std::uint64_t n) const;

private:
    [[noreturn]] void truncated(std::uint64_t at) const;
    // The checked field of `width` bytes at `at`, lowest byte first. The
    // reads are small and frequent (model files hold millions of them), so
    // they are inline.
    std::uint64_t field(std::uint64_t at, int width) const {
        need_at(at, static_cast<std::uint64_t>(width));
        std::uint64_t v = 0;
        for (int i = 0; i < width; ++i) v |= std::uint64_t{bytes_[at + static_cast<std::uint64_t>(i)]} << (8 * i);
        return v;
    }
    // The same at the cursor, which moves past it.
    std::uint64_t next(int width) {
        const std::uint64_t v = field(pos_, width);
        pos_ += static_cast<std::uint64_t>(width);
        return v;
    }

    std::span<const std::uint8_t> bytes_;
    std::string_view prefix_;
    std::string_view truncated_;
    std::uint64_t begin_ = 0;
    std::uint64_t end_ = 0;
    std::uint64_t pos_ = 0;
};

// Appends little-endian fields to a byte vector owned by the caller.
class ByteWriter {
public:
    explicit ByteWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t v) { out_.push_back(v); }
    void u16(std::uint16_t v) { le(v, 2); }
    void u32(std::uint32_t v) { le(v, 4); }
    void u64(std::uint64_t v) { le(v, 8); }
    void i8(std::int8_t v) { u8(static_cast<std::uint8_t>(v)); }
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    void f32(float v);
    void f64(double v);
    void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    // Raw characters, unconverted.
    void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
    void zeros(std::size_t n) { out_.resize(out_.size() + n, 0); }

    std::size_t size() const { return out_.size(); }

private:
    void le(std::uint64_t v, int width);

    std::vector<std::uint8_t>& out_;
};

// Overwrite the little-endian field at `at`; throw std::out_of_range when it
// does not lie wholly within `out`.
void put_u16(std::span<std::uint8_t> out, std::uint64_t at, std::uint16_t v);
void put_u32(std::span<std::uint8_t> out, std::uint64_t at, std::uint32_t v);

}  // namespace kvr
