#include "gamedata/userdata.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "gamedata/bytes.h"
#include "gamedata/log.h"
#include "gamedata/text.h"

namespace kvr {

namespace {

// Record layout.
constexpr std::size_t kId = 0;
constexpr std::size_t kName = 4;
constexpr std::size_t kSurname = 55;
constexpr std::size_t kAge = 106;
constexpr std::size_t kCity = 110;
constexpr std::size_t kScore = 161;
constexpr std::size_t kUnlocked = 166;
constexpr std::size_t kKey = 170;
constexpr std::size_t kTextArea = 50;
constexpr std::size_t kKeyArea = 100;

using Record = std::array<std::uint8_t, kProfileSize>;

std::int32_t get_i32(const Record& r, std::size_t at) { return ByteReader(r, "UserData.dat: ").i32_at(at); }

void put_i32(Record& r, std::size_t at, std::int32_t value) { put_u32(r, at, static_cast<std::uint32_t>(value)); }

// A length byte at `at` followed by an area of `area` bytes; a length larger
// than the area reads as the whole area.
std::string get_short(const Record& r, std::size_t at, std::size_t area) {
    const std::size_t n = std::min<std::size_t>(r[at], area);
    return std::string(reinterpret_cast<const char*>(r.data() + at + 1), n);
}

void put_short(Record& r, std::size_t at, std::size_t area, std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), area);
    r[at] = static_cast<std::uint8_t>(n);
    std::memcpy(r.data() + at + 1, bytes.data(), n);
}

// The score a stored code stands for: its first four bytes read as base-16
// text (C library rules: leading white space, a sign and a 0x prefix allowed),
// taken as the signed 16-bit field that score_key writes. A code shorter than
// four bytes or without a digit there counts as -1.
std::int32_t stored_code_value(const std::string& code) {
    if (code.size() < 4) return -1;
    char digits[5] = {};
    std::memcpy(digits, code.data(), 4);
    char* end = nullptr;
    const long value = std::strtol(digits, &end, 16);
    if (end == digits) return -1;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

}  // namespace

std::int32_t Profile::id() const { return get_i32(record, kId); }
std::int32_t Profile::age() const { return get_i32(record, kAge); }
std::int32_t Profile::score() const { return get_i32(record, kScore); }
std::int32_t Profile::unlocked() const { return get_i32(record, kUnlocked); }
void Profile::set_id(std::int32_t v) { put_i32(record, kId, v); }
void Profile::set_age(std::int32_t v) { put_i32(record, kAge, v); }
void Profile::set_score(std::int32_t v) { put_i32(record, kScore, v); }
void Profile::set_unlocked(std::int32_t v) { put_i32(record, kUnlocked, v); }

std::string Profile::name() const { return cp1254_to_utf8(get_short(record, kName, kTextArea)); }
std::string Profile::surname() const { return cp1254_to_utf8(get_short(record, kSurname, kTextArea)); }
std::string Profile::city() const { return cp1254_to_utf8(get_short(record, kCity, kTextArea)); }
void Profile::set_name(std::string_view utf8) { put_short(record, kName, kTextArea, utf8_to_cp1254(utf8)); }
void Profile::set_surname(std::string_view utf8) { put_short(record, kSurname, kTextArea, utf8_to_cp1254(utf8)); }
void Profile::set_city(std::string_view utf8) { put_short(record, kCity, kTextArea, utf8_to_cp1254(utf8)); }

std::string Profile::key() const { return get_short(record, kKey, kKeyArea); }
void Profile::set_key(std::string_view code) { put_short(record, kKey, kKeyArea, code); }

std::vector<Profile> parse_profiles(std::span<const std::uint8_t> bytes) {
    if (bytes.size() % kProfileSize != 0) {
        throw std::runtime_error("UserData.dat: size " + std::to_string(bytes.size()) + " is not a multiple of 271");
    }
    std::vector<Profile> profiles(bytes.size() / kProfileSize);
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        Profile& p = profiles[i];
        std::memcpy(p.record.data(), bytes.data() + i * kProfileSize, kProfileSize);
        // Saving puts a profile back at id - 1: an id that is not the record's
        // own position would overwrite another driver or grow the list.
        const auto position = static_cast<std::int32_t>(i + 1);
        if (p.id() != position) {
            log_warn("UserData.dat: record {} has the id {}; it is taken as {}", position, p.id(), position);
            p.set_id(position);
        }
    }
    return profiles;
}

std::vector<std::uint8_t> serialize_profiles(const std::vector<Profile>& profiles) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(profiles.size() * kProfileSize);
    for (const Profile& p : profiles) bytes.insert(bytes.end(), p.record.begin(), p.record.end());
    return bytes;
}

Profile new_profile(std::string_view name, std::string_view surname, std::int32_t age, std::string_view city) {
    Profile p;
    p.set_id(-1);
    p.set_name(name);
    p.set_surname(surname);
    p.set_city(city);
    p.set_age(age);
    p.set_unlocked(1);
    return p;
}

void save_profile(std::vector<Profile>& list, Profile& profile, std::string_view code, std::int32_t score) {
    if (profile.name().empty()) return;
    const std::int32_t id = profile.id();
    if (id == -1) {
        profile.set_id(static_cast<std::int32_t>(list.size() + 1));
        list.push_back(profile);
        return;
    }
    if (id < 1 || id > kMaxProfileId) {
        throw std::runtime_error("UserData.dat: profile id " + std::to_string(id) + " has no place in the list");
    }
    const std::string stored = profile.key();
    if (stored.empty() || stored_code_value(stored) < score) profile.set_key(code);
    const auto index = static_cast<std::size_t>(id - 1);
    if (list.size() <= index) list.resize(index + 1);
    list[index] = profile;
}

std::string score_key(std::int32_t score) {
    // Check digit: the decimal digits weighted 3 and 7 alternately from the
    // right, plus the digit count and a mark for a negative score, modulo 16.
    const std::string decimal = std::to_string(score);
    const bool negative = score < 0;
    unsigned sum = negative ? 11 : 0;
    unsigned weight = 3;
    unsigned digits = 0;
    for (auto it = decimal.rbegin(); it != decimal.rend(); ++it) {
        if (*it == '-') continue;
        sum += static_cast<unsigned>(*it - '0') * weight;
        weight = weight == 3 ? 7 : 3;
        ++digits;
    }
    sum += digits;
    return fmt::format("{:04X}{:X}", static_cast<std::uint16_t>(score), sum % 16);
}

}  // namespace kvr
