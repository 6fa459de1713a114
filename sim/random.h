// Uniform draws from a 32-bit Mersenne Twister, written out by hand so that a
// seed gives the same numbers with every standard library (the standard leaves
// the algorithms of its distributions open). The traffic simulation and the
// licence quiz both draw through these.
#pragma once

#include <cstdint>
#include <random>

namespace kvr {

// A uniform integer in [lo, hi]. Takes an output x and m = x * range in 64
// bits; while the low 32 bits of m fall below 2^32 mod range (checked only
// when they are below range) it draws again; the result is lo + (m >> 32).
// Throws std::invalid_argument when lo > hi.
std::int32_t uniform_int(std::mt19937& rng, std::int32_t lo, std::int32_t hi);

// A uniform float in [a, b): a + (b - a) * f with f = x * 2^-32 as a float,
// drawn again while f rounds up to 1.
float uniform_float(std::mt19937& rng, float a, float b);

}  // namespace kvr
