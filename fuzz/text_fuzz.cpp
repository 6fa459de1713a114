// Windows-1254 <-> UTF-8 conversion on arbitrary bytes: never fails, and
// mapped bytes survive the round trip.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gamedata/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string in(reinterpret_cast<const char*>(data), size);
    const std::string utf8 = kvr::cp1254_to_utf8(in);
    const std::string back = kvr::utf8_to_cp1254(utf8);
    if (back.size() != in.size()) std::abort();
    for (std::size_t i = 0; i < in.size(); ++i) {
        const auto b = static_cast<unsigned char>(in[i]);
        const bool mapped = b < 0x80 || kvr::kCp1254[b - 0x80] != 0;
        if (back[i] != (mapped ? in[i] : '?')) std::abort();
    }
    // Arbitrary bytes read as UTF-8 give at most one byte per input byte.
    if (kvr::utf8_to_cp1254(in).size() > in.size()) std::abort();
    if (kvr::to_lower_ascii(in).size() != in.size()) std::abort();
    return 0;
}
