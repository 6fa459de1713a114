/*
 * Cuts the input into fixed-size records and decodes each into a Question, converting its texts to
 * UTF-8. parse_sorubank checks the total size first, then gives each record its own reader, so the
 * layout offsets count from the record's start. short_string reads the texts, and a bad length in
 * one record abandons the whole list.
 */
#include "gamedata/sorubank.h"

#include <stdexcept>
#include <string_view>

#include "gamedata/bytes.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

// Record layout: offsets of the length bytes and the capacities of the areas.
constexpr std::size_t kTextOffset = 4;
// Each area follows its length byte and ends where the next field begins: 260 + 1 + 255 = 516.
constexpr std::size_t kAnswerOffsets[3] = {260, 516, 772};
constexpr std::size_t kTextCapacity = 255;
constexpr std::size_t kCategoryOffset = 1028;
constexpr std::size_t kCategoryCapacity = 20;
constexpr std::size_t kExtraOffset = 1049;

// A length byte followed by an area of `capacity` bytes; only the first
// `length` bytes count.
std::string short_string(const ByteReader& record, std::size_t offset, std::size_t capacity) {
    const std::size_t length = record.u8_at(offset);
    // A length byte cannot exceed 255, so only the category can fail here: 21 would run into the
    // byte at 1049.
    if (length > capacity) record.fail("string length " + std::to_string(length) + " exceeds capacity");
    const auto text = record.bytes_at(offset + 1, length);
    return cp1254_to_utf8(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

}  // namespace

std::vector<Question> parse_sorubank(std::span<const std::uint8_t> bytes) {
    // Zero is a multiple of the record size, so empty input needs its own test.
    if (bytes.empty() || bytes.size() % kSoruBankRecordSize != 0) {
        throw std::runtime_error("SoruBank: size " + std::to_string(bytes.size()) + " is not a multiple of 1310");
    }
    std::vector<Question> questions;
    questions.reserve(bytes.size() / kSoruBankRecordSize);
    for (std::size_t start = 0; start < bytes.size(); start += kSoruBankRecordSize) {
        const ByteReader record(bytes.subspan(start, kSoruBankRecordSize), "SoruBank: ");
        Question q;
        q.number = record.i32_at(0);
        q.text = short_string(record, kTextOffset, kTextCapacity);
        for (std::size_t i = 0; i < 3; ++i) q.answers[i] = short_string(record, kAnswerOffsets[i], kTextCapacity);
        q.category = short_string(record, kCategoryOffset, kCategoryCapacity);
        q.extra = record.u8_at(kExtraOffset);
        questions.push_back(std::move(q));
    }
    return questions;
}

}  // namespace kvr
