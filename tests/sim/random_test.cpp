#include "sim/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace kvr {
namespace {

// The first outputs of std::mt19937 seeded with 1, the basis of the values
// below, which were worked out by hand from them.
constexpr std::uint32_t kSeed1[] = {1791095845u, 4282876139u, 3093770124u, 4005303368u};

TEST(UniformInt, MatchesHandComputedDraws) {
    {
        std::mt19937 rng(1);
        for (std::uint32_t x : kSeed1) ASSERT_EQ(rng(), x);
    }
    const struct {
        std::int32_t lo, hi;
        std::int32_t first, second;
    } cases[] = {
        // x * 6 >> 32 for the first two outputs: 2 and 5.
        {0, 5, 2, 5},
        {10, 15, 12, 15},
        {-3, 2, -1, 2},
        // A range of 2^31 + 1 rejects when the low word of x * range is below
        // 2^31 - 1. The first output is kept (high word 895547922); the second
        // one's low word is 2135392491 and is drawn again; the third gives
        // 1546885062.
        {-(1 << 30), 1 << 30, -(1 << 30) + 895547922, -(1 << 30) + 1546885062},
        {7, 7, 7, 7},
    };
    for (const auto& c : cases) {
        std::mt19937 rng(1);
        EXPECT_EQ(uniform_int(rng, c.lo, c.hi), c.first) << c.lo << ".." << c.hi;
        EXPECT_EQ(uniform_int(rng, c.lo, c.hi), c.second) << c.lo << ".." << c.hi;
    }
}

TEST(UniformInt, UsesOneOutputPerDrawWithoutRejection) {
    std::mt19937 rng(1);
    EXPECT_EQ(uniform_int(rng, 0, 5), 2);
    EXPECT_EQ(rng(), kSeed1[1]);
}

TEST(UniformInt, CoversTheFullInt32Range) {
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    std::mt19937 rng(1);
    EXPECT_EQ(uniform_int(rng, kMin, kMax), static_cast<std::int32_t>(std::int64_t{kMin} + kSeed1[0]));
}

TEST(UniformInt, StaysInsideItsRange) {
    std::mt19937 rng(42);
    int seen[7] = {};
    for (int i = 0; i < 7000; ++i) {
        const std::int32_t v = uniform_int(rng, -3, 3);
        ASSERT_GE(v, -3);
        ASSERT_LE(v, 3);
        ++seen[v + 3];
    }
    for (int n : seen) EXPECT_GT(n, 800);
}

TEST(UniformInt, RejectsAnEmptyRange) {
    std::mt19937 rng(1);
    EXPECT_THROW(uniform_int(rng, 3, 2), std::invalid_argument);
}

TEST(UniformFloat, MatchesHandComputedDraws) {
    // 1791095845 as a float is 13992936 * 128 (floats between 2^30 and 2^31
    // are 128 apart), so the factor is 13992936 / 2^25.
    const float f = 13992936.0f / 33554432.0f;
    std::mt19937 rng(1);
    EXPECT_EQ(uniform_float(rng, 0.0f, 1.0f), f);
    rng.seed(1);
    EXPECT_EQ(uniform_float(rng, 2.0f, 6.0f), 2.0f + 4.0f * f);
    rng.seed(1);
    EXPECT_EQ(uniform_float(rng, -1.0f, 1.0f), -1.0f + 2.0f * f);
}

TEST(UniformFloat, DrawsAgainWhenTheFactorRoundsToOne) {
    // Output 18743124 of the seed-1 stream is 4294967182, which rounds to
    // 2^32 as a float; the next output, 1704617236, rounds to 13317322 * 128.
    constexpr unsigned long long kBefore = 18743123;
    std::mt19937 probe(1);
    probe.discard(kBefore);
    ASSERT_EQ(probe(), 4294967182u);
    ASSERT_EQ(probe(), 1704617236u);

    std::mt19937 rng(1);
    rng.discard(kBefore);
    EXPECT_EQ(uniform_float(rng, 0.0f, 1.0f), 13317322.0f / 33554432.0f);
}

}  // namespace
}  // namespace kvr
