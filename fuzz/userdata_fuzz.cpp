// UserData.dat: any bytes give either one profile per 271-byte record or the
// reader's "UserData.dat: " error; every profile can be read, saved back to
// its place and written out again.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "gamedata/userdata.h"

using kvr::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<kvr::Profile> list;
    try {
        list = kvr::parse_profiles(std::span(data, size));
    } catch (const std::runtime_error& e) {
        kvr::fuzz::expect_message(e, "UserData.dat: ");
        return 0;
    }
    check(size % kvr::kProfileSize == 0 && list.size() == size / kvr::kProfileSize, "one profile per record");
    for (std::size_t i = 0; i < list.size(); ++i) {
        const kvr::Profile& p = list[i];
        // At most 50 (100 for the code) Windows-1254 bytes, each at most three
        // bytes of UTF-8.
        check(p.name().size() <= 150 && p.surname().size() <= 150 && p.city().size() <= 150, "name lengths");
        check(p.key().size() <= 100, "code length");
        (void)p.age();
        (void)p.unlocked();
        const std::string key = kvr::score_key(p.score());
        check(key.size() == 5 && key.find_first_not_of("0123456789ABCDEF") == std::string::npos, "score code form");
    }
    check(kvr::serialize_profiles(list).size() == size, "serialised size");

    // Saving a driver as the application does: each record read from the
    // file goes back to its place (a read record's id is its position).
    for (std::size_t i = 0; i < list.size(); ++i) {
        check(list[i].id() == static_cast<std::int32_t>(i + 1), "a read record's id is its position");
        kvr::Profile p = list[i];
        const std::int32_t score = p.score() == INT32_MAX ? p.score() : p.score() + 1;
        try {
            kvr::save_profile(list, p, kvr::score_key(score), score);
        } catch (const std::runtime_error&) {
            check(false, "a profile read from the file can be saved");
        }
        check(list.size() * kvr::kProfileSize == size, "saving a stored profile keeps the list size");
    }
    // A new driver is appended after the rest.
    kvr::Profile fresh = kvr::new_profile(list.empty() ? "Ad" : list.back().name(), "Soyad", 30, "Kent");
    const std::size_t before = list.size();
    kvr::save_profile(list, fresh, "", 0);
    check(fresh.name().empty() ? list.size() == before : list.size() == before + 1, "a new driver is appended");
    return 0;
}
