// The question bank Data\SoruBank.dat: fixed 1310-byte records, each with a
// question number, the question, three answers (the right one first), a
// category and a weight byte, texts as length-prefixed Windows-1254 strings.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kvr {

// Size of one record of Data\SoruBank.dat.
inline constexpr std::size_t kSoruBankRecordSize = 1310;

struct Question {
    std::int32_t number = 0;
    std::string text;
    // The right answer is answers[0].
    std::array<std::string, 3> answers;
    // "Ehliyet" marks the licence-quiz questions.
    std::string category;
    // The record's weight byte, 0..255.
    std::int32_t extra = 0;
};

// One question per record, in file order. Throws std::runtime_error
// "SoruBank: size <n> is not a multiple of 1310" (an empty file included) or
// "SoruBank: string length <n> exceeds capacity"; no partial list.
std::vector<Question> parse_sorubank(std::span<const std::uint8_t> bytes);

}  // namespace kvr
