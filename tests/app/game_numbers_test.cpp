// The drive's numbers from outside and on the HUD: time limits and required
// points read from QV.vdd (values that are no number give the defaults), the
// clock and speed texts (never an undefined conversion), the engine's
// gear-like pitch and the loudness of world sounds over distance.
#include "app/game_numbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

namespace kvr {
namespace {

TEST(GameNumbersTest, TimeLimitAndRequiredPointsAreTakenAsStoredUnlessNoNumber) {
    struct Case {
        const char* value;  // nullptr: the key is missing
        double limit;
        int points;
    };
    // Zero and negative settings are kept (a map that asks for no points,
    // a limit that ends the map at once); only what is no finite number, or
    // no int for the points, falls back to the defaults 240 s and 200.
    const Case cases[] = {
        {"300", 300, 300},
        {"90,5", 90.5, 90},
        {"0", 0, 0},
        {"-5", -5, -5},
        {"-0,5", -0.5, 0},
        {"-7,9", -7.9, -7},
        {"86401", 86401, 86401},
        {"1000001", 1000001, 1000001},
        {"2147483647,9", 2147483647.9, 2147483647},
        {"-2147483648,9", -2147483648.9, -2147483647 - 1},
        {"2147483648", 2147483648, 200},
        {"-2147483649", -2147483649, 200},
        {"1e300", 1e300, 200},
        {"nan", 240, 200},
        {"inf", 240, 200},
        {"-inf", 240, 200},
        {"1e999", 240, 200},
        {"abc", 240, 200},
        {nullptr, 240, 200},
    };
    MapData map;
    map.time_key = "Ayarlar-Harita1Sure";
    map.time_default_s = 240;
    for (const Case& c : cases) {
        const std::string text =
            c.value ? std::string("Ayarlar=\n\tHarita1Sure=") + c.value + "\n\tHarita1Puan=" + c.value : "Ayarlar=";
        const VddNode vdd = parse_vdd(text);
        EXPECT_DOUBLE_EQ(map_time_limit(vdd, map), c.limit) << (c.value ? c.value : "missing");
        EXPECT_EQ(map_required_points(vdd, 1), c.points) << (c.value ? c.value : "missing");
        EXPECT_EQ(map_required_points(vdd, 2), kDefaultRequiredPoints);
    }
    map.time_key.clear();  // a map without a time key uses its default
    EXPECT_DOUBLE_EQ(map_time_limit(parse_vdd("Ayarlar=\n\tHarita1Sure=30"), map), 240);
}

TEST(GameNumbersTest, ClockAndSpeedTextsAreDefinedForEveryValue) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "00:00:00"},      {59.99, "00:00:59"},   {61, "00:01:01"},      {3600, "01:00:00"},
        {86399, "23:59:59"},  {360000, "100:00:00"}, {-5, "00:00:00"},      {nan, "00:00:00"},
        {inf, "00:00:00"},    {-inf, "00:00:00"},    {1e300, "277777:46:40"},
    };
    for (const Case& c : cases) EXPECT_EQ(clock_text(c.seconds), c.text) << c.seconds;

    EXPECT_EQ(whole_kmh(29.9), 29);
    EXPECT_EQ(whole_kmh(-3.7), -3);
    EXPECT_EQ(whole_kmh(nan), 0);
    EXPECT_EQ(whole_kmh(inf), 0);
    EXPECT_EQ(whole_kmh(1e30), 1000000);
}

TEST(GameNumbersTest, EnginePitchDropsAtEachGearChange) {
    const float low = 11500.0f / 11025.0f;  // 1.043
    struct Case {
        float kmh;
        float pitch;
    };
    const Case cases[] = {
        {0, low}, {19.5f, (19.5f * 300 + 11500) / 11025}, {20, low}, {39, (19.0f * 300 + 11500) / 11025},
        {40, low}, {60, (20.0f * 300 + 11500) / 11025},
    };
    for (const Case& c : cases) EXPECT_NEAR(engine_pitch(c.kmh), c.pitch, 1e-5f) << c.kmh;
    EXPECT_NEAR(engine_pitch(19.99f), 1.587f, 0.001f);
    EXPECT_FLOAT_EQ(engine_pitch(std::numeric_limits<float>::quiet_NaN()), low);
    EXPECT_FLOAT_EQ(engine_pitch(std::numeric_limits<float>::infinity()), low);
}

TEST(GameNumbersTest, WorldSoundsFadeWithDistance) {
    EXPECT_FLOAT_EQ(distance_gain(-100, 0), 2.0f);
    EXPECT_FLOAT_EQ(distance_gain(-100, 20), 2.0f / 10.0f);
    EXPECT_FLOAT_EQ(distance_gain(-50, 40), 2.0f / 10.0f);
    EXPECT_LT(distance_gain(-60, 90), distance_gain(-60, 4));
}

}  // namespace
}  // namespace kvr
