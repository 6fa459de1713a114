// Data\SoruBank.dat: any bytes give either one question per 1310-byte record
// or the reader's "SoruBank: " error.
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
        if (size == 0 || size % kvr::kSoruBankRecordSize != 0) std::abort();
        if (questions.size() != size / kvr::kSoruBankRecordSize) std::abort();
        for (const auto& q : questions) {
            // A Windows-1254 byte becomes at most three UTF-8 bytes.
            if (q.category.size() > 20 * 3 || q.text.size() > 255 * 3) std::abort();
            for (const auto& a : q.answers) {
                if (a.size() > 255 * 3) std::abort();
            }
            if (q.extra < 0 || q.extra > 255) std::abort();
        }
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).rfind("SoruBank: ", 0) != 0) std::abort();
    }
    return 0;
}
