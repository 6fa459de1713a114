// Data\SoruBank.dat: any bytes give either one question per 1310-byte record
// or the reader's "SoruBank: " error.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "fuzz/fuzz_support.h"
#include "gamedata/sorubank.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const auto questions = kvr::parse_sorubank(std::span(data, size));
        check(size != 0 && size % kvr::kSoruBankRecordSize == 0, "only whole records are accepted");
        check(questions.size() == size / kvr::kSoruBankRecordSize, "one question per record");
        for (const auto& q : questions) {
            // A Windows-1254 byte becomes at most three bytes of UTF-8.
            check(q.text.size() <= 255 * 3 && q.category.size() <= 20 * 3, "text lengths");
            for (const auto& a : q.answers) check(a.size() <= 255 * 3, "answer lengths");
            check(q.extra >= 0 && q.extra <= 255, "weight byte");
        }
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "SoruBank: ");
    }
    return 0;
}
