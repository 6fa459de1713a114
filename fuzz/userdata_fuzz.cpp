// Driver profiles on arbitrary bytes: parsing gives records whose ids are
// their positions, saving any of them keeps the list's size, and the file
// written back has the input's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>
#include <string_view>

#include "gamedata/userdata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kvr::Profile> list;
    try {
        list = kvr::parse_profiles(std::span(data, size));
    } catch (const std::runtime_error& e) {
        if (std::string_view(e.what()).substr(0, 14) != "UserData.dat: ") std::abort();
        return 0;
    }
    if (kvr::serialize_profiles(list).size() != size) std::abort();
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i].id() != static_cast<std::int32_t>(i + 1)) std::abort();
        kvr::Profile p = list[i];
        (void)p.surname();
        (void)p.city();
        kvr::save_profile(list, p, kvr::score_key(p.score()), p.score());
        if (list.size() * kvr::kProfileSize != size) std::abort();
    }
    return 0;
}
