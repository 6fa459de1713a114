// Question bank parsing on arbitrary bytes: a list of one question per
// 1310-byte record, or one of the two "SoruBank: " errors.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "gamedata/sorubank.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto questions = kvr::parse_sorubank(std::span(data, size));
        if (questions.size() * kvr::kSoruBankRecordSize != size) std::abort();
        for (const auto& q : questions) {
            if (q.extra < 0 || q.extra > 255) std::abort();
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 10) != "SoruBank: ") std::abort();
    }
    return 0;
}
