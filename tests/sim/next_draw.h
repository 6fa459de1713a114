// Generators whose next integer draw is a chosen value, for tests that need
// one particular outcome of a random choice of the simulation.
#pragma once

#include <cstdint>
#include <random>
#include <stdexcept>

#include "sim/random.h"

namespace kvr::test {

// A generator whose next uniform_int(lo, hi) returns `want`.
inline std::mt19937 rng_drawing(std::int32_t lo, std::int32_t hi, std::int32_t want) {
    std::mt19937 r(1);
    for (int i = 0; i < 1000000; ++i) {
        std::mt19937 copy = r;
        if (uniform_int(copy, lo, hi) == want) return r;
        r.discard(1);
    }
    throw std::logic_error("no generator state draws the wanted value");
}

}  // namespace kvr::test
