// Driver profiles: UserData.dat, fixed 271-byte records in the layout of the
// Windows game, each held byte for byte so that bytes no accessor touches
// survive from reading to writing. Also the five-character score code.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kvr {

// Size of one record of UserData.dat.
inline constexpr std::size_t kProfileSize = 271;
// Offset of the licence flag byte (1 once the driver passed the licence quiz),
// read and written directly by the application.
inline constexpr std::size_t kProfileLicenceFlag = 165;
// The highest id a stored profile may have: keeps a stray id from growing the
// list by gigabytes.
inline constexpr std::int32_t kMaxProfileId = 100000;

struct Profile {
    // The record as read or built. Id at 0 (1-based position, -1 while not
    // stored), name at 4, surname at 55, age at 106, city at 110, score at 161,
    // licence flag at 165, unlocked maps at 166, score code at 170.
    std::array<std::uint8_t, kProfileSize> record{};

    std::int32_t id() const;
    std::int32_t age() const;
    std::int32_t score() const;
    std::int32_t unlocked() const;
    void set_id(std::int32_t v);
    void set_age(std::int32_t v);
    void set_score(std::int32_t v);
    void set_unlocked(std::int32_t v);

    // UTF-8 texts, stored as at most 50 Windows-1254 bytes; a setter leaves
    // the area's bytes after the new text as they were.
    std::string name() const;
    std::string surname() const;
    std::string city() const;
    void set_name(std::string_view utf8);
    void set_surname(std::string_view utf8);
    void set_city(std::string_view utf8);

    // The score code: at most 100 raw bytes, no code-page conversion.
    std::string key() const;
    void set_key(std::string_view code);
};

// The records of UserData.dat in file order. Throws std::runtime_error
// "UserData.dat: size <n> is not a multiple of 271". A record whose id is not
// its 1-based position (a repeated, huge, zero or -1 id) gets its position as
// id, with a warning in the log, so that saving it can never overwrite another
// driver's record or grow the list past the file.
std::vector<Profile> parse_profiles(std::span<const std::uint8_t> bytes);

// The file's bytes: the records back to back, 271 bytes each.
std::vector<std::uint8_t> serialize_profiles(const std::vector<Profile>& profiles);

// A zero-filled record with id -1, one unlocked map and the given texts.
Profile new_profile(std::string_view name, std::string_view surname, std::int32_t age, std::string_view city);

// Merges `profile` into `list`. Nothing happens when its name is empty. A new
// profile (id -1) gets the id list size + 1 and is appended. A stored one
// first takes `code` as its score code when its own code is empty or encodes
// a lower score than `score`, then replaces the record at id - 1 (the list is
// grown with zero records when it is shorter). Throws std::runtime_error for
// an id of 0, below -1 or above kMaxProfileId, changing nothing.
void save_profile(std::vector<Profile>& list, Profile& profile, std::string_view code, std::int32_t score);

// Five upper-case hexadecimal characters: the low 16 bits of the score, then a
// check digit derived from the score's decimal digits.
std::string score_key(std::int32_t score);

}  // namespace kvr
