/*
 * Turns numbers from settings and from the simulation into values that can be used or shown. A
 * missing setting falls back to its default silently, a damaged one with a warning in the log, and
 * shown values are limited before their cast, because converting a double outside the integer's
 * range is undefined. The functions share no state and can be called in any order.
 */
#include "app/game_numbers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "gamedata/log.h"
#include "gamedata/text.h"

namespace kvr {

double map_time_limit(const VddNode& vdd, const MapData& map) {
    const auto limit = map.time_key.empty() ? std::nullopt : vdd.number(map.time_key);
    if (!limit) return map.time_default_s;
    if (!std::isfinite(*limit)) {
        log_warn("{}: time limit {} is no number of seconds, {} s used", map.time_key, *limit, map.time_default_s);
        return map.time_default_s;
    }
    return *limit;
}

bool logo_off(const VddNode& vdd) {
    // Only this word counts: "0" or "no" leaves the logo on.
    return to_lower_ascii(vdd.text("Logo", "True")) == "false";
}

int map_required_points(const VddNode& vdd, int map) {
    const std::string key = fmt::format("Ayarlar-Harita{}Puan", map);
    const auto points = vdd.number(key);
    if (!points) return kDefaultRequiredPoints;
    // Truncated first, so that -2147483648.9 and 2147483647.9 still fit.
    const double whole = std::isfinite(*points) ? std::trunc(*points) : 0.0;
    if (!std::isfinite(*points) || whole < std::numeric_limits<int>::min() || whole > std::numeric_limits<int>::max()) {
        log_warn("{}: {} points out of range, {} used", key, *points, kDefaultRequiredPoints);
        return kDefaultRequiredPoints;
    }
    return static_cast<int>(whole);
}

std::string clock_text(double seconds) {
    // Beyond a year of seconds no drive lasts; the cap keeps the cast defined.
    constexpr double kLongest = 1e9;
    // 3725.8 is cut to 3725, which shows as 01:02:05.
    const long long t = std::isfinite(seconds) && seconds > 0 ? static_cast<long long>(std::min(seconds, kLongest)) : 0;
    return fmt::format("{:02}:{:02}:{:02}", t / 3600, (t / 60) % 60, t % 60);
}

int whole_kmh(double kmh) {
    constexpr double kFastest = 1e6;
    if (!std::isfinite(kmh)) return 0;
    // The cast drops the fraction towards zero, so 59.9 shows as 59 and -0.5 as 0.
    return static_cast<int>(std::clamp(kmh, -kFastest, kFastest));
}

float engine_pitch(float kmh) {
    if (!std::isfinite(kmh)) kmh = 0.0f;
    float m = kmh;
    // The pitch drops where a band begins: 19 km/h gives 17200 / 11025 = 1.56, and 20 km/h starts
    // again at 11500 / 11025 = 1.04. From 40 on it climbs without another drop.
    if (kmh >= 40.0f) {
        m = kmh - 40.0f;
    } else if (kmh >= 20.0f) {
        m = kmh - 20.0f;
    }
    return (m * 300.0f + 11500.0f) / 11025.0f;
}

float distance_gain(float k, float d) {
    // The gain is 2 at distance 0, and a negative k makes it fall: k d = -2000 gives 0.2.
    return 2.0f * std::pow(10.0f, k * d / 2000.0f);
}

}  // namespace kvr
