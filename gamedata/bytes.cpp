/*
 * Reads byte buffers through a cursor and writes numbers low byte first. The sequential reads here
 * go through take, which fetches by way of bytes_at and then advances; fail throws a runtime_error
 * that starts with the reader's prefix. The spans and texts returned are views of the caller's
 * buffer, which must outlive them.
 */
#include "gamedata/bytes.h"

#include <algorithm>
#include <bit>
#include <stdexcept>

namespace kvr {

ByteReader::ByteReader(std::span<const std::uint8_t> bytes, std::string_view prefix, std::string_view truncated_text)
    : bytes_(bytes), prefix_(prefix), truncated_(truncated_text), end_(bytes.size()) {}

ByteReader ByteReader::window(std::uint64_t begin, std::uint64_t end) const {
    // Tested first because end - begin would wrap around for a reversed range. The copy keeps the
    // whole buffer, so offsets in a window still count from the buffer's start.
    if (begin > end) truncated(begin);
    need_at(begin, end - begin);
    ByteReader w = *this;
    w.begin_ = begin;
    w.pos_ = begin;
    w.end_ = end;
    return w;
}

void ByteReader::seek(std::uint64_t at) {
    need_at(at, 0);
    pos_ = at;
}

void ByteReader::truncated(std::uint64_t at) const {
    std::string what(truncated_);
    if (const auto mark = what.find("{}"); mark != std::string::npos) what.replace(mark, 2, std::to_string(at));
    fail(what);
}

void ByteReader::fail(std::string_view what) const {
    std::string message(prefix_);
    message += what;
    throw std::runtime_error(message);
}

std::span<const std::uint8_t> ByteReader::take(std::uint64_t n) {
    const auto b = bytes_at(pos_, n);
    // Moved only after bytes_at returns, so a throw there leaves the cursor in place.
    pos_ += n;
    return b;
}

std::string_view ByteReader::take_text(std::uint64_t n) {
    const auto b = take(n);
    return {reinterpret_cast<const char*>(b.data()), b.size()};
}

std::string_view ByteReader::zero_terminated() {
    const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(pos_);
    // The search stops at end_, so a zero byte beyond the window does not end the text.
    const auto zero = std::find(from, bytes_.begin() + static_cast<std::ptrdiff_t>(end_), std::uint8_t{0});
    const auto n = static_cast<std::uint64_t>(zero - from);
    const std::string_view text = take_text(n);
    skip(1);  // at the end when there is no zero byte: fails there
    return text;
}

std::span<const std::uint8_t> ByteReader::bytes_at(std::uint64_t at, std::uint64_t n) const {
    need_at(at, n);
    return bytes_.subspan(static_cast<std::size_t>(at), static_cast<std::size_t>(n));
}

void ByteWriter::f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }

void ByteWriter::f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }

void ByteWriter::le(std::uint64_t v, int width) {
    // With width 2, 0x1234 is appended as 0x34, 0x12.
    for (int i = 0; i < width; ++i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

namespace {

void put_le(std::span<std::uint8_t> out, std::uint64_t at, std::uint32_t v, int width) {
    // Comparing at first keeps the subtraction from wrapping. In 6 bytes, a 4-byte field at 4 has
    // 2 left and throws before anything is written.
    if (at > out.size() || out.size() - at < static_cast<std::uint64_t>(width))
        throw std::out_of_range("field at " + std::to_string(at) + " lies outside " + std::to_string(out.size()) +
                                " bytes");
    for (int i = 0; i < width; ++i) out[at + static_cast<std::uint64_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

void put_u16(std::span<std::uint8_t> out, std::uint64_t at, std::uint16_t v) { put_le(out, at, v, 2); }

void put_u32(std::span<std::uint8_t> out, std::uint64_t at, std::uint32_t v) { put_le(out, at, v, 4); }

}  // namespace kvr
